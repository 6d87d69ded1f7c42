/*
 * Integration tests for the OpenVPN test server helper: each case starts an OpenVpnServer, points
 * the real OpenVPN client at the profile it builds, and waits for the client log to show the
 * tunnel up. connectClient writes the profile, starts a client that ends when the test process
 * dies, and polls its log. byteCounts then samples traffic through a management port added to that
 * profile. After the server goes out of scope, its folder and every recorded process id must be
 * gone. A second case checks a profile for another port without starting the server.
 */
#include "support/openvpn_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QByteArray connectedLine = "Initialization Sequence Completed";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ended and reaped: no process has this id any more.
bool processGone(qint64 pid)
{
    // Signal 0 only probes for the process; a zombie still answers, so this holds only once it is
    // reaped. The pid > 0 test matters because kill on 0 or a negative id targets process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// Starts the real client on `profile` (logging to `name`.log in `dir`) and waits until it
// reports the tunnel up. `client` ends the process when it goes out of scope.
bool connectClient(QProcess &client, const QTemporaryDir &dir, const QString &name,
                   const QString &profile, QString &why)
{
    const QString config = dir.filePath(name + ".ovpn");
    const QString log = dir.filePath(name + ".log");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(profile.toUtf8()) < 0) {
        why = "cannot write " + config;
        return false;
    }
    file.close();
    const pid_t parent = getpid();
    // Runs in the child between fork and exec. If the parent died before prctl, the child is
    // already reparented and would never get the signal, so it exits instead.
    client.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // a crashed test leaves no client behind
        if (getppid() != parent)
            _exit(1);
    });
    client.start(OpenVpnServer::openVpnProgram(), {"--config", config, "--log", log});
    if (!client.waitForStarted(5000)) {
        why = client.errorString();
        return false;
    }
    // Usually about 1 s; after a vanished client up to about 8 s (see OpenVpnServer).
    const QDeadlineTimer deadline(25'000);
    while (!deadline.hasExpired() && client.state() == QProcess::Running) {
        if (readAll(log).contains(connectedLine))
            return true;
        client.waitForFinished(50);
    }
    // The reason says whether the client was still running at the deadline or had exited, followed
    // by its whole log.
    why = QStringLiteral("client not connected (%1); client log:\n%2")
              .arg(client.state() == QProcess::Running ? "timed out" : "it exited",
                   QString::fromLocal8Bit(readAll(log)));
    return false;
}

// In and out byte counts the client reports over its management interface, one a second.
QList<QPair<qint64, qint64>> byteCounts(quint16 managementPort, int samples)
{
    QList<QPair<qint64, qint64>> counts;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, managementPort);
    if (!socket.waitForConnected(3000))
        return counts;
    // Asks the management interface to push a >BYTECOUNT line once a second.
    socket.write("bytecount 1\n");
    // Leaves one second per sample plus three seconds of slack, so 5 samples give 8000 ms.
    const QDeadlineTimer deadline(samples * 1000 + 3000);
    while (counts.size() < samples && !deadline.hasExpired()) {
        // With nothing to read after 200 ms, the loop rechecks the deadline rather than blocking.
        if (!socket.canReadLine() && !socket.waitForReadyRead(200))
            continue;
        const QByteArray line = socket.readLine().trimmed();
        if (!line.startsWith(">BYTECOUNT:"))
            continue;
        // Skips the 11 characters of ">BYTECOUNT:"; ">BYTECOUNT:1200,800" gives 1200 received and
        // 800 sent. Lines without exactly two fields are dropped.
        const QList<QByteArray> fields = line.mid(11).split(',');
        if (fields.size() == 2)
            counts.append({fields[0].toLongLong(), fields[1].toLongLong()});
    }
    return counts;
}

enum class Before { Nothing, ServerRestart, NotifyingClientLeft, ClientVanished };

} // namespace

class TestOpenVpnServer : public QObject
{
    Q_OBJECT

private slots:
    void realClientConnects_data()
    {
        QTest::addColumn<Before>("before");
        QTest::newRow("fresh server") << Before::Nothing;
        QTest::newRow("after stop and start") << Before::ServerRestart;
        QTest::newRow("after a client left") << Before::NotifyingClientLeft;
        QTest::newRow("after a client vanished") << Before::ClientVanished;
    }

    void realClientConnects()
    {
        if (geteuid() != 0)
            QSKIP("drives the real OpenVPN client, which the tests run as root");
        QFETCH(Before, before);
        QList<qint64> pids;
        QString serverFolder;
        {
            OpenVpnServer server;
            QVERIFY2(server.start(), qPrintable(server.log()));
            pids << server.processId();
            serverFolder = server.directory();
            QVERIFY(QFileInfo(serverFolder).isDir());

            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            QString why;
            // A restart must reuse the same port and replace the process; both ids are recorded
            // for the final check.
            if (before == Before::ServerRestart) {
                const quint16 port = server.port();
                server.stop();
                QVERIFY(!server.isRunning());
                QVERIFY(processGone(pids.last()));
                QVERIFY2(server.start(), qPrintable(server.log()));
                QCOMPARE(server.port(), port);
                pids << server.processId();
            } else if (before != Before::Nothing) {
                // With explicit-exit-notify, SIGTERM lets the first client say goodbye. SIGKILL
                // gives it no chance, so the server has to time the client out.
                const bool notifies = before == Before::NotifyingClientLeft;
                QProcess first;
                QVERIFY2(connectClient(
                             first, dir, "first",
                             server.clientProfile(notifies ? QStringList{"explicit-exit-notify 1"}
                                                           : QStringList{}),
                             why),
                         qPrintable(why + "\nserver log:\n" + server.log()));
                pids << first.processId();
                if (notifies)
                    first.terminate();
                else
                    first.kill(); // no goodbye: the server has to notice by itself
                QVERIFY(first.waitForFinished(5000));
            }

            // A separate free TCP port, so byteCounts can reach this client's management
            // interface.
            const quint16 management = OpenVpnServer::freeTcpPort();
            QProcess client;
            QElapsedTimer clock;
            clock.start();
            const QString profile =
                server.clientProfile({QStringLiteral("management 127.0.0.1 %1").arg(management)});
            QVERIFY2(connectClient(client, dir, "client", profile, why),
                     qPrintable(why + "\nserver log:\n" + server.log()));
            qInfo("connected after %lld ms", qlonglong(clock.elapsed()));
            pids << client.processId();

            // The client's keepalive pings keep its sent total growing; what it received
            // (at least the handshake) never falls. The server's own pings are not steady
            // enough in point-to-point mode to count on within a few seconds.
            const auto counts = byteCounts(management, 5);
            QVERIFY2(counts.size() == 5, qPrintable(QString::number(counts.size())));
            // counts[i].first is the received total and .second the sent total; only the sent
            // total must actually grow over the samples.
            QVERIFY(counts.first().first > 0);
            for (int i = 1; i < counts.size(); ++i)
                QVERIFY(counts[i].first >= counts[i - 1].first
                        && counts[i].second >= counts[i - 1].second);
            QVERIFY2(counts.last().second > counts.first().second,
                     qPrintable(QStringLiteral("sent %1 after %2")
                                    .arg(counts.last().second)
                                    .arg(counts.first().second)));

            client.terminate();
            QVERIFY(client.waitForFinished(5000));
            // SIGTERM must end the client normally, not by a crash or an uncaught signal.
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QVERIFY(server.isRunning());
        }
        // The server's destructor has run by here, so its folder and every recorded process must
        // be gone.
        QVERIFY2(!QFileInfo::exists(serverFolder), qPrintable(serverFolder));
        for (qint64 pid : pids)
            QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
    }

    void profileForOtherPort()
    {
        OpenVpnServer server;
        // The server is never started here; the test relies on the construction alone having
        // filled server.directory() with the files read below.
        QVERIFY2(server.errorString().isEmpty(), qPrintable(server.errorString()));
        const QString profile = server.clientProfileFor(4321, {"connect-timeout 5"});
        QVERIFY(profile.contains("\nremote 127.0.0.1 4321\n"));
        // Extra lines come before the inline blocks, which OpenVPN reads to their end tags.
        QVERIFY(profile.indexOf("connect-timeout 5") < profile.indexOf("<ca>"));
        const QList<QPair<QString, QString>> blocks = {{"ca", "ca.crt"},
                                                       {"cert", "client.crt"},
                                                       {"key", "client.key"},
                                                       {"tls-crypt", "tc.key"}};
        for (const auto &[tag, file] : blocks) {
            // Trimmed because the profile holds each file's text followed by exactly one newline
            // before the closing tag.
            const QByteArray content = readAll(server.directory() + '/' + file).trimmed();
            QVERIFY2(content.contains("-----BEGIN"), qPrintable(file));
            QVERIFY2(profile.contains(QStringLiteral("<%1>\n%2\n</%1>\n").arg(tag, content)),
                     qPrintable(tag));
        }
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnServer)
#include "test_openvpn_server.moc"
