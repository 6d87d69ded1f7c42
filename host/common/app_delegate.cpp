#include "app_delegate.h"

#include "core/exit_requests.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop picks the byte up.
void onUnixSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
#endif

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

AppDelegate::~AppDelegate()
{
#ifdef Q_OS_UNIX
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
#endif
}

void AppDelegate::installSignalHandlers()
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    m_signals = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_signals, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        requestExit();
    });
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
#endif
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::Quit) {
        requestExit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::requestExit()
{
    if (m_exiting)
        return;
    m_exiting = true;
    answerThenExit();
}
