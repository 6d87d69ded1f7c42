#include "core/connector.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/end_connection.h"
#include "support/memory_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// A real tunnel through the holder and the real engine: OpenVPN with a tun device, in the
// network namespaces that tests/support/tunnel_netns.sh makes and runs this test in. The
// echo behind the server sees another address once the tunnel is up.
class TestTunnelRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void echoSeesTheTunnel();

private:
    QTemporaryDir scratch;
    StandInServer standIn;
    QString profileText;
    QString direct;
    QString tunnelNet;
};

void TestTunnelRoad::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("MIRASK_TUNNEL_PROFILE"))
        QSKIP("runs inside tests/support/tunnel_netns.sh, which makes the namespaces");
    QFile profile(qEnvironmentVariable("MIRASK_TUNNEL_PROFILE"));
    QVERIFY(profile.open(QIODevice::ReadOnly));
    profileText = QString::fromUtf8(profile.readAll());
    direct = qEnvironmentVariable("MIRASK_TUNNEL_DIRECT");
    tunnelNet = qEnvironmentVariable("MIRASK_TUNNEL_NET");
    QVERIFY(!direct.isEmpty() && !tunnelNet.isEmpty());

    QVERIFY(scratch.isValid());
    qputenv("TMPDIR", scratch.path().toUtf8());
    // Everything else the holder asks stays on loopback; the echo is the one behind the server.
    QVERIFY(standIn.listen());
    Endpoints endpoints = Endpoints::standIn(standIn.baseUrl());
    endpoints.addressEcho = qEnvironmentVariable("MIRASK_TUNNEL_ECHO") + QStringLiteral("/echo");
    Endpoints::overrideForTests(endpoints);
    PlatformServices::setSecureStore(std::make_shared<MemoryStore>());
    Connector::Timing timing;
    timing.firstTunnelCheck = 200ms;
    timing.nextTunnelCheck = 200ms;
    Connector::overrideForTests({}, {}, timing);
    Connector::resetForTests();
}

void TestTunnelRoad::cleanupTestCase()
{
    if (profileText.isEmpty())
        return;
    endConnection(scratch.path());
}

void TestTunnelRoad::echoSeesTheTunnel()
{
    Connector *holder = Connector::instance();
    const Profile node{1, QStringLiteral("Tunnel"), {}, {}, profileText, false, {}, {}};

    // Before the tunnel: the echo sees the client's own address, which is kept.
    awaitTask(Connector::connect(node), 30s);
    QTRY_COMPARE(holder->realIp(), direct);

    QTRY_COMPARE_WITH_TIMEOUT(holder->stage(), QStringLiteral("connected"), 30000);
    QVERIFY2(QFile::exists(QStringLiteral("/sys/class/net/tun0")),
             "no tun device in the client namespace");
    QTRY_VERIFY_WITH_TIMEOUT(holder->publicIp().startsWith(tunnelNet), 10000);
    QCOMPARE(holder->realIp(), direct);

    Connector::disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(holder->stage(), QStringLiteral("disconnected"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/sys/class/net/tun0")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(holder->publicIp(), direct, 10000);
}

QTEST_GUILESS_MAIN(TestTunnelRoad)
#include "test_tunnel_road.moc"
