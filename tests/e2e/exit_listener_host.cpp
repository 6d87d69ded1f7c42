// The host program with one more exit-request listener that needs a second; it writes its
// progress to the file named by the first argument, so a test can see the order of events.
#include "common/host_main.h"
#include "core/endpoints.h"
#include "core/exit_requests.h"

#include <QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

namespace {

QString progressFile;

void note(const QByteArray &line)
{
    QFile file(progressFile);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

QCoro::Task<> slowListener()
{
    note("listener began");
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::seconds(1));
    co_await qCoro(timer).waitForTimeout();
    note("listener finished");
}

} // namespace

int main(int argc, char *argv[])
{
    progressFile = QString::fromLocal8Bit(argc > 1 ? argv[1] : "exit-progress.txt");
    return runHost(argc, argv, [] {
        // The sign-in screen asks for the social providers: at a loopback port that
        // refuses, never at the service.
        Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
        ExitRequests::listen(slowListener);
        QTimer::singleShot(0, [] { note("running"); });
    });
}
