#include "screens/theme/gaussian_blur.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>
#include <cmath>
#include <vector>

// The painters' one blur: a Gaussian of the standard deviation asked for.
class TestGaussianBlur : public QObject
{
    Q_OBJECT

private slots:
    void blurIsGaussian_data();
    void blurIsGaussian();
    void reachIsWhereNothingArrives();
    void strokeGlowIsTheWholeAreaBlurred_data();
    void strokeGlowIsTheWholeAreaBlurred();
};

void TestGaussianBlur::blurIsGaussian_data()
{
    QTest::addColumn<double>("sigma");
    QTest::newRow("graph glow") << 6.0;
    QTest::newRow("payment tick glow") << 8.0;
}

void TestGaussianBlur::blurIsGaussian()
{
    QFETCH(double, sigma);
    // A one-pixel column blurred across: its spread is the standard deviation, its mass kept
    // (read in the middle row, far from the top and bottom edges).
    const int w = 201, h = 121, row = 60;
    std::vector<float> plane(w * h, 0.0f);
    for (int y = 0; y < h; ++y)
        plane[y * w + 100] = 1.0f;
    GaussianBlur::blur(plane, w, h, sigma);
    const float *line = plane.data() + row * w;
    double mass = 0, mean = 0, variance = 0;
    for (int x = 0; x < w; ++x)
        mass += line[x];
    for (int x = 0; x < w; ++x)
        mean += x * line[x] / mass;
    for (int x = 0; x < w; ++x)
        variance += (x - mean) * (x - mean) * line[x] / mass;
    QVERIFY2(std::abs(mass - 1) < 1e-3, qPrintable(QString::number(mass)));
    QVERIFY2(std::abs(mean - 100) < 0.01, qPrintable(QString::number(mean)));
    QVERIFY2(std::abs(std::sqrt(variance) - sigma) / sigma < 0.05,
             qPrintable(QString::number(std::sqrt(variance))));
}

// One lit pixel spreads exactly `reach` pixels each way.
void TestGaussianBlur::reachIsWhereNothingArrives()
{
    for (double sigma : {1.0, 6.0, 8.0}) {
        const int r = GaussianBlur::reach(sigma);
        const int w = 2 * r + 41;
        std::vector<float> plane(w, 0.0f);
        plane[w / 2] = 1.0f;
        GaussianBlur::blur(plane, w, 1, sigma);
        QVERIFY2(plane[w / 2 - r] > 0 && plane[w / 2 + r] > 0, qPrintable(QString::number(sigma)));
        QCOMPARE(plane[w / 2 - r - 1], 0.0f);
        QCOMPARE(plane[w / 2 + r + 1], 0.0f);
    }
}

void TestGaussianBlur::strokeGlowIsTheWholeAreaBlurred_data()
{
    QTest::addColumn<QList<QPointF>>("line");
    QTest::addColumn<QPointF>("origin");
    // An idle graph's flat line along the bottom edge, a climb with mitred joins, and a line
    // whose glow is cut by the area's edges.
    QTest::newRow("flat at the bottom")
        << QList<QPointF>{{0, 150}, {200, 150}, {380, 150}} << QPointF(18, 18);
    QTest::newRow("climb") << QList<QPointF>{{0, 140}, {100, 20}, {120, 130}, {380, 60}}
                           << QPointF(18, 18);
    QTest::newRow("cut by the edges")
        << QList<QPointF>{{-30, 5}, {60, -10}, {400, 170}} << QPointF(0, 0);
}

// The glow is made only around the stroke; what it draws is what a blur of the whole area
// would: the same pixels everywhere.
void TestGaussianBlur::strokeGlowIsTheWholeAreaBlurred()
{
    QFETCH(QList<QPointF>, line);
    QFETCH(QPointF, origin);
    const QSize area(416, 186);
    QPainterPath path(line.first());
    for (qsizetype i = 1; i < line.size(); ++i)
        path.lineTo(line[i]);
    const QPen shape(Qt::black, 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const QColor colour(0x00, 0xF0, 0xFF);
    const double sigma = 6, opacity = 0.6;

    QImage drawn(area, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.translate(origin);
        GaussianBlur::strokeGlow(&painter, area, origin, path, shape, colour, opacity, sigma);
    }

    QImage coverage(area, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(origin);
        painter.setPen(shape);
        painter.drawPath(path);
    }
    std::vector<float> plane(qsizetype(area.width()) * area.height());
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            plane[qsizetype(y) * area.width() + x] = coverage.constScanLine(y)[x] / 255.0f;
    GaussianBlur::blur(plane, area.width(), area.height(), sigma);
    int lit = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const double a = std::clamp(double(plane[qsizetype(y) * area.width() + x]), 0.0, 1.0);
            const int expected = qRound(255 * a * opacity);
            lit += expected > 0;
            const int got = qAlpha(drawn.pixel(x, y));
            if (std::abs(got - expected) > 1)
                QFAIL(qPrintable(QStringLiteral("(%1, %2): alpha %3, the whole area's %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got)
                                     .arg(expected)));
        }
    }
    QVERIFY(lit > 1000);
}

QTEST_GUILESS_MAIN(TestGaussianBlur)
#include "test_gaussian_blur.moc"
