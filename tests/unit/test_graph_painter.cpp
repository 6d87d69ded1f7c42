/*
 * Checks GraphPainter's pure helpers and its rendering: scale picks the vertical range from both
 * rate lists, points places samples on a 590 by 150 canvas a step of 10 apart, and gridLines gives
 * the rule positions. The painted cases render into a transparent premultiplied image, once with
 * no margin and once with an 18-pixel overflow margin, then classify one pixel by its alpha and
 * hue. A counting subclass inside an offscreen Quick window checks that each setDown or setUp call
 * schedules a repaint and that calls made together share one.
 */
#include "screens/connection/graph_painter.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QtTest>
#include <cmath>

namespace {

// Absolute slack for comparing doubles, since scales and coordinates come from divisions that need
// not be exact.
constexpr double tolerance = 1e-9;
const QSizeF canvas(590, 150); // a step of 10 between samples

// A list of `count` copies of `value`; 60 copies fill the canvas width exactly.
QList<double> repeated(int count, double value)
{
    return QList<double>(count, value);
}

// Counts its paints, to see that every new list repaints.
class CountingPainter : public GraphPainter
{
public:
    // Incremented before delegating, so the test can wait for the scene graph to call paint.
    int paints = 0;
    void paint(QPainter *painter) override
    {
        ++paints;
        GraphPainter::paint(painter);
    }
};

// Renders one frame: the item is 2 × overflow larger on each axis, so with overflow 18 it is 626
// by 186. The image starts fully transparent, so anything the painter leaves untouched reads as
// alpha 0.
QImage render(const QList<double> &down, const QList<double> &up, double overflow = 0)
{
    GraphPainter painter;
    painter.setSize(QSizeF(canvas.width() + 2 * overflow, canvas.height() + 2 * overflow));
    painter.setOverflow(overflow);
    painter.setDown(down);
    painter.setUp(up);
    QImage image(painter.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(&p);
    return image;
}

// A premultiplied pixel's hue matches `colour` within rounding.
bool hueIs(QRgb pixel, const QColor &colour)
{
    // Each premultiplied channel should be the colour's channel scaled by alpha/255, within 2
    // levels of rounding; white at alpha 8 expects every channel near 8.
    const int a = qAlpha(pixel);
    return std::abs(qRed(pixel) - colour.red() * a / 255) <= 2
        && std::abs(qGreen(pixel) - colour.green() * a / 255) <= 2
        && std::abs(qBlue(pixel) - colour.blue() * a / 255) <= 2;
}

} // namespace

class TestGraphPainter : public QObject
{
    Q_OBJECT

public:
    // Painting needs a GUI application but no screen.
    static void initMain() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

private slots:
    void scale_data();
    void scale();
    void points_data();
    void points();
    void gridLines();
    void painted_data();
    void painted();
    void repaintsOnEveryNewList();
};

void TestGraphPainter::scale_data()
{
    QTest::addColumn<QList<double>>("down");
    QTest::addColumn<QList<double>>("up");
    QTest::addColumn<double>("scale");

    // An empty or all-zero series still expects the floor of 11.5 rather than 0.
    QTest::newRow("no samples") << QList<double>{} << QList<double>{} << 11.5;
    QTest::newRow("all zero") << repeated(60, 0) << repeated(60, 0) << 11.5;
    // Peaks below 10, here 9.9, expect the same 11.5.
    QTest::newRow("small rates keep the floor")
        << QList<double>{3, 9.9} << QList<double>{1} << 11.5;
    // A peak of 100 expects 115, 15 % of room above it, whether the peak is in the down list or
    // the up list.
    QTest::newRow("peak 100 down") << QList<double>{5, 100, 20} << QList<double>{1, 2} << 115.0;
    QTest::newRow("peak 100 up") << QList<double>{5, 20} << QList<double>{100, 2} << 115.0;
    // A single sample sets the peak on its own, and an empty up list adds nothing: 200 expects
    // 230.
    QTest::newRow("one sample counts") << QList<double>{200} << QList<double>{} << 230.0;
}

void TestGraphPainter::scale()
{
    QFETCH(QList<double>, down);
    QFETCH(QList<double>, up);
    QFETCH(double, scale);
    QVERIFY(std::abs(GraphPainter::scale(down, up) - scale) < tolerance);
}

void TestGraphPainter::points_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<QPointF>>("expected");

    const double h = canvas.height();
    // Fewer than two samples give no points at all.
    QTest::newRow("one sample draws nothing") << QList<double>{5} << 11.5 << QList<QPointF>{};
    QTest::newRow("no samples") << QList<double>{} << 11.5 << QList<QPointF>{};
    // A value of 0 sits on the bottom edge (y = h = 150); 11.5 at scale 11.5 reaches the top (y =
    // 0), one step of 10 to the right.
    QTest::newRow("two samples: one step")
        << QList<double>{0, 11.5} << 11.5 << QList<QPointF>{{0, h}, {10, 0}};
    QTest::newRow("all zero along the bottom")
        << repeated(3, 0) << 11.5 << QList<QPointF>{{0, h}, {10, h}, {20, h}};
    // y = h − value / scale × h: 100 of 115 gives 150 − 130.43 = 19.57.
    QTest::newRow("peak 100 of 115")
        << QList<double>{0, 100} << 115.0 << QList<QPointF>{{0, h}, {10, h - 100.0 / 115 * h}};
}

void TestGraphPainter::points()
{
    QFETCH(QList<double>, values);
    QFETCH(double, scale);
    QFETCH(QList<QPointF>, expected);

    const QList<QPointF> got = GraphPainter::points(values, canvas, scale);
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QVERIFY2(std::abs(got[i].x() - expected[i].x()) < tolerance
                     && std::abs(got[i].y() - expected[i].y()) < tolerance,
                 qPrintable(QStringLiteral("%1: %2,%3").arg(i).arg(got[i].x()).arg(got[i].y())));
    }
    // The step is a 59th of the width whatever the count: 60 samples reach the right edge.
    const QList<QPointF> full = GraphPainter::points(repeated(60, 1), canvas, scale);
    // 590 / 59 = 10, so index 59 lands exactly on x = 590.
    QCOMPARE(full.last().x(), canvas.width());
    // 30 samples stop at 29 × 10 = 290 instead of being stretched to the full width.
    QCOMPARE(GraphPainter::points(repeated(30, 1), canvas, scale).last().x(), 29 * 10.0);
}

void TestGraphPainter::gridLines()
{
    // Five lines at quarters of the height, both edges included: 150 / 4 = 37.5 and 34 / 4 = 8.5.
    QCOMPARE(GraphPainter::gridLines(150), QList<double>({0, 37.5, 75, 112.5, 150}));
    QCOMPARE(GraphPainter::gridLines(34), QList<double>({0, 8.5, 17, 25.5, 34}));
}

void TestGraphPainter::painted_data()
{
    QTest::addColumn<QList<double>>("down");
    QTest::addColumn<QList<double>>("up");
    QTest::addColumn<QPoint>("pixel"); // on the canvas
    QTest::addColumn<QString>("expected");

    const QList<double> flat100 = repeated(60, 100); // scale 115: the line at y = 19.57
    // int(150 − 130.43) = 19, the pixel row that the flat line at 19.57 crosses.
    const int lineY = int(150 - 100.0 / 115 * 150);
    // Row 75 is the middle grid line (150 / 2), and row 60 lies between it and 37.5.
    QTest::newRow("grid line") << QList<double>{} << QList<double>{} << QPoint(300, 75) << "grid";
    QTest::newRow("between grid lines")
        << QList<double>{} << QList<double>{} << QPoint(300, 60) << "clear";
    // A single sample draws neither a line nor a fill, so a pixel below it stays transparent.
    QTest::newRow("one sample: not even its fill")
        << QList<double>{100} << QList<double>{} << QPoint(0, 100) << "clear";
    QTest::newRow("down line") << flat100 << QList<double>{} << QPoint(300, lineY) << "cyan line";
    // With identical series the up line is drawn over the down line, so its colour wins.
    QTest::newRow("up over down") << flat100 << flat100 << QPoint(300, lineY) << "violet line";
    // Seven rows above the line (row 12) is outside the stroke but within its glow.
    QTest::newRow("glow above the line")
        << flat100 << QList<double>{} << QPoint(300, lineY - 7) << "cyan glow";
    QTest::newRow("fill under the line")
        << flat100 << QList<double>{} << QPoint(300, 100) << "cyan fill";
    // 30 samples end at x = 290, so x = 500 gets nothing.
    QTest::newRow("short series leaves the right clear")
        << repeated(30, 100) << QList<double>{} << QPoint(500, 100) << "clear";
}

void TestGraphPainter::painted()
{
    QFETCH(QList<double>, down);
    QFETCH(QList<double>, up);
    QFETCH(QPoint, pixel);
    QFETCH(QString, expected);

    // Each row is checked with and without an 18-pixel margin; the result must be the same both
    // ways.
    for (const double overflow : {0.0, 18.0}) {
        const QImage image = render(down, up, overflow);
        // The canvas origin moves by the overflow, so (300, 75) becomes (318, 93).
        const QPoint at = pixel + QPoint(int(overflow), int(overflow));
        const QRgb p = image.pixel(at);
        // The failure message gives the pixel as unpremultiplied #AARRGGBB, its position and the
        // overflow.
        const QString seen = QStringLiteral("%1 at %2,%3 (overflow %4)")
                                 .arg(QColor::fromRgba(qUnpremultiply(p)).name(QColor::HexArgb))
                                 .arg(at.x())
                                 .arg(at.y())
                                 .arg(overflow);
        if (expected == "grid") {
            // A 1-px line on a pixel boundary covers half of the pixel above and below it.
            const QRgb above = image.pixel(at - QPoint(0, 1));
            // Together the two half-covered rows should add up to about 0x0F of white alpha,
            // within 2.
            QVERIFY2(std::abs(qAlpha(p) + qAlpha(above) - 0x0F) <= 2 && hueIs(p, Qt::white)
                         && hueIs(above, Qt::white),
                     qPrintable(seen));
        } else if (expected == "clear") {
            // Untouched pixels keep the transparent fill.
            QVERIFY2(qAlpha(p) == 0, qPrintable(seen));
        } else if (expected == "cyan line") {
            // Unpremultiplied, a line pixel must match the colour exactly, alpha included.
            QVERIFY2(QColor::fromRgba(qUnpremultiply(p)) == GraphPainter::downColour,
                     qPrintable(seen));
        } else if (expected == "violet line") {
            QVERIFY2(QColor::fromRgba(qUnpremultiply(p)) == GraphPainter::upColour,
                     qPrintable(seen));
        } else if (expected == "cyan glow") {
            // Fainter than the glow's own 60 % since the blur spreads it; above the fill.
            QVERIFY2(qAlpha(p) > 5 && qAlpha(p) < 153 && hueIs(p, GraphPainter::downColour),
                     qPrintable(seen));
        } else if (expected == "cyan fill") {
            // 25 % at the top edge to nothing at the bottom: a third of the way up, 1/3 of 0x40.
            QVERIFY2(std::abs(qAlpha(p) - 0x40 / 3) <= 2 && hueIs(p, GraphPainter::downColour),
                     qPrintable(seen));
        } else {
            // A misspelt expectation fails the row instead of passing silently.
            QFAIL("unknown expectation");
        }
    }
}

void TestGraphPainter::repaintsOnEveryNewList()
{
    // A real window is needed so the scene graph calls paint; initMain's offscreen platform lets
    // it show without a screen.
    QQuickWindow window;
    window.resize(200, 100);
    CountingPainter painter;
    painter.setParentItem(window.contentItem());
    painter.setSize(QSizeF(84, 34));
    window.show();
    // Showing the window produces the first paint; QTRY processes events until the count matches.
    QTRY_COMPARE(painter.paints, 1);

    // A new list repaints even when it holds the same values.
    const QList<double> rates{1, 2, 3};
    painter.setDown(rates);
    QTRY_COMPARE(painter.paints, 2);
    // Setting an equal list again is still treated as a change.
    painter.setDown(rates);
    QTRY_COMPARE(painter.paints, 3);
    // Both series of one sample: one repaint.
    painter.setDown({1, 2, 3, 4});
    painter.setUp({1, 2, 3, 4});
    QTRY_COMPARE(painter.paints, 4);
    // The 100 ms wait gives a late extra paint time to appear before the count is checked again.
    QTest::qWait(100);
    QCOMPARE(painter.paints, 4);
}

QTEST_MAIN(TestGraphPainter)
#include "test_graph_painter.moc"
