/*
 * Funnels every way of quitting into requestExit: the last window closing, the system's Quit
 * event, and, on Unix, a SignalChannel for SIGTERM, SIGINT and SIGHUP. The first call sets
 * m_exiting and starts answerThenExit, which ends the event loop with code 0 only after
 * ExitRequests::request() completes.
 */
#include "app_delegate.h"

#include "core/exit_requests.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QGuiApplication>

#ifdef Q_OS_UNIX
#include "signal_channel.h"

#include <csignal>
#endif

namespace {

QCoro::Task<> answerThenExit()
{
    co_await ExitRequests::request();
    QCoreApplication::exit(0);
}

} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    auto *app = qGuiApp;
    app->setQuitOnLastWindowClosed(false); // we quit ourselves, after the exit request
    if (shouldTerminateAfterLastWindowClosed)
        connect(app, &QGuiApplication::lastWindowClosed, this, &AppDelegate::requestExit);
    // The system's quit request (e.g. Quit from the Dock) arrives as a Quit event.
    app->installEventFilter(this);
    installSignalHandlers();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::installSignalHandlers()
{
#ifdef Q_OS_UNIX
    auto *channel = new SignalChannel({SIGTERM, SIGINT, SIGHUP}, this);
    connect(channel, &SignalChannel::raised, this, &AppDelegate::requestExit);
#endif
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::Quit) {
        requestExit();
        // Returning true consumes the Quit, so the application does not act on it before the
        // listeners have answered.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::requestExit()
{
    // A second signal or shortcut during the wait starts nothing more.
    if (m_exiting)
        return;
    m_exiting = true;
    answerThenExit();
}
