#include "screens/theme/gaussian_blur.h"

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

QTEST_GUILESS_MAIN(TestGaussianBlur)
#include "test_gaussian_blur.moc"
