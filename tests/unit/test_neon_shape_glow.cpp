// The glow of a shape, made once per look: its picture is the shape blurred by a Gaussian
// of sigma 0.57735 r + 0.5, and the glows of one look in a window draw one shared texture.
#include "screens/theme/neon_shape_glow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

double phi(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

} // namespace

class TestNeonShapeGlow : public QObject
{
    Q_OBJECT

private slots:
    void pictureIsTheBlurredShape_data();
    void pictureIsTheBlurredShape();
    void oneTexturePerLook();
    void sizesNoTextureHoldsDrawNothing_data();
    void sizesNoTextureHoldsDrawNothing();
};

void TestNeonShapeGlow::pictureIsTheBlurredShape_data()
{
    QTest::addColumn<double>("blurRadius");
    QTest::newRow("blur 6") << 6.0;
    QTest::newRow("blur 14") << 14.0;
    QTest::newRow("blur 50") << 50.0;
}

// A white 40-px square, along the line through its centre, against the Gaussian; the reach
// is 3 sigma, rounded up.
void TestNeonShapeGlow::pictureIsTheBlurredShape()
{
    QFETCH(double, blurRadius);
    const QImage picture = NeonShapeGlow::picture(QSizeF(40, 40), 0, Qt::white, blurRadius, 1);
    const double sigma = 0.57735 * blurRadius + 0.5;
    const int reach = int(std::ceil(3 * sigma));
    QCOMPARE(NeonShapeGlow::reach(blurRadius, 1), reach);
    QCOMPARE(picture.size(), QSize(40 + 2 * reach, 40 + 2 * reach));
    const int centre = reach + 20;
    const double across = phi(20.5 / sigma) - phi(-19.5 / sigma);
    for (int d = 0; d < 20 + reach; d += 3) {
        const double c = d + 0.5;
        const double expected = 255 * (phi((c + 20) / sigma) - phi((c - 20) / sigma)) * across;
        const int actual = qAlpha(picture.pixel(centre + d, centre));
        QVERIFY2(
            std::abs(actual - expected) <= 3,
            qPrintable(QStringLiteral("at %1 px: %2 for %3").arg(d).arg(actual).arg(expected)));
        QCOMPARE(qRed(picture.pixel(centre + d, centre)), actual); // white, premultiplied
    }
}

void TestNeonShapeGlow::oneTexturePerLook()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Mirask
        Window {
            width: 300; height: 300; visible: true; color: "black"
            property color second: "#2600F0FF"
            Repeater {
                model: 6
                NeonShapeGlow {
                    x: 20 + 40 * index; y: 40; width: 30; height: 30
                    radius: 15; blurRadius: 12
                    color: index < 5 ? "#2600F0FF" : second
                }
            }
        }
    )",
                      QUrl());
    const int madeBefore = NeonShapeGlow::picturesMade();
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(NeonShapeGlow::picturesHeld(), 1);
    const QImage shot = window->grabWindow();
    QVERIFY(qBlue(shot.pixel(35, 55)) > 0); // drawn
    QCOMPARE(NeonShapeGlow::picturesMade() - madeBefore, 1);

    root->setProperty("second", QColor(0xA8, 0x55, 0xF7, 0x26));
    QTRY_COMPARE(NeonShapeGlow::picturesHeld(), 2);
    QCOMPARE(NeonShapeGlow::picturesMade() - madeBefore, 2);
    root.reset();
    QTRY_COMPARE(NeonShapeGlow::picturesHeld(), 0);
}

void TestNeonShapeGlow::sizesNoTextureHoldsDrawNothing_data()
{
    QTest::addColumn<QString>("geometry"); // QML properties of the glow

    QTest::newRow("width not a number") << "width: NaN; height: 30; blurRadius: 12";
    QTest::newRow("infinite height") << "width: 30; height: Infinity; blurRadius: 12";
    QTest::newRow("huge") << "width: 30; height: 1e9; blurRadius: 12";
    QTest::newRow("blur not a number") << "width: 30; height: 30; blurRadius: NaN";
}

// A layout that is still settling may hand a glow any size: it draws nothing then, where the
// render thread would have ended the process.
void TestNeonShapeGlow::sizesNoTextureHoldsDrawNothing()
{
    QFETCH(QString, geometry);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        import Mirask
        Window {
            width: 100; height: 100; visible: true; color: "black"
            NeonShapeGlow { x: 20; y: 20; radius: 15; color: "#2600F0FF"; %1 }
        }
    )")
                          .arg(geometry)
                          .toUtf8(),
                      QUrl());
    const int madeBefore = NeonShapeGlow::picturesMade();
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QImage shot = window->grabWindow();
    QCOMPARE(qBlue(shot.pixel(35, 35)), 0);
    QCOMPARE(NeonShapeGlow::picturesMade(), madeBefore);
}

QTEST_MAIN(TestNeonShapeGlow)
#include "test_neon_shape_glow.moc"
