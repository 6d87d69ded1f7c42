#include "host_main.h"

#include "app_delegate.h"
#include "main_window.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

int runHost(int argc, char *argv[], const std::function<void()> &beforeRun)
{
    // The embedded web view shares the UI's graphics context: before the application object.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Mirask"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    AppDelegate delegate;
    MainWindow window(delegate);
    if (beforeRun)
        beforeRun();
    if (!window.load())
        return 1;
    return app.exec();
}
