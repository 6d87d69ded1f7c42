/*
 * Tests the Connector singleton through its test hooks: a factory that makes ScriptedEngine
 * instances, a clock read from clockMs, a Timing, and optionally a sleep driven by a
 * ScriptedClock. init() resets the connector and installs these hooks before each test. The shared
 * Script records every engine call and holds connects or disconnects on Completion gates until the
 * test releases them. Address checks go to a StandInServer echo, or to a HeldEcho on loopback,
 * through Endpoints overrides, so tests can queue answers and count requests.
 */
#include "core/completion.h"
#include "core/connector.h"
#include "core/endpoints.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "core/stats.h"
#include "core/vpn_engine.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/memory_store.h"
#include "support/scripted_clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A wait of the holder that ends when the test moves `clock` past it.
QCoro::Task<> scriptedSleep(ScriptedClock *clock, std::chrono::milliseconds duration)
{
    Completion done;
    // `timer` is kept in this frame until the wait ends, and `done` stays alive for the callback
    // because the frame stays suspended until it completes.
    const ScreenClock::Handle timer = clock->once(duration, [&done] { done.complete(); });
    co_await done.wait(std::chrono::milliseconds(-1));
}

const QString echoAddress = QStringLiteral("198.51.100.23"); // what the stand-in echo answers
const QString ownAddress = QStringLiteral("192.0.2.44");
const QString tunnelAddress = QStringLiteral("203.0.113.77");
// These are the texts publicIp shows while a tunnel check is under way and after every try has
// missed.
const QString checking = QStringLiteral("Checking...");
const QString unknown = QStringLiteral("Unknown");
const QString none = QStringLiteral("<none>"); // a table's "no value"

// What the scripted engine does and what it was asked, shared by every engine a test makes.
struct Script
{
    // None lets connect succeed; AfterReport reports the disconnected stage and then throws;
    // Silent throws without reporting anything.
    enum class Failure { None, AfterReport, Silent };

    // Started in init(); each entry in `callAt` pairs with the entry in `calls` at the same index.
    QElapsedTimer clock;
    QStringList calls;
    QList<qint64> callAt; // milliseconds of `clock`
    bool holdConnect = false;
    bool holdDisconnect = false;
    Failure failure = Failure::None;
    // Each held connect or disconnect adds its own gate, in call order, and release() completes
    // the oldest one.
    QList<std::shared_ptr<Completion>> connectGates;
    QList<std::shared_ptr<Completion>> disconnectGates;

    void record(const QString &call)
    {
        calls << call;
        callAt << clock.elapsed();
    }

    // Needs at least one held call, because takeFirst() requires a non-empty list; the gate is
    // removed before it is completed, so the resumed call no longer finds it in the list.
    static void release(QList<std::shared_ptr<Completion>> &gates)
    {
        const std::shared_ptr<Completion> gate = gates.takeFirst();
        gate->complete();
    }
};

// An engine whose operations complete when the test says so.
class ScriptedEngine : public VpnEngine
{
public:
    ScriptedEngine(Script &driver, StageCallback stage, BytesCallback bytes, LogCallback log)
        : VpnEngine(std::move(stage), std::move(bytes), std::move(log)), script(driver)
    {
    }

    QCoro::Task<> prepare() override
    {
        script.record(QStringLiteral("prepare"));
        co_return;
    }

    QCoro::Task<> connect(QString configuration) override
    {
        Script &s = script;
        s.record(QStringLiteral("connect ") + configuration);
        if (s.holdConnect) {
            auto gate = std::make_shared<Completion>();
            s.connectGates << gate;
            // Suspends until the test calls Script::release on connectGates, so the connector
            // stays busy until then.
            co_await gate->wait(-1ms);
        }
        // The failure is checked after the gate, so a held connect fails only once it is released.
        if (s.failure != Script::Failure::None) {
            m_lastError = QStringLiteral("OpenVPN did not start");
            // The stage callback runs before the throw, so the connector sees the disconnected
            // stage first and then the failure; that report starts an extra own-address check,
            // which failedEngineStartClearsActive counts.
            if (s.failure == Script::Failure::AfterReport)
                onStage(QStringLiteral("disconnected"));
            throw EngineError(m_lastError.toStdString());
        }
    }

    QCoro::Task<> disconnect() override
    {
        Script &s = script;
        s.record(QStringLiteral("disconnect"));
        if (s.holdDisconnect) {
            auto gate = std::make_shared<Completion>();
            s.disconnectGates << gate;
            co_await gate->wait(-1ms);
        }
    }

    // These let tests report stages and traffic through the callbacks the connector handed to the
    // factory.
    void reportStage(const QString &stage) { onStage(stage); }
    void reportBytes(qint64 bytesIn, qint64 bytesOut, const std::optional<QString> &time)
    {
        onBytes(bytesIn, bytesOut, time);
    }

private:
    Script &script;
};

// Only the name and the configuration are set; the tests below judge activity by name.
Profile profile(const QString &name, const QString &ovpn = QString())
{
    Profile p;
    p.name = name;
    p.ovpn = ovpn;
    return p;
}

// An echo answer by a short name; anything else is an address answered with status 200.
StandInReply echoAnswer(const QString &kind)
{
    const QByteArray json = "application/json; charset=UTF-8";
    // Each short name gives a reply the connector must treat as a failed check: an error status, a
    // body that is not JSON, an ip that is not text, or JSON that is not an object.
    if (kind == QLatin1String("500"))
        return {500, json, R"({"ip":"203.0.113.90"})", {}};
    if (kind == QLatin1String("not JSON"))
        return {200, QByteArray("text/plain"), "ip=203.0.113.90", {}};
    if (kind == QLatin1String("ip a number"))
        return {200, json, R"({"ip":42})", {}};
    if (kind == QLatin1String("not an object"))
        return {200, json, R"(["203.0.113.90"])", {}};
    return StandInServer::echoReply(kind);
}

QList<StandInReply> echoAnswers(const QStringList &kinds)
{
    QList<StandInReply> replies;
    for (const QString &kind : kinds)
        replies << echoAnswer(kind);
    return replies;
}

// Collects the first argument of each emission, in order, showing which addresses were announced.
QStringList texts(const QSignalSpy &spy)
{
    QStringList values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).toString();
    return values;
}

// Names the address check a stage change should start: none, the tunnel-side check (publicIp shows
// the checking text), or the own-address check.
enum class Check { None, Tunnel, Own };

// An echo on loopback that answers only when told, so that a stage can change while a
// check waits for its answer.
class HeldEcho : public QObject
{
public:
    QTcpServer tcp;
    // Only the latest connection is kept; each test here sends one request to the held echo.
    QTcpSocket *client = nullptr;
    QByteArray request;
    bool closedByClient = false;

    bool listen()
    {
        QObject::connect(&tcp, &QTcpServer::newConnection, this, [this] {
            client = tcp.nextPendingConnection();
            // A request can arrive over several reads, so it is appended; tests wait for the blank
            // line that ends the headers.
            QObject::connect(client, &QTcpSocket::readyRead, this,
                             [this] { request += client->readAll(); });
            QObject::connect(client, &QTcpSocket::disconnected, this,
                             [this] { closedByClient = true; });
        });
        return tcp.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(tcp.serverPort()); }
    // Needs a connected client; the exact Content-Length and Connection: close tell the client
    // where the body ends, and the client then closes the socket, which sets closedByClient.
    void answer(const QByteArray &json)
    {
        client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: "
                      + QByteArray::number(json.size()) + "\r\n\r\n" + json);
    }
};

} // namespace

// Registered so that both enums can be table columns fetched with QFETCH.
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Script::Failure)

class TestConnector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rates_data();
    void rates();
    void missingTimeKeepsLastText();
    void historiesKeepLatestSixty();
    void everyReportPublishesNewObjects_data();
    void everyReportPublishesNewObjects();
    void resetPublishesZeroSample();

    void stages_data();
    void stages();

    void initRunsOnce();
    void connectWhileBusyIsIgnored_data();
    void connectWhileBusyIsIgnored();
    void switchingDisconnectsWaitsAndPauses();
    void sameProfileAgainOnlyClearsStats();
    void equalNamesAreActive();
    void failedEngineStartClearsActive_data();
    void failedEngineStartClearsActive();

    void ownAddressCheck_data();
    void ownAddressCheck();
    void tunnelCheck_data();
    void tunnelCheck();
    void tunnelCheckStopsWhenStageLeaves_data();
    void tunnelCheckStopsWhenStageLeaves();
    void tunnelAnswerAfterStageLeftIsIgnored();
    void ownCheckEndingAfterConnectedChangesNothing();
    void loadRealIp_data();
    void loadRealIp();

    void parseServer_data();
    void parseServer();
    void serverIpWithoutLookup_data();
    void serverIpWithoutLookup();
    void serverIpSharesOneResolution();
    void serverIpForgetsFailedResolution();

private:
    // With `scriptedWaits`, the holder's waits end only when the test moves `sleeps`.
    void applyTiming(const Connector::Timing &t, bool scriptedWaits = false);
    bool initAndSettle();
    bool learnOwnAddress(const QString &address);
    static Connector &c() { return *Connector::instance(); }

    StandInServer server;
    Script script;
    std::shared_ptr<MemoryStore> store;
    ScriptedEngine *engine = nullptr; // owned by Connector
    int factoryCalls = 0;
    // The connector reads this as its clock through the hook, so tests set it to place each byte
    // report in time.
    qint64 clockMs = 0;
    // Short waits and few tries, set once in initTestCase and installed again by every init().
    Connector::Timing timing;
    // Lives as long as the test object: a wait a failed test left suspended still finds it.
    ScriptedClock sleeps;
};

void TestConnector::initTestCase()
{
    QVERIFY(server.listen());
    server.setEchoAddress(echoAddress);
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    timing.switchPause = 100ms;
    timing.firstTunnelCheck = 50ms;
    timing.nextTunnelCheck = 50ms;
    timing.tunnelChecks = 3;
    timing.echoLimit = 1s;
    timing.resolveLimit = 2s;
}

void TestConnector::applyTiming(const Connector::Timing &t, bool scriptedWaits)
{
    Connector::Sleep sleep;
    if (scriptedWaits)
        sleep = [this](std::chrono::milliseconds duration) {
            return scriptedSleep(&sleeps, duration);
        };
    Connector::overrideForTests(
        [this](VpnEngine::StageCallback onStage, VpnEngine::BytesCallback onBytes,
               VpnEngine::LogCallback onLog) {
            // The count lets initRunsOnce show the engine is made once; `engine` is a raw pointer
            // that tests use to drive the callbacks, while the connector owns the object.
            ++factoryCalls;
            auto made = std::make_unique<ScriptedEngine>(script, std::move(onStage),
                                                         std::move(onBytes), std::move(onLog));
            engine = made.get();
            return made;
        },
        [this] { return clockMs; }, t, std::move(sleep));
}

void TestConnector::init()
{
    // First stop whatever an earlier test left running, then start clean.
    Connector::resetForTests();
    // Replaced by value so that every list, gate and flag from the previous test is gone; its
    // clock is restarted after the replacement.
    script = Script{};
    script.clock.start();
    engine = nullptr;
    factoryCalls = 0;
    clockMs = 0;
    // A fresh store for each test, so reads, writes and stored values all start from nothing.
    store = std::make_shared<MemoryStore>();
    PlatformServices::setSecureStore(store);
    // Installed after the reset, with real waits; tests that need scripted waits call applyTiming
    // again.
    applyTiming(timing);
    server.clearReplies();
    server.clearRequests();
}

void TestConnector::cleanup()
{
    Connector::resetForTests();
    // A test that stopped early may have a request on its way; let it land before the
    // next test counts requests.
    if (QTest::currentTestFailed())
        QTest::qWait(300);
}

// Makes the engine and waits for the own-address check that follows its preparation.
bool TestConnector::initAndSettle()
{
    // Checks for exactly one echo request, so that later request counts start from a known number.
    Connector::init();
    return QTest::qWaitFor([&] { return c().publicIp() == echoAddress; })
        && server.requests().size() == 1;
}

// Runs one own-address check (not connected) that answers `address`.
bool TestConnector::learnOwnAddress(const QString &address)
{
    // Queues one answer and runs the check directly; clearing requests afterwards lets the caller
    // count only its own requests.
    server.queueReplies(StandInServer::echo, {StandInServer::echoReply(address)});
    awaitTask(Connector::_refreshIp());
    server.clearRequests();
    return c().realIp() == address && c().publicIp() == address;
}

// ---- rates and histories ---------------------------------------------------------------

void TestConnector::rates_data()
{
    QTest::addColumn<QList<qint64>>("at"); // clock of each report, ms
    QTest::addColumn<QList<qint64>>("in");
    QTest::addColumn<QList<qint64>>("out");
    QTest::addColumn<QList<double>>("down");
    QTest::addColumn<QList<double>>("up");

    // The first report after a reset only sets the base, so both rates are zero whatever the
    // totals are.
    QTest::newRow("first report after reset")
        << QList<qint64>{5'000} << QList<qint64>{50'000} << QList<qint64>{70'000}
        << QList<double>{0} << QList<double>{0};
    // A gap of exactly 200 ms still gives zero; in the next row, 201 ms is enough, and 2048 bytes
    // is 2 KB over 0.201 s, about 9.95 KB/s.
    QTest::newRow("0.2 s later gives zero")
        << QList<qint64>{0, 200} << QList<qint64>{0, 2048} << QList<qint64>{0, 2048}
        << QList<double>{0, 0} << QList<double>{0, 0};
    QTest::newRow("0.2 s and 1 ms later gives rates")
        << QList<qint64>{0, 201} << QList<qint64>{0, 2048} << QList<qint64>{0, 1024}
        << QList<double>{0, 2 / 0.201} << QList<double>{0, 1 / 0.201};
    // Rates are in KB of 1024 bytes per second: 10240 bytes in one second gives 10.
    QTest::newRow("one second, KB of 1024 bytes")
        << QList<qint64>{0, 1000} << QList<qint64>{0, 10240} << QList<qint64>{0, 5120}
        << QList<double>{0, 10} << QList<double>{0, 5};
    // The 100 ms report gives zero but still becomes the base: the last step is 1024 bytes in and
    // 2048 out over 1000 ms, giving 1 and 2.
    QTest::newRow("a short report still becomes the base")
        << QList<qint64>{0, 100, 1100} << QList<qint64>{0, 102400, 103424}
        << QList<qint64>{0, 0, 2048} << QList<double>{0, 0, 1} << QList<double>{0, 0, 2};
    // A falling total gives zero for that direction only; the out total still rises by 10240 in
    // one second, giving 10.
    QTest::newRow("falling totals give zero")
        << QList<qint64>{0, 1000} << QList<qint64>{10240, 0} << QList<qint64>{10240, 20480}
        << QList<double>{0, 0} << QList<double>{0, 10};
}

void TestConnector::rates()
{
    QFETCH(QList<qint64>, at);
    QFETCH(QList<qint64>, in);
    QFETCH(QList<qint64>, out);
    QFETCH(QList<double>, down);
    QFETCH(QList<double>, up);

    // Each report gets its own time text, so the row also checks that the text is carried into the
    // stats.
    for (qsizetype i = 0; i < at.size(); ++i) {
        clockMs = at[i];
        Connector::_handleBytes(in[i], out[i], QStringLiteral("00:00:0%1").arg(i));
        const Stats stats = c().stats();
        QCOMPARE(stats.down, down[i]);
        QCOMPARE(stats.up, up[i]);
        QCOMPARE(stats.bytesIn, in[i]);
        QCOMPARE(stats.bytesOut, out[i]);
        QCOMPARE(stats.time, QStringLiteral("00:00:0%1").arg(i));
    }
    // Every report, including those with zero rates, adds one entry to each history.
    const QList<double> downHistory = c().downHistory();
    const QList<double> upHistory = c().upHistory();
    QCOMPARE(downHistory.size(), down.size());
    QCOMPARE(upHistory.size(), up.size());
    for (qsizetype i = 0; i < down.size(); ++i) {
        QCOMPARE(downHistory[i], down[i]);
        QCOMPARE(upHistory[i], up[i]);
    }
}

void TestConnector::missingTimeKeepsLastText()
{
    Connector::_handleBytes(1, 1, QStringLiteral("00:00:01"));
    clockMs += 1000;
    Connector::_handleBytes(2, 2, std::nullopt);
    QCOMPARE(c().stats().time, QStringLiteral("00:00:01"));
    clockMs += 1000;
    Connector::_handleBytes(3, 3, QStringLiteral("00:00:03"));
    QCOMPARE(c().stats().time, QStringLiteral("00:00:03"));

    // A reset shows the zero sample but keeps the last text for the next report.
    Connector::_resetStats();
    QCOMPARE(c().stats().time, QStringLiteral("00:00:00"));
    clockMs += 1000;
    Connector::_handleBytes(4, 4, std::nullopt);
    QCOMPARE(c().stats().time, QStringLiteral("00:00:03"));
}

void TestConnector::historiesKeepLatestSixty()
{
    // Report k comes one second after report k-1 and moves k KB in and 2k KB out.
    qint64 in = 0;
    // These are 61 reports, from k = 0 to 60; at k = 59, the zero from the first report is still
    // the oldest of exactly 60 entries.
    for (int k = 0; k <= 60; ++k) {
        clockMs = k * 1000;
        in += k * 1024;
        Connector::_handleBytes(in, 2 * in, std::nullopt);
        if (k == 59) {
            QCOMPARE(c().downHistory().size(), 60);
            QCOMPARE(c().downHistory().first(), 0.0);
        }
    }
    QList<double> down;
    QList<double> up;
    // After report 60 the zero has been dropped; entry k is k KB/s down (k*1024 bytes in one
    // second) and 2k up.
    for (int k = 1; k <= 60; ++k) {
        down << k;
        up << 2 * k;
    }
    QCOMPARE(c().downHistory(), down);
    QCOMPARE(c().upHistory(), up);
}

void TestConnector::everyReportPublishesNewObjects_data()
{
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<qint64>("in");

    // The same values again must still be heard: samples and lists compare by identity.
    QTest::newRow("equal values") << qint64(100) << qint64(1024);
    QTest::newRow("new values") << qint64(1000) << qint64(4096);
}

void TestConnector::everyReportPublishesNewObjects()
{
    QFETCH(qint64, gapMs);
    QFETCH(qint64, in);

    Connector::_handleBytes(1024, 1024, QStringLiteral("00:00:01"));
    const std::shared_ptr<const Stats> oldStats = c().statsSample();
    const Connector::History oldDown = c().downHistorySample();
    const Connector::History oldUp = c().upHistorySample();
    // Copies of the old contents show that the next report builds new lists instead of changing
    // the ones already handed out.
    const QList<double> oldDownValues = *oldDown;
    const QList<double> oldUpValues = *oldUp;
    QSignalSpy statsSpy(&c(), &Connector::statsChanged);
    QSignalSpy downSpy(&c(), &Connector::downHistoryChanged);
    QSignalSpy upSpy(&c(), &Connector::upHistoryChanged);

    clockMs += gapMs;
    Connector::_handleBytes(in, 1024, QStringLiteral("00:00:01"));

    // Pointers are compared, so new objects must be published even when every value is equal.
    QVERIFY(c().statsSample() != oldStats);
    QVERIFY(c().downHistorySample() != oldDown);
    QVERIFY(c().upHistorySample() != oldUp);
    QCOMPARE(statsSpy.size(), 1);
    QCOMPARE(downSpy.size(), 1);
    QCOMPARE(upSpy.size(), 1);
    QCOMPARE(c().downHistory().size(), 2);
    QCOMPARE(*oldDown, oldDownValues);
    QCOMPARE(*oldUp, oldUpValues);
}

void TestConnector::resetPublishesZeroSample()
{
    clockMs = 0;
    Connector::_handleBytes(1024, 1024, QStringLiteral("00:00:01"));
    clockMs = 1000;
    Connector::_handleBytes(4096, 2048, QStringLiteral("00:00:02"));
    const Connector::History oldDown = c().downHistorySample();
    const QList<double> oldDownValues = *oldDown;
    QSignalSpy statsSpy(&c(), &Connector::statsChanged);
    QSignalSpy downSpy(&c(), &Connector::downHistoryChanged);
    QSignalSpy upSpy(&c(), &Connector::upHistoryChanged);

    Connector::_resetStats();
    // The reset publishes the shared zero object itself, so comparing pointers tests identity.
    QVERIFY(c().statsSample() == Stats::zero());
    QCOMPARE(c().stats().time, QStringLiteral("00:00:00"));
    QCOMPARE(c().stats().bytesIn, 0);
    QVERIFY(c().downHistory().isEmpty());
    QVERIFY(c().upHistory().isEmpty());
    QVERIFY(c().downHistorySample() != oldDown);
    QCOMPARE(*oldDown, oldDownValues);
    QCOMPARE(statsSpy.size(), 1);
    QCOMPARE(downSpy.size(), 1);
    QCOMPARE(upSpy.size(), 1);

    // Already the zero sample: its listeners hear nothing; the lists are new ones again.
    const Connector::History emptyDown = c().downHistorySample();
    Connector::_resetStats();
    QCOMPARE(statsSpy.size(), 1);
    QVERIFY(c().downHistorySample() != emptyDown);
    QCOMPARE(downSpy.size(), 2);
    QCOMPARE(upSpy.size(), 2);

    // The next report is the first after a reset.
    clockMs = 5000;
    Connector::_handleBytes(90'000, 90'000, std::nullopt);
    QCOMPARE(c().stats().down, 0.0);
    QCOMPARE(c().stats().up, 0.0);
}

// ---- stages ----------------------------------------------------------------------------

void TestConnector::stages_data()
{
    // Each row sets `previous` first and then reports `stage`; stageHeard counts stageChanged
    // signals, so a repeated stage counts 0.
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("stageHeard");
    QTest::addColumn<bool>("statsReset");
    QTest::addColumn<bool>("activeCleared");
    QTest::addColumn<Check>("check");

    QTest::newRow("connected after connecting")
        << "connecting"
        << "connected" << 1 << true << false << Check::Tunnel;
    QTest::newRow("connected again") << "connected"
                                     << "connected" << 0 << false << false << Check::None;
    // Disconnected resets the stats, clears the active profile and starts an own-address check,
    // even when the stage was already disconnected and no signal is heard.
    QTest::newRow("disconnected after connected")
        << "connected"
        << "disconnected" << 1 << true << true << Check::Own;
    QTest::newRow("disconnected while disconnected")
        << "disconnected"
        << "disconnected" << 0 << true << true << Check::Own;
    QTest::newRow("connecting") << "disconnected"
                                << "connecting" << 1 << false << false << Check::None;
    QTest::newRow("disconnecting") << "connected"
                                   << "disconnecting" << 1 << false << false << Check::None;
}

void TestConnector::stages()
{
    QFETCH(QString, previous);
    QFETCH(QString, stage);
    QFETCH(int, stageHeard);
    QFETCH(bool, statsReset);
    QFETCH(bool, activeCleared);
    QFETCH(Check, check);

    // `previous` is reported only when it differs, so the current stage is never reported a second
    // time before the test.
    if (previous != c().stage())
        Connector::_handleStage(previous);
    QCOMPARE(c().stage(), previous);
    // A made-up active profile and one byte report give the stage something to clear or keep.
    c()._active = QStringLiteral("Frankfurt");
    Connector::_handleBytes(1024, 1024, QStringLiteral("00:00:01"));
    const std::shared_ptr<const Stats> before = c().statsSample();
    // The count of address checks started before the stage; the comparison below expects one more
    // only for a row that starts a check.
    const int round = c()._ipRound;
    const QString publicIp = c().publicIp();
    QSignalSpy stageSpy(&c(), &Connector::stageChanged);

    Connector::_handleStage(stage);

    QCOMPARE(c().stage(), stage);
    QCOMPARE(stageSpy.size(), stageHeard);
    if (statsReset) {
        QVERIFY(c().statsSample() == Stats::zero());
        QVERIFY(c().downHistory().isEmpty());
    } else {
        QVERIFY(c().statsSample() == before);
        QCOMPARE(c().downHistory().size(), 1);
    }
    QCOMPARE(c()._active.has_value(), !activeCleared);
    QCOMPARE(c()._ipRound, round + (check == Check::None ? 0 : 1));
    switch (check) {
    case Check::None: QCOMPARE(c().publicIp(), publicIp); break;
    case Check::Tunnel: QCOMPARE(c().publicIp(), checking); break;
    case Check::Own:
        QTRY_COMPARE(c().publicIp(), echoAddress);
        QCOMPARE(server.requests().size(), 1);
        break;
    }
}

// ---- connect ---------------------------------------------------------------------------

void TestConnector::initRunsOnce()
{
    Connector::disconnect(); // before init: no engine to ask
    QCOMPARE(factoryCalls, 0);
    QVERIFY(script.calls.isEmpty());

    // connect before init still works: the engine is made and prepared first, and the two init()
    // calls after it make nothing new.
    awaitTask(Connector::connect(profile("Frankfurt", "ovpn-f")));
    Connector::init();
    Connector::init();
    QCOMPARE(factoryCalls, 1);
    QCOMPARE(script.calls, (QStringList{"prepare", "connect ovpn-f"}));

    // The disconnect is not waited for.
    script.holdDisconnect = true;
    Connector::disconnect();
    QCOMPARE(script.calls.last(), QStringLiteral("disconnect"));
    QCOMPARE(script.disconnectGates.size(), 1);
    QVERIFY(!script.disconnectGates.first()->isDone());
    // Releasing the gate lets the suspended disconnect finish.
    Script::release(script.disconnectGates);

    // The preparation is followed by one own-address check.
    QTRY_COMPARE(c().publicIp(), echoAddress);
    QCOMPARE(server.requests().size(), 1);
}

void TestConnector::connectWhileBusyIsIgnored_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("same profile") << "Frankfurt";
    QTest::newRow("another profile") << "Paris";
}

void TestConnector::connectWhileBusyIsIgnored()
{
    QFETCH(QString, second);
    QVERIFY(initAndSettle());
    script.holdConnect = true;
    QCoro::Task<> first = Connector::connect(profile("Frankfurt", "ovpn-f"));
    // The held gate keeps the first connect suspended while _busy is set.
    QVERIFY(!first.isReady());
    QVERIFY(c()._busy);
    // These bytes are reported while the connector is busy; the ignored connect must leave this
    // sample as it is.
    engine->reportBytes(2048, 2048, QStringLiteral("00:00:01"));
    const std::shared_ptr<const Stats> stats = c().statsSample();

    QCoro::Task<> ignored = Connector::connect(profile(second, "ovpn-2"));
    // The ignored call ends at once and makes no engine call; for the same profile, it does not
    // clear the stats either.
    QVERIFY(ignored.isReady());
    QCOMPARE(script.calls, (QStringList{"prepare", "connect ovpn-f"}));
    QVERIFY(Connector::isActive(profile("Frankfurt")));
    QVERIFY(c().statsSample() == stats);

    Script::release(script.connectGates);
    awaitTask(std::move(first));
    QVERIFY(!c()._busy);
    // Nothing was queued, so releasing the first connect adds no second connect call.
    QCOMPARE(script.calls, (QStringList{"prepare", "connect ovpn-f"}));
}

void TestConnector::switchingDisconnectsWaitsAndPauses()
{
    QVERIFY(initAndSettle());
    // Scripted waits from here on, so the switch pause ends only when the test advances `sleeps`.
    applyTiming(timing, true);
    awaitTask(Connector::connect(profile("Frankfurt", "ovpn-f")));
    script.holdDisconnect = true;

    QCoro::Task<> switching = Connector::connect(profile("Paris", "ovpn-p"));
    // Switching first disconnects the running profile, which stays active until the new connect.
    QCOMPARE(script.calls, (QStringList{"prepare", "connect ovpn-f", "disconnect"}));
    QVERIFY(Connector::isActive(profile("Frankfurt")));

    // Well past the pause: Paris must still wait for the disconnect to end.
    sleeps.advance(10 * timing.switchPause);
    QTest::qWait(20); // a connect that went ahead would be asked by now
    QCOMPARE(script.calls.size(), 3);

    Script::release(script.disconnectGates);
    // The pause runs from the end of the disconnect, to the millisecond.
    QTRY_COMPARE(sleeps.pending(ScriptedClock::Kind::Once), 1);
    // switchPause is 100 ms, so at 99 ms Paris has still not been asked to connect; the last 1 ms
    // lets it go ahead.
    sleeps.advance(timing.switchPause - 1ms);
    QTest::qWait(20);
    QCOMPARE(script.calls.size(), 3);
    sleeps.advance(1ms);
    awaitTask(std::move(switching));

    QCOMPARE(script.calls,
             (QStringList{"prepare", "connect ovpn-f", "disconnect", "connect ovpn-p"}));
    QVERIFY(Connector::isActive(profile("Paris")));
    QVERIFY(!Connector::isActive(profile("Frankfurt")));
    QVERIFY(!c()._busy);
}

void TestConnector::sameProfileAgainOnlyClearsStats()
{
    QVERIFY(initAndSettle());
    awaitTask(Connector::connect(profile("Frankfurt", "ovpn-f")));
    engine->reportBytes(1024, 1024, QStringLiteral("00:00:01"));
    clockMs += 1000;
    engine->reportBytes(4096, 4096, QStringLiteral("00:00:02"));
    QCOMPARE(c().downHistory().size(), 2);

    awaitTask(Connector::connect(profile("Frankfurt", "ovpn-f")));

    // The engine ignores a start while it runs; the holder asks anyway.
    QCOMPARE(script.calls, (QStringList{"prepare", "connect ovpn-f", "connect ovpn-f"}));
    QVERIFY(c().statsSample() == Stats::zero());
    QVERIFY(c().downHistory().isEmpty());
    QVERIFY(c().upHistory().isEmpty());
    QVERIFY(Connector::isActive(profile("Frankfurt")));
}

void TestConnector::equalNamesAreActive()
{
    QVERIFY(!Connector::isActive(profile("Frankfurt")));
    Profile one = profile("Frankfurt", "ovpn-1");
    one.id = 1;
    Profile two = profile("Frankfurt", "ovpn-2");
    two.id = 2;

    awaitTask(Connector::connect(one));

    QVERIFY(Connector::isActive(one));
    // Activity is judged by name: two profiles with different ids and configurations but the same
    // name are both active.
    QVERIFY(Connector::isActive(two));
    QVERIFY(!Connector::isActive(profile("Paris", "ovpn-1")));
    QTRY_COMPARE(server.requests().size(), 1); // the check after init
}

void TestConnector::failedEngineStartClearsActive_data()
{
    QTest::addColumn<Script::Failure>("failure");
    QTest::addColumn<int>("checks");

    QTest::newRow("after a disconnected report") << Script::Failure::AfterReport << 2;
    QTest::newRow("without a report") << Script::Failure::Silent << 1;
}

void TestConnector::failedEngineStartClearsActive()
{
    QFETCH(Script::Failure, failure);
    QFETCH(int, checks);
    QVERIFY(initAndSettle());
    script.failure = failure;

    // A failed engine start must not escape connect(); any exception that does fails the row with
    // its message.
    try {
        awaitTask(Connector::connect(profile("Frankfurt", "ovpn-f")));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }

    QVERIFY(!Connector::isActive(profile("Frankfurt")));
    QVERIFY(!c()._busy);
    // init makes one check, and AfterReport's disconnected report starts a second, so that row
    // expects 2.
    QTRY_COMPARE(server.requests().size(), checks);

    // Nothing is left over: the next connect runs.
    script.failure = Script::Failure::None;
    awaitTask(Connector::connect(profile("Paris", "ovpn-p")));
    QCOMPARE(script.calls.last(), QStringLiteral("connect ovpn-p"));
    QVERIFY(Connector::isActive(profile("Paris")));
}

// ---- public addresses ------------------------------------------------------------------

void TestConnector::ownAddressCheck_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("address"); // realIp and publicIp afterwards, and stored

    QTest::newRow("address") << tunnelAddress << tunnelAddress;
    // A failed answer of any kind keeps the address that init read from the store.
    QTest::newRow("status 500") << "500" << ownAddress;
    QTest::newRow("not JSON") << "not JSON" << ownAddress;
    QTest::newRow("ip not a text") << "ip a number" << ownAddress;
    QTest::newRow("not an object") << "not an object" << ownAddress;
}

void TestConnector::ownAddressCheck()
{
    QFETCH(QString, answer);
    QFETCH(QString, address);
    store->values.insert(QStringLiteral("real_ip"), ownAddress);
    server.queueReplies(StandInServer::echo, {echoAnswer(answer)});

    Connector::init();

    QTRY_COMPARE(c().publicIp(), address);
    QCOMPARE(c().realIp(), address);
    QCOMPARE(store->values.value(QStringLiteral("real_ip")), address);
    QCOMPARE(server.requests().size(), 1);
    const StandInRequest &request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/echo"));
    QCOMPARE(request.query, QStringLiteral("format=json"));
}

void TestConnector::tunnelCheck_data()
{
    QTest::addColumn<QString>("realIp");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("publicIp");

    // With three tries, a failed answer or one equal to the own address is a miss, and the first
    // different address is taken.
    QTest::newRow("first answer differs")
        << ownAddress << QStringList{tunnelAddress} << tunnelAddress;
    QTest::newRow("own address is a miss")
        << ownAddress << QStringList{ownAddress, tunnelAddress} << tunnelAddress;
    QTest::newRow("failures use up tries")
        << ownAddress << QStringList{"500", "not JSON", tunnelAddress} << tunnelAddress;
    // Three misses use up every try and leave publicIp showing the unknown text.
    QTest::newRow("every try missed")
        << ownAddress << QStringList{ownAddress, "500", ownAddress} << unknown;
    // With the own address given as "...", the first answer is taken even though it equals
    // ownAddress.
    QTest::newRow("own address unknown: first answer taken")
        << "..." << QStringList{ownAddress} << ownAddress;
}

void TestConnector::tunnelCheck()
{
    QFETCH(QString, realIp);
    QFETCH(QStringList, answers);
    QFETCH(QString, publicIp);
    // The row's own address is learned only when the connector does not already hold it.
    if (realIp != c().realIp())
        QVERIFY(learnOwnAddress(realIp));
    server.queueReplies(StandInServer::echo, echoAnswers(answers));
    QSignalSpy publicSpy(&c(), &Connector::publicIpChanged);

    Connector::_handleStage(QStringLiteral("connected"));
    // The connected stage shows the checking text at once, before any answer arrives.
    QCOMPARE(c().publicIp(), checking);

    QTRY_COMPARE(c().publicIp(), publicIp);
    // Exactly two announcements, the checking text and then the result; misses announce nothing.
    QCOMPARE(texts(publicSpy), (QStringList{checking, publicIp}));
    // One request per try used, because a try that finds the address ends the check.
    QCOMPARE(server.requests().size(), answers.size());
    QCOMPARE(c().realIp(), realIp);
    for (const StandInRequest &request : server.requests())
        QCOMPARE(request.query, QStringLiteral("format=json"));
}

void TestConnector::tunnelCheckStopsWhenStageLeaves_data()
{
    QTest::addColumn<int>("triesFirst");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("publicIp");
    QTest::addColumn<int>("requests");

    QTest::newRow("before the first try") << 0 << "disconnecting" << checking << 0;
    QTest::newRow("after a miss") << 1 << "disconnecting" << checking << 1;
    // The report starts an own-address check, which takes the next answer.
    QTest::newRow("disconnected after a miss") << 1 << "disconnected" << tunnelAddress << 2;
}

void TestConnector::tunnelCheckStopsWhenStageLeaves()
{
    QFETCH(int, triesFirst);
    QFETCH(QString, stage);
    QFETCH(QString, publicIp);
    QFETCH(int, requests);
    QVERIFY(learnOwnAddress(ownAddress));
    // The waits between tries end only when the test says so.
    applyTiming(timing, true);
    server.queueReplies(StandInServer::echo,
                        echoAnswers({ownAddress, tunnelAddress, tunnelAddress, tunnelAddress}));

    Connector::_handleStage(QStringLiteral("connected"));
    if (triesFirst > 0) {
        // Ending the first wait sends the first try; its answer is the own address, a miss, after
        // which the check waits again.
        sleeps.advance(timing.firstTunnelCheck);
        QTRY_COMPARE(server.requests().size(), triesFirst);
        QTRY_COMPARE(sleeps.pending(ScriptedClock::Kind::Once), 1); // the wait before the next try
    }
    // Leaving the connected stage must stop the check, whether it is before its first try or
    // between two tries.
    Connector::_handleStage(stage);

    // Past every try the check could still make: none is made.
    sleeps.advance(timing.tunnelChecks * (timing.firstTunnelCheck + timing.nextTunnelCheck));
    QTest::qWait(50); // an echo request that went out would have arrived by now
    QCOMPARE(c().publicIp(), publicIp);
    QCOMPARE(server.requests().size(), requests);
    // No wait is left pending, so the check has ended rather than sleeping on.
    QCOMPARE(sleeps.pending(ScriptedClock::Kind::Once), 0);
}

void TestConnector::tunnelAnswerAfterStageLeftIsIgnored()
{
    QVERIFY(learnOwnAddress(ownAddress));
    HeldEcho held;
    QVERIFY(held.listen());
    // Requests go to the held echo; the guard points the endpoints back at the shared server even
    // if a check below fails.
    Endpoints::overrideForTests(Endpoints::standIn(held.baseUrl()));
    const auto restore =
        qScopeGuard([this] { Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl())); });

    Connector::_handleStage(QStringLiteral("connected"));
    // The blank line ends the request headers, so the whole GET has arrived.
    QTRY_VERIFY(held.request.contains("\r\n\r\n"));
    QVERIFY(held.request.startsWith("GET /echo?format=json "));
    // The stage leaves connected before the answer comes, so that answer belongs to a check whose
    // stage has passed, and publicIp keeps the checking text.
    Connector::_handleStage(QStringLiteral("disconnecting"));
    held.answer(R"({"ip":"203.0.113.77"})");

    // The client closes once it has the answer; then give the check time to act on it.
    QTRY_VERIFY(held.closedByClient);
    QTest::qWait(100);
    QCOMPARE(c().publicIp(), checking);
}

void TestConnector::ownCheckEndingAfterConnectedChangesNothing()
{
    QVERIFY(learnOwnAddress(ownAddress));
    const QString late = QStringLiteral("203.0.113.5");
    server.queueReplies(StandInServer::echo, echoAnswers({late, tunnelAddress}));
    QSignalSpy realSpy(&c(), &Connector::realIpChanged);
    QSignalSpy publicSpy(&c(), &Connector::publicIpChanged);
    const int writes = store->writes;

    // The own-address check starts first and then connected starts a tunnel check, so the own
    // check takes `late` while the stage is connected, and the tunnel check takes the next answer.
    QCoro::Task<> own = Connector::_refreshIp();
    Connector::_handleStage(QStringLiteral("connected"));
    awaitTask(std::move(own));

    // The late answer is dropped: realIp, the store and realIpChanged are all untouched.
    QCOMPARE(c().realIp(), ownAddress);
    QCOMPARE(store->writes, writes);
    // The tunnel-side check goes on and takes the next answer.
    QTRY_COMPARE(c().publicIp(), tunnelAddress);
    QCOMPARE(texts(publicSpy), (QStringList{checking, tunnelAddress}));
    QCOMPARE(realSpy.size(), 0);
}

void TestConnector::loadRealIp_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QStringList>("realIps"); // every realIp heard, in order

    // A stored address is announced first, then the first check's answer; an empty, missing or
    // unreadable value is not announced.
    QTest::newRow("stored address") << ownAddress << false << QStringList{ownAddress, echoAddress};
    QTest::newRow("empty text") << "" << false << QStringList{echoAddress};
    QTest::newRow("nothing stored") << none << false << QStringList{echoAddress};
    QTest::newRow("failing store") << none << true << QStringList{echoAddress};
}

void TestConnector::loadRealIp()
{
    QFETCH(QString, stored);
    QFETCH(bool, broken);
    QFETCH(QStringList, realIps);
    if (stored != none)
        store->values.insert(QStringLiteral("real_ip"), stored);
    store->broken = broken;
    QSignalSpy realSpy(&c(), &Connector::realIpChanged);

    Connector::init();

    // The first check's answer follows whatever was read.
    QTRY_COMPARE(c().publicIp(), echoAddress);
    QCOMPARE(texts(realSpy), realIps);
    // One read at init and one write of the check's answer, which are counted even when the store
    // is broken.
    QCOMPARE(store->reads, 1);
    QCOMPARE(store->writes, 1);
    // A broken store keeps no value, so the stored value is checked only with a working store.
    if (!broken)
        QCOMPARE(store->values.value(QStringLiteral("real_ip")), echoAddress);
}

// ---- servers ---------------------------------------------------------------------------

void TestConnector::parseServer_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("host");

    // "-" is what both functions give when no line qualifies.
    QTest::newRow("no remote line") << "client\ndev tun\nproto udp\n"
                                    << "-"
                                    << "-";
    QTest::newRow("host alone") << "client\nremote vpn.example.net\n"
                                << "vpn.example.net"
                                << "vpn.example.net";
    // The third word, the protocol, is left out; the host and port are joined with a colon.
    QTest::newRow("host, port, protocol") << "remote vpn.example.net 1194 udp"
                                          << "vpn.example.net:1194"
                                          << "vpn.example.net";
    QTest::newRow("leading white space, runs of it, CR")
        << "dev tun\n \t remote  10.0.0.1 \t 443\r\n"
        << "10.0.0.1:443"
        << "10.0.0.1";
    // Only a space after `remote` ends the keyword: a tab or `remote-random` does not qualify,
    // though tabs between later words are fine.
    QTest::newRow("tab after the keyword") << "remote\tvpn.example.net 1194"
                                           << "-"
                                           << "-";
    QTest::newRow("first qualifying line wins")
        << "remote-random\nremote\tx.example 1\nremote a.example 1194\nremote b.example 443"
        << "a.example:1194"
        << "a.example";
    // A host:port word is split to give the host, and the remote keeps the word whole.
    QTest::newRow("host:port in one word") << "remote vpn.example.net:1194"
                                           << "vpn.example.net:1194"
                                           << "vpn.example.net";
    // A word with more than one colon, or one that starts with a colon, is not split, so the host
    // is the whole remote text.
    QTest::newRow("IPv6 with port kept whole") << "remote [::1]:443"
                                               << "[::1]:443"
                                               << "[::1]:443";
    QTest::newRow("IPv6 and port words kept whole") << "remote 2001:db8::1 1194"
                                                    << "2001:db8::1:1194"
                                                    << "2001:db8::1:1194";
    QTest::newRow("leading colon kept whole") << "remote :1194"
                                              << ":1194"
                                              << ":1194";
}

void TestConnector::parseServer()
{
    QFETCH(QString, configuration);
    QFETCH(QString, remote);
    QFETCH(QString, host);
    QCOMPARE(Connector::parseServer(configuration), remote);
    QCOMPARE(Connector::serverHost(configuration), host);
}

void TestConnector::serverIpWithoutLookup_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("address");

    QTest::newRow("no server line") << "dev tun"
                                    << "-";
    QTest::newRow("IPv4 literal") << "remote 192.0.2.10 1194 udp"
                                  << "192.0.2.10";
    QTest::newRow("IPv6 literal") << "remote 2001:db8::10"
                                  << "2001:db8::10";
}

void TestConnector::serverIpWithoutLookup()
{
    QFETCH(QString, configuration);
    QFETCH(QString, address);

    QCoro::Task<QString> pending = Connector::serverIp(configuration);
    // A name look-up always answers later; these answer at once.
    QVERIFY(pending.isReady());
    QCOMPARE(awaitTask(std::move(pending)), address);
    // Literal results are cached under the address itself, and "-" is cached under itself when
    // there is no server line.
    QCOMPARE(c()._serverIps.count(address), 1u);
}

void TestConnector::serverIpSharesOneResolution()
{
    const QString host = QStringLiteral("localhost");
    QCoro::Task<QString> first = Connector::serverIp(QStringLiteral("remote localhost 1194 udp"));
    // The first call records an entry for the host before resolving; the second call, with another
    // port, finds that same entry instead of starting another resolution.
    QCOMPARE(c()._serverIps.size(), 1u);
    const auto entry = c()._serverIps.at(host);
    QCoro::Task<QString> second = Connector::serverIp(QStringLiteral("remote localhost 443"));
    QCOMPARE(c()._serverIps.size(), 1u);
    QVERIFY(c()._serverIps.at(host) == entry);

    const QString a = awaitTask(std::move(first));
    const QString b = awaitTask(std::move(second));
    QCOMPARE(a, b);
    // localhost must resolve to a loopback address; if it does not, the address text is printed.
    QVERIFY2(QHostAddress(a).isLoopback(), qPrintable(a));
    // A resolved host is kept.
    QVERIFY(c()._serverIps.at(host) == entry);
}

void TestConnector::serverIpForgetsFailedResolution()
{
    // A malformed name under ".invalid": refused without any query leaving this machine.
    const QString host = QStringLiteral("no..such.invalid");
    const QString configuration = QStringLiteral("remote no..such.invalid 1194");

    // A failed resolution gives back the host name itself and removes its entry, so the next call
    // starts afresh.
    QCOMPARE(awaitTask(Connector::serverIp(configuration)), host);
    QCOMPARE(c()._serverIps.count(host), 0u);

    QCoro::Task<QString> again = Connector::serverIp(configuration);
    QCOMPARE(c()._serverIps.count(host), 1u); // a new resolution is under way
    QCOMPARE(awaitTask(std::move(again)), host);
    QCOMPARE(c()._serverIps.count(host), 0u);
}

QTEST_GUILESS_MAIN(TestConnector)

#include "test_connector.moc"
