// The floor of the screens' figures: a minimal Qt Quick window of the app's size that also
// initialises the web engine, started as the app's host starts. It prints "frame <ns>" when
// its first frame is on screen, then "ready", and idles until it is stopped. With
// MIRASK_BENCH_FLOOR=label its one label changes once a second, as a connected screen's
// traffic figures do: the floor of the CPU while connected.
#include "first_frame.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <cstdio>

int main(int argc, char *argv[])
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    FirstFrame watch("frame", QStringLiteral("floor"), [](QQuickWindow *) {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QQmlApplicationEngine engine;
    const bool label = qEnvironmentVariable("MIRASK_BENCH_FLOOR") == QLatin1String("label");
    engine.loadData(QByteArray(R"(
        import QtQuick
        Window {
            width: 420
            height: 840
            visible: true
            color: "#0A0A12"
            Rectangle { objectName: "floor"; anchors.fill: parent; color: "#0A0A12" }
            Text {
                property int seconds: 0
                visible: %1
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 18
                text: "00:00:" + (seconds % 60 < 10 ? "0" : "") + (seconds % 60)
                Timer { interval: 1000; repeat: true; running: parent.visible; onTriggered: parent.seconds++ }
            }
        }
    )")
                        .replace("%1", label ? "true" : "false"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
