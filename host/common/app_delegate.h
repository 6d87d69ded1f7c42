#pragma once

#include <QObject>

// The application's delegate: every way the application is asked to quit (its last window
// closed, the Quit shortcut, the system's quit request, and on Unix SIGTERM, SIGINT and
// SIGHUP) becomes one exit request to the application, and the process exits only after
// every exit-request listener has answered.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The application quits when its last window is closed.
    static constexpr bool shouldTerminateAfterLastWindowClosed = true;

    // Starts the one exit request; later calls do nothing.
    void requestExit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installSignalHandlers();

    bool m_exiting = false;
};
