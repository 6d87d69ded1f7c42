/*
 * For each of SIGTERM, SIGINT and SIGHUP, runs the helper program against a local OpenVPN server
 * until the progress file shows "connecting" and "connected". It then sends the signal and expects
 * exit code 0, all four stages, no `mirask*` folder left and no OpenVPN naming it. The server
 * starts once for every row. A guard kills anything left over when a check fails.
 */
#include "support/openvpn_server.h"
#include "support/processes.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

// The app asked to quit by a signal while a tunnel is up: it ends OpenVPN (which runs as
// root) and removes the working folder before it exits.
class TestSignalsWhileConnected : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leaveNothingBehind_data();
    void leaveNothingBehind();

private:
    // A single server is shared by every signal row.
    std::unique_ptr<OpenVpnServer> server;
};

void TestSignalsWhileConnected::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("OpenVPN runs as root: run the tests as root");
    server = std::make_unique<OpenVpnServer>();
    QVERIFY2(server->start(), qPrintable(server->log()));
}

void TestSignalsWhileConnected::leaveNothingBehind_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSignalsWhileConnected::leaveNothingBehind()
{
    QFETCH(int, signal);
    QTemporaryDir scratch; // the app's temporary folder: its working folders land here
    QVERIFY(scratch.isValid());
    const QString profile = scratch.filePath(QStringLiteral("profile.ovpn"));
    const QString progress = scratch.filePath(QStringLiteral("progress.txt"));
    QFile file(profile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Adds `explicit-exit-notify 1`, so the client tells the server when it stops.
    file.write(server->clientProfile({QStringLiteral("explicit-exit-notify 1")}).toUtf8());
    file.close();
    // A missing progress file gives an empty list, so polling waits instead of failing.
    auto stages = [&] {
        QFile read(progress);
        return read.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            : QStringList();
    };
    // OpenVPN's command line names its working folder.
    const QString openVpnMark = scratch.path() + QStringLiteral("/mirask");
    auto workFolders = [&] {
        return QDir(scratch.path()).entryList({QStringLiteral("mirask*")}, QDir::Dirs);
    };

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the app's temporary folder into `scratch`, so its working folders can be counted and
    // found.
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(CONNECTED_HOST), {profile, progress});
    QVERIFY(host.waitForStarted());
    // Declared after `host` and `scratch`, so it is destroyed first: the processes are killed
    // while the folder path is still valid.
    struct Clean // also when a check fails: no app, no OpenVPN of ours stays
    {
        QProcess &host;
        QString folder;
        ~Clean()
        {
            if (host.state() != QProcess::NotRunning) {
                host.kill();
                host.waitForFinished(5000);
            }
            killProcessesNaming(folder);
        }
    } clean{host, scratch.path()};

    QTRY_COMPARE_WITH_TIMEOUT(stages(), (QStringList{"connecting", "connected"}), 30000);
    QCOMPARE(workFolders().size(), 1);
    QCOMPARE(runningProcessesNaming(openVpnMark).size(), 1);

    ::kill(pid_t(host.processId()), signal);
    QVERIFY(host.waitForFinished(15000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 0 shows the app handled the signal instead of dying from it.
    QCOMPARE(host.exitCode(), 0);
    QCOMPARE(stages(), (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
    // Checked at once, with no waiting: the folder must be gone before the app exits.
    QCOMPARE(workFolders(), QStringList());
    // OpenVPN may take a moment to end, so this is polled for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(openVpnMark), QList<qint64>(), 5000);
}

QTEST_GUILESS_MAIN(TestSignalsWhileConnected)
#include "test_signals_while_connected.moc"
