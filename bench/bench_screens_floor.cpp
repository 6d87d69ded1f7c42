// The floor of the screens' figures: a minimal Qt Quick window of the app's size that also
// initialises the web engine, started as the app's host starts. It prints "frame <ns>" when
// its first frame is on screen, then "ready", and idles until it is stopped.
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
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 420
            height: 840
            visible: true
            color: "#0A0A12"
            Rectangle { objectName: "floor"; anchors.fill: parent; color: "#0A0A12" }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
