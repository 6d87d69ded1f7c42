// Connect and disconnect along the app's whole road (Connector, MacEngine, the administrator
// runner, OpenVPN 2.6 as a root daemon) against a loopback OpenVPN server, beside the same
// OpenVPN client started by hand with the same profile and command line, watched on its
// management interface until it reports CONNECTED, and stopped with SIGTERM. The two
// alternate. Needs root, as the app's OpenVPN does.
#include "bench_table.h"
#include "core/connector.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "core/profile.h"
#include "core/secure_store.h"
#include "support/openvpn_server.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int runs = 12;
constexpr int limitMs = 30'000;

// The keychain is not what is measured.
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return m_values.contains(key) ? std::optional(m_values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};

// Serves the event loop until `done` holds; false after the limit.
bool serveUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The same OpenVPN client as the app's, started directly: same files, same command line
// (plus a pid file for the signal), connected when its management interface says so.
class HandRun
{
public:
    HandRun(const QString &parent, const QString &program, const QString &profile)
        : m_dir(parent + QStringLiteral("/handXXXXXX"))
    {
        const QString dir = m_dir.path();
        writeFile(dir + QStringLiteral("/session.ovpn"), profile.toUtf8());
        writeFile(dir + QStringLiteral("/mgmt.pw"), "hand12345678");
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        m_started =
            QProcess::execute(program,
                              {QStringLiteral("--config"), dir + QStringLiteral("/session.ovpn"),
                               QStringLiteral("--cd"), dir, QStringLiteral("--management"),
                               QStringLiteral("127.0.0.1"), QString::number(port),
                               dir + QStringLiteral("/mgmt.pw"),
                               QStringLiteral("--management-hold"), QStringLiteral("--log"),
                               dir + QStringLiteral("/openvpn.log"), QStringLiteral("--daemon"),
                               QStringLiteral("--writepid"), dir + QStringLiteral("/pid")})
            == 0;
        if (!m_started)
            return;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            m_mgmt.connectToHost(QHostAddress::LocalHost, port);
            if (m_mgmt.waitForConnected(1000) || clock.elapsed() > limitMs)
                break;
            m_mgmt.abort();
            usleep(10'000);
        }
        m_mgmt.write("hand12345678\nstate on\n");
    }

    bool waitConnected()
    {
        QElapsedTimer clock;
        clock.start();
        while (m_started && m_mgmt.state() == QAbstractSocket::ConnectedState
               && clock.elapsed() < limitMs) {
            while (m_mgmt.canReadLine()) {
                const QByteArray line = m_mgmt.readLine();
                // OpenVPN waits for the release after it has said that it holds.
                if (line.startsWith(">HOLD:"))
                    m_mgmt.write("hold release\n");
                if (line.startsWith(">STATE:") && line.contains(",CONNECTED,"))
                    return true;
            }
            m_mgmt.waitForReadyRead(100);
        }
        return false;
    }

    // SIGTERM, then wait until the management connection ends, as the app waits.
    bool stop()
    {
        QFile pidFile(m_dir.path() + QStringLiteral("/pid"));
        const pid_t pid =
            pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toInt()) : 0;
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
            return false;
        QElapsedTimer clock;
        clock.start();
        while (m_mgmt.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < limitMs) {
            m_mgmt.readAll();
            m_mgmt.waitForReadyRead(100);
        }
        const bool ended = m_mgmt.state() == QAbstractSocket::UnconnectedState;
        m_mgmt.abort();
        // OpenVPN may still be removing its pid file: what stays goes with the scratch folder.
        m_dir.remove();
        return ended;
    }

private:
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(content);
    }

    QTemporaryDir m_dir;
    QTcpSocket m_mgmt;
    bool m_started = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString connectName = QStringLiteral("connect: Connector.connect to \"connected\"");
    const QString disconnectName =
        QStringLiteral("disconnect: Connector.disconnect to \"disconnected\"");
    if (geteuid() != 0) {
        Bench::print(Bench::missing(connectName, QStringLiteral("needs root")));
        Bench::print(Bench::missing(disconnectName, QStringLiteral("needs root")));
        return 0;
    }
    QTemporaryDir scratch;
    OpenVpnServer server;
    if (!scratch.isValid() || !server.start()) {
        Bench::print(Bench::missing(
            connectName, QStringLiteral("no loopback OpenVPN server: ") + server.errorString()));
        return 1;
    }
    // The app's working folders land in the scratch folder; its address checks stay local.
    qputenv("TMPDIR", scratch.path().toUtf8());
    Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
    PlatformServices::setSecureStore(std::make_shared<MemoryStore>());
    Connector::init();

    Profile profile;
    profile.id = 1;
    profile.name = QStringLiteral("Bench");
    profile.ovpn = server.clientProfile({QStringLiteral("explicit-exit-notify 1")});

    QElapsedTimer clock;
    QHash<QString, qint64> heard; // stage -> nanoseconds since the clock started
    QObject::connect(Connector::instance(), &Connector::stageChanged,
                     [&](const QString &stage) { heard.insert(stage, clock.nsecsElapsed()); });

    Bench::Series appConnect(connectName, QStringLiteral("s"));
    Bench::Series handConnect(QStringLiteral("floor: OpenVPN by hand to CONNECTED"),
                              QStringLiteral("s"));
    Bench::Series appDisconnect(disconnectName, QStringLiteral("s"));
    Bench::Series handDisconnect(QStringLiteral("floor: SIGTERM to the end of management"),
                                 QStringLiteral("s"));
    QString failure; // the first step that did not end as it should
    auto check = [&](bool ok, const char *step) {
        if (!ok && failure.isEmpty())
            failure = QString::fromLatin1(step);
    };
    // The first pair warms caches up and is not counted.
    for (int run = -1; run < runs && failure.isEmpty(); ++run) {
        heard.clear();
        clock.start();
        Connector::connect(profile);
        check(serveUntil([&] {
                  return heard.contains(QStringLiteral("connected"))
                      || heard.contains(QStringLiteral("disconnected"));
              }) && heard.contains(QStringLiteral("connected")),
              "the app did not connect");
        const qint64 connected = heard.value(QStringLiteral("connected"));
        heard.clear();
        clock.start();
        Connector::disconnect();
        check(serveUntil([&] { return heard.contains(QStringLiteral("disconnected")); }),
              "the app did not disconnect");
        const qint64 disconnected = heard.value(QStringLiteral("disconnected"));

        clock.start();
        HandRun hand(scratch.path(), OpenVpnServer::openVpnProgram(), profile.ovpn);
        check(hand.waitConnected(), "OpenVPN by hand did not connect");
        const qint64 handConnected = clock.nsecsElapsed();
        clock.start();
        check(hand.stop(), "OpenVPN by hand did not stop");
        const qint64 handStopped = clock.nsecsElapsed();
        if (run >= 0 && failure.isEmpty()) {
            appConnect.add(double(connected) / 1e9);
            appDisconnect.add(double(disconnected) / 1e9);
            handConnect.add(double(handConnected) / 1e9);
            handDisconnect.add(double(handStopped) / 1e9);
        }
    }
    killProcessesNaming(scratch.path());
    if (!failure.isEmpty()) {
        Bench::print(Bench::missing(connectName, failure));
        Bench::print(Bench::missing(disconnectName, failure));
        return 1;
    }
    Bench::print(appConnect.row(&handConnect));
    Bench::print(handConnect.row());
    Bench::print(appDisconnect.row(&handDisconnect));
    Bench::print(handDisconnect.row());
    return 0;
}
