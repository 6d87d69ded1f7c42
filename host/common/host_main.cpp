#include "host_main.h"

#include "app_delegate.h"
#include "main_window.h"

#ifdef Q_OS_LINUX
#include "linux/instance_channel.h"
#endif

#include <QGuiApplication>
#include <QQuickStyle>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

int runHost(int argc, char *argv[], const std::function<void()> &beforeRun)
{
#ifdef Q_OS_LINUX
    // A second start hands the address it was started with (or nothing) to the running
    // instance, which completes its sign-in and comes to the front, and ends at once.
    if (InstanceChannel::handOver(InstanceChannel::addressArgument(argc, argv)))
        return 0;
#endif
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
