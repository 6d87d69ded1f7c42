#include "common/keychain_store.h"
#include "core/connector.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/end_connection.h"
#include "support/openvpn_server.h"
#include "support/processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace std::chrono_literals;

// The whole road of a connection through the holder, with the real engine and OpenVPN.
class TestConnectorRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectsCountsAndSwitchesProfiles();
    void signOutDuringTheStart_data();
    void signOutDuringTheStart();

private:
    QTemporaryDir scratch;
    StandInServer standIn;
    std::unique_ptr<OpenVpnServer> first;
    std::unique_ptr<OpenVpnServer> second;
};

void TestConnectorRoad::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("OpenVPN runs as root: run the tests as root");
    QVERIFY(scratch.isValid());
    first = std::make_unique<OpenVpnServer>();
    second = std::make_unique<OpenVpnServer>();
    QVERIFY2(first->start(), qPrintable(first->log()));
    QVERIFY2(second->start(), qPrintable(second->log()));
    qputenv("TMPDIR", scratch.path().toUtf8());

    QVERIFY(standIn.listen());
    Endpoints::overrideForTests(Endpoints::standIn(standIn.baseUrl()));
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
    awaitTask(PlatformServices::secureStore().remove(QStringLiteral("real_ip")));
    Connector::Timing timing; // the product's switch pause; quicker address checks
    timing.firstTunnelCheck = 200ms;
    timing.nextTunnelCheck = 200ms;
    Connector::overrideForTests({}, {}, timing);
    Connector::resetForTests();
}

void TestConnectorRoad::cleanupTestCase()
{
    endConnection(scratch.path());
}

void TestConnectorRoad::connectsCountsAndSwitchesProfiles()
{
    Connector *holder = Connector::instance();
    QList<std::pair<QString, qint64>> stages; // stage and when it was heard
    QElapsedTimer clock;
    clock.start();
    QList<Stats> samples;
    QObject listening; // the listeners go with this function, also when it fails early
    connect(holder, &Connector::stageChanged, &listening, [&](const QString &stage) {
        stages.append({stage, clock.elapsed()});
    });
    connect(holder, &Connector::statsChanged, &listening, [&] { samples << holder->stats(); });

    // Not connected: the echo's answer is the user's own address, kept in the keychain.
    standIn.setEchoAddress(QStringLiteral("198.51.100.1"));
    const Profile a{1,
                    QStringLiteral("A"),
                    {},
                    {},
                    first->clientProfile({QStringLiteral("explicit-exit-notify 1")}),
                    false,
                    {},
                    {}};
    const Profile b{2,
                    QStringLiteral("B"),
                    {},
                    {},
                    second->clientProfile({QStringLiteral("explicit-exit-notify 1")}),
                    false,
                    {},
                    {}};
    awaitTask(Connector::connect(a));
    QVERIFY(Connector::isActive(a));
    QTRY_COMPARE(holder->realIp(), QStringLiteral("198.51.100.1"));
    QCOMPARE(awaitTask(PlatformServices::secureStore().read(QStringLiteral("real_ip"))),
             QStringLiteral("198.51.100.1"));

    // Through the tunnel the world sees another address.
    standIn.setEchoAddress(QStringLiteral("203.0.113.9"));
    QTRY_COMPARE_WITH_TIMEOUT(holder->stage(), QStringLiteral("connected"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(holder->publicIp(), QStringLiteral("203.0.113.9"), 5000);
    QCOMPARE(holder->realIp(), QStringLiteral("198.51.100.1"));

    // A sample each second; rates follow the totals.
    samples.clear();
    QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 4, 8000);
    QCOMPARE(samples[0].down, 0.0); // the first report after the reset has no base
    for (int i = 1; i < samples.size(); ++i) {
        const double expected = double(samples[i].bytesIn - samples[i - 1].bytesIn) / 1024.0;
        QVERIFY2(
            qAbs(samples[i].down - expected) <= expected * 0.2 + 0.01,
            qPrintable(QStringLiteral("%1 KB/s for %2 KB").arg(samples[i].down).arg(expected)));
        QVERIFY(samples[i].bytesIn >= samples[i - 1].bytesIn);
    }
    QVERIFY(samples.last().bytesIn > 0 && samples.last().bytesOut > 0);
    QCOMPARE(holder->downHistory().size(), samples.size());
    QCOMPARE(holder->downHistory().last(), samples.last().down);
    QVERIFY(samples.last().time > QStringLiteral("00:00:01"));

    // Switching: A ends, a second passes, then B connects.
    stages.clear();
    standIn.setEchoAddress(QStringLiteral("198.51.100.1"));
    awaitTask(Connector::connect(b), 30s);
    QVERIFY(Connector::isActive(b));
    QVERIFY(!Connector::isActive(a));
    QTRY_COMPARE_WITH_TIMEOUT(holder->stage(), QStringLiteral("connected"), 20000);
    QStringList names;
    for (const auto &[stage, at] : stages)
        names << stage;
    QCOMPARE(names, (QStringList{"disconnecting", "disconnected", "connecting", "connected"}));
    QVERIFY2(stages[2].second - stages[1].second >= 1000,
             qPrintable(QStringLiteral("only %1 ms between the two connections")
                            .arg(stages[2].second - stages[1].second)));
    QCOMPARE(holder->stats().down, 0.0);

    Connector::disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(holder->stage(), QStringLiteral("disconnected"), 8000);
    QVERIFY(!Connector::isActive(b));
    QTRY_COMPARE(holder->publicIp(), QStringLiteral("198.51.100.1"));
}

void TestConnectorRoad::signOutDuringTheStart_data()
{
    QTest::addColumn<int>("after"); // ms after the power control was pressed

    QTest::newRow("at once") << 0;
    QTest::newRow("after 150 ms") << 150;
}

// A sign-out while the connection starts (it disconnects the holder): the card then reads
// disconnected, and stays so, since no OpenVPN of that start is left to connect later.
void TestConnectorRoad::signOutDuringTheStart()
{
    QFETCH(int, after);
    Connector *holder = Connector::instance();
    const Profile a{1, QStringLiteral("A"), {}, {}, first->clientProfile(), false, {}, {}};
    bool started = false;
    auto connecting = [&]() -> QCoro::Task<> {
        co_await Connector::connect(a);
        started = true;
    }();
    QTest::qWait(after);
    Connector::disconnect();
    QTRY_VERIFY_WITH_TIMEOUT(started, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(holder->stage(), QStringLiteral("disconnected"), 15000);
    QVERIFY(!Connector::isActive(a));
    QCOMPARE(runningProcessesNaming(scratch.path(), "openvpn"), QList<qint64>());
    QCOMPARE(QDir(scratch.path()).entryList({QStringLiteral("mirask*")}, QDir::Dirs),
             QStringList());
}

QTEST_GUILESS_MAIN(TestConnectorRoad)
#include "test_connector_road.moc"
