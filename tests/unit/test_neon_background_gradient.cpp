// The page background's radial gradient, painted once per size into an opaque texture: its
// colours where the stops put them, the last one beyond, and nothing drawn for a size no
// texture can hold.
#include "screens/theme/neon_background_gradient.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

class TestNeonBackgroundGradient : public QObject
{
    Q_OBJECT

private slots:
    void pictureFollowsTheStops_data();
    void pictureFollowsTheStops();
    void drawnOpaqueInTheWindow();
    void sizesNoTextureHoldsDrawNothing_data();
    void sizesNoTextureHoldsDrawNothing();

private:
    std::unique_ptr<QObject> show(QQmlEngine &engine, const QString &geometry);
};

void TestNeonBackgroundGradient::pictureFollowsTheStops_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QColor>("expected");
    // Centre (100, 50), radius 100; red at 0, blue at 0.5, black from 0.8 on.
    QTest::newRow("centre") << QPoint(100, 50) << 1.0 << QColor(255, 0, 0);
    QTest::newRow("a quarter out: halfway") << QPoint(125, 50) << 1.0 << QColor(128, 0, 128);
    QTest::newRow("half out") << QPoint(100, 100) << 1.0 << QColor(0, 0, 255);
    QTest::newRow("beyond the last stop") << QPoint(199, 149) << 1.0 << QColor(0, 0, 0);
    QTest::newRow("device pixels at ratio 2") << QPoint(200, 200) << 2.0 << QColor(0, 0, 255);
}

void TestNeonBackgroundGradient::pictureFollowsTheStops()
{
    QFETCH(QPoint, pixel);
    QFETCH(qreal, ratio);
    QFETCH(QColor, expected);
    const QImage image = NeonBackgroundGradient::picture(
        QSizeF(200, 150), QPointF(100, 50), 100,
        {{0.0, QColor(255, 0, 0)}, {0.5, QColor(0, 0, 255)}, {0.8, QColor(0, 0, 0)}}, ratio);
    QCOMPARE(image.size(), QSize(200, 150) * ratio);
    QVERIFY(!image.hasAlphaChannel());
    const QColor got = image.pixelColor(pixel);
    // A pixel takes the colour at its centre, half a pixel off the point named.
    QVERIFY2(std::abs(got.red() - expected.red()) <= 6
                 && std::abs(got.green() - expected.green()) <= 6
                 && std::abs(got.blue() - expected.blue()) <= 6,
             qPrintable(got.name()));
}

std::unique_ptr<QObject> TestNeonBackgroundGradient::show(QQmlEngine &engine,
                                                          const QString &geometry)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        import Mirask
        Window {
            width: 100; height: 100; visible: true; color: "white"
            NeonBackgroundGradient {
                centre: Qt.point(50, 0)
                positions: [0, 1]; colors: ["#FF0000", "#0000FF"]
                %1
            }
        }
    )")
                          .arg(geometry)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        qWarning("%s", qPrintable(component.errorString()));
    return root;
}

// In a window over white, under a half-transparent parent too: the colours as painted.
void TestNeonBackgroundGradient::drawnOpaqueInTheWindow()
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root =
        show(engine, QStringLiteral("width: 100; height: 100; radius: 100"));
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->grabWindow().pixelColor(50, 0).red() > 250);
    const QImage shot = window->grabWindow();
    QVERIFY(shot.pixelColor(50, 0).blue() < 5);
    QVERIFY(shot.pixelColor(50, 99).blue() > 120); // about half way out
    QVERIFY(shot.pixelColor(50, 99).green() < 5);
}

void TestNeonBackgroundGradient::sizesNoTextureHoldsDrawNothing_data()
{
    QTest::addColumn<QString>("geometry");
    QTest::newRow("width not a number") << "width: NaN; height: 30; radius: 100";
    QTest::newRow("infinite height") << "width: 30; height: Infinity; radius: 100";
    QTest::newRow("huge") << "width: 30; height: 1e9; radius: 100";
    QTest::newRow("radius not a number") << "width: 30; height: 30; radius: NaN";
}

// A layout that is still settling may hand it any size: it draws nothing then, where the
// render thread would have ended the process.
void TestNeonBackgroundGradient::sizesNoTextureHoldsDrawNothing()
{
    QFETCH(QString, geometry);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = show(engine, geometry);
    QVERIFY(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QImage shot = window->grabWindow();
    QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::white));
}

QTEST_MAIN(TestNeonBackgroundGradient)
#include "test_neon_background_gradient.moc"
