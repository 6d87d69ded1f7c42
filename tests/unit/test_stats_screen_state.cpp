#include "core/connector.h"
#include "core/endpoints.h"
#include "screens/connection/stats_screen_state.h"
#include "standin/standin_server.h"
#include "support/scripted_engine.h"

#include <QHostAddress>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>
#include <map>

namespace {

// Once init has seen Connector report this address, the startup lookup is known to be finished
// before a test begins.
const QString echoAddress = QStringLiteral("198.51.100.23");
// These match the status colours expected in the look rows.
const QColor cyan(0x00, 0xF0, 0xFF);
const QColor purple(0xA8, 0x55, 0xF7);
const QColor green(0x00, 0xFF, 0x9C);

Profile profile(const QString &name, const QString &ovpn)
{
    Profile p;
    p.name = name;
    p.ovpn = ovpn;
    return p;
}

// Counts every notification a state sends, by signal name.
class Notifications
{
public:
    // Starting at QObject's method count skips QObject's own signals. Only parameterless signals
    // get a spy, and the map keeps one spy per signal name.
    explicit Notifications(QObject *state)
    {
        const QMetaObject *meta = state->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
                spies.emplace(QString::fromLatin1(method.name()),
                              std::make_unique<QSignalSpy>(state, method));
        }
    }
    // Signal name -> count, for the signals that fired.
    QMap<QString, int> fired() const
    {
        // Signals that never fired are left out, so an empty map means the state stayed silent.
        QMap<QString, int> counts;
        for (const auto &[name, spy] : spies)
            if (spy->count() > 0)
                counts.insert(name, int(spy->count()));
        return counts;
    }
    void clear()
    {
        for (auto &[name, spy] : spies)
            spy->clear();
    }

private:
    // Held through unique_ptr because QSignalSpy is a QObject and can be neither copied nor moved.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

class TestStatsScreenState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fmtKb_data();
    void fmtKb();
    void fmtTotal_data();
    void fmtTotal();
    void look_data();
    void look();

    void followsItsConnection();
    void anotherProfileConnected();
    void oneSampleNotifiesOnlyRatesTimeAndGraph();
    void pevIpShowsHostThenAddress_data();
    void pevIpShowsHostThenAddress();

private:
    // Taps power, then feeds the two stages a successful connect would produce, and returns the
    // result so the caller can QVERIFY it.
    bool connected(StatsScreenState &state);
    StandInServer server;
    // Every test shares this singleton; init reinstalls it and cleanupTestCase resets it.
    EngineScript &script = *EngineScript::instance();
};

void TestStatsScreenState::initTestCase()
{
    QVERIFY(server.listen());
    server.setEchoAddress(echoAddress);
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
}

void TestStatsScreenState::init()
{
    script.install();
    // QTRY_COMPARE keeps the event loop running until the asynchronous lookup answers.
    QTRY_COMPARE(Connector::instance()->realIp(), echoAddress);
}

void TestStatsScreenState::cleanupTestCase()
{
    script.reset();
}

// ---- formats ---------------------------------------------------------------------------

void TestStatsScreenState::fmtKb_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "0.0 KB/s";
    // Rates are in KB/s. 1023.96 is below 1024, so it stays in KB/s even though it rounds to
    // 1024.0.
    QTest::newRow("just under a MB/s rounds up in KB/s") << 1023.96 << "1024.0 KB/s";
    QTest::newRow("one MB/s") << 1024.0 << "1.00 MB/s";
    QTest::newRow("one and a half MB/s") << 1536.0 << "1.50 MB/s";
    QTest::newRow("half-way goes to the larger") << 0.25 << "0.3 KB/s";
    QTest::newRow("half-way in MB/s") << 1152.0 << "1.13 MB/s"; // 1.125
    QTest::newRow("just under half-way") << 0.35 << "0.3 KB/s"; // 0.3499999...
    QTest::newRow("just over half-way") << 0.05 << "0.1 KB/s";  // 0.0500000...1
    // 9999 × 1024 KB/s gives "9999.00 MB/s", with no group separator.
    QTest::newRow("no digit grouping") << 9999.0 * 1024 << "9999.00 MB/s";
    QTest::newRow("no unit above MB/s") << 5.0 * 1024 * 1024 << "5120.00 MB/s";
}

void TestStatsScreenState::fmtKb()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(StatsScreenState::fmtKb(rate), text);
}

void TestStatsScreenState::fmtTotal_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0.0 KB";
    // Totals are in bytes: 512 / 1024 = 0.5 KB, 51 / 1024 ≈ 0.0498 gives 0.0 and 52 / 1024 ≈
    // 0.0508 gives 0.1.
    QTest::newRow("half a KB") << qint64(512) << "0.5 KB";
    QTest::newRow("half-way goes to the larger") << qint64(256) << "0.3 KB"; // 0.25
    QTest::newRow("rounds down") << qint64(51) << "0.0 KB";
    QTest::newRow("rounds up") << qint64(52) << "0.1 KB";
    // 1048575 bytes is just under 1024 KB, so it keeps the KB unit while rounding to 1024.0.
    QTest::newRow("a byte under a MB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("one MB") << qint64(1048576) << "1.00 MB";
    QTest::newRow("half-way in MB") << qint64(1179648) << "1.13 MB"; // 1.125
    QTest::newRow("five GB stays in MB") << qint64(5) * (qint64(1) << 30) << "5120.00 MB";
}

void TestStatsScreenState::fmtTotal()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(StatsScreenState::fmtTotal(bytes), text);
}

// ---- what the screen shows -------------------------------------------------------------

void TestStatsScreenState::look_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("power");

    using P = ConnectionViewState::PowerAction;
    // For each stage, an inactive row expects the same idle look as a disconnected active one.
    const QStringList stages{"disconnected", "connecting", "connected", "disconnecting"};
    // Another profile's stage leaves this one idle.
    for (const QString &stage : stages)
        QTest::addRow("other profile %s", qPrintable(stage))
            << false << stage << cyan << "TAP TO CONNECT" << int(P::Connect);
    QTest::newRow("disconnected") << true << "disconnected" << cyan << "TAP TO CONNECT"
                                  << int(P::Connect);
    QTest::newRow("connecting") << true << "connecting" << purple << "CONNECTING" << int(P::None);
    QTest::newRow("connected") << true << "connected" << green << "CONNECTED" << int(P::Disconnect);
    QTest::newRow("disconnecting")
        << true << "disconnecting" << purple << "DISCONNECTING" << int(P::None);
}

void TestStatsScreenState::look()
{
    QFETCH(bool, active);
    QFETCH(QString, stage);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QFETCH(int, power);

    // look gets both the flags ConnectionViewState derives and the raw stage.
    const StatsScreenState::Look l =
        StatsScreenState::look(ConnectionViewState::flags(active, stage), stage);
    QCOMPARE(l.colour, colour);
    QCOMPARE(l.text, text);
    // Compared as int because the table stores the power action as int.
    QCOMPARE(int(l.power), power);
}

bool TestStatsScreenState::connected(StatsScreenState &state)
{
    state.tapPower();
    script.stage(QStringLiteral("connecting"));
    script.stage(QStringLiteral("connected"));
    return state.connected();
}

void TestStatsScreenState::followsItsConnection()
{
    StatsScreenState state;
    state.setProfile(
        profile(QStringLiteral("Frankfurt"), QStringLiteral("remote 203.0.113.5 1194")));
    QCOMPARE(state.statusText(), QStringLiteral("TAP TO CONNECT"));
    QCOMPARE(state.timeText(), QString());
    QCOMPARE(state.downRate(), QStringLiteral("0.0 KB/s"));

    state.tapPower();
    // One tap asks the engine to prepare, then connect with the profile's ovpn text.
    QCOMPARE(script.calls(), QStringList({"prepare", "connect remote 203.0.113.5 1194"}));
    script.stage(QStringLiteral("connecting"));
    QVERIFY(state.busy());
    QCOMPARE(state.statusColor(), purple);
    QCOMPARE(state.statusText(), QStringLiteral("CONNECTING"));
    state.tapPower(); // inert while busy
    // Still two calls, so the tap while connecting reached no engine.
    QCOMPARE(script.calls().size(), 2);

    script.stage(QStringLiteral("connected"));
    QVERIFY(state.connected());
    QCOMPARE(state.statusColor(), green);
    // The zero sample gives the first graph point, 0.0; the 2048 and 1024 bytes of the second
    // sample then show as 2.0 and 1.0 KB in the rates, totals and graph.
    script.bytes(0, 0, QStringLiteral("00:00:01"));
    script.bytes(2048, 1024, QStringLiteral("00:00:02"));
    QCOMPARE(state.timeText(), QStringLiteral("00:00:02"));
    QCOMPARE(state.downRate(), QStringLiteral("2.0 KB/s"));
    QCOMPARE(state.upRate(), QStringLiteral("1.0 KB/s"));
    QCOMPARE(state.downTotal(), QStringLiteral("2.0 KB"));
    QCOMPARE(state.upTotal(), QStringLiteral("1.0 KB"));
    QCOMPARE(state.downHistory(), QList<double>({0.0, 2.0}));
    QCOMPARE(state.upHistory(), QList<double>({0.0, 1.0}));

    state.tapPower();
    QCOMPARE(script.calls().last(), QStringLiteral("disconnect"));
    script.stage(QStringLiteral("disconnecting"));
    QCOMPARE(state.statusText(), QStringLiteral("DISCONNECTING"));
    // The time line clears as soon as disconnecting starts.
    QCOMPARE(state.timeText(), QString());
    // The last sample stays until the connection's end resets it.
    QCOMPARE(state.downTotal(), QStringLiteral("2.0 KB"));
    script.stage(QStringLiteral("disconnected"));
    QVERIFY(!state.active());
    QCOMPARE(state.statusColor(), cyan);
    // Reaching disconnected resets the totals and empties the graph.
    QCOMPARE(state.downTotal(), QStringLiteral("0.0 KB"));
    QVERIFY(state.downHistory().isEmpty());
}

void TestStatsScreenState::anotherProfileConnected()
{
    StatsScreenState mine;
    mine.setProfile(profile(QStringLiteral("Mine"), QStringLiteral("remote 203.0.113.5 1194")));
    StatsScreenState other;
    other.setProfile(profile(QStringLiteral("Other"), QStringLiteral("remote 203.0.113.6 1194")));
    // Both states share the one Connector and script, so the samples below belong to the other
    // profile's connection.
    QVERIFY(connected(other));
    script.bytes(0, 0, QStringLiteral("00:00:01"));
    script.bytes(4096, 4096, QStringLiteral("00:00:02"));
    QCOMPARE(other.downRate(), QStringLiteral("4.0 KB/s"));

    // This page stays idle with the zero sample and an empty graph.
    QVERIFY(!mine.active());
    QCOMPARE(mine.statusText(), QStringLiteral("TAP TO CONNECT"));
    QCOMPARE(mine.statusColor(), cyan);
    QVERIFY(!mine.connected());
    QCOMPARE(mine.timeText(), QString());
    QCOMPARE(mine.downRate(), QStringLiteral("0.0 KB/s"));
    QCOMPARE(mine.downTotal(), QStringLiteral("0.0 KB"));
    QVERIFY(mine.downHistory().isEmpty() && mine.upHistory().isEmpty());

    // A tap hands this profile to Connector, which ends the other connection first.
    mine.tapPower();
    // disconnect is recorded at once; the connect for this profile comes later, hence QTRY.
    QCOMPARE(script.calls().last(), QStringLiteral("disconnect"));
    QTRY_COMPARE(script.calls().last(), QStringLiteral("connect remote 203.0.113.5 1194"));
}

void TestStatsScreenState::oneSampleNotifiesOnlyRatesTimeAndGraph()
{
    StatsScreenState state;
    state.setProfile(
        profile(QStringLiteral("Frankfurt"), QStringLiteral("remote 203.0.113.5 1194")));
    QVERIFY(connected(state));
    // Sent before the spies exist, so only the second sample's notifications are counted.
    script.bytes(0, 0, QStringLiteral("00:00:01"));

    Notifications notifications(&state);
    script.bytes(1024, 512, QStringLiteral("00:00:02"));
    const QMap<QString, int> sample{
        {"sampleChanged", 1}, {"downHistoryChanged", 1}, {"upHistoryChanged", 1}};
    QCOMPARE(notifications.fired(), sample);

    // Which properties those are: the time line, the rates with their totals, the graph.
    QStringList bySample;
    const QMetaObject *meta = state.metaObject();
    // Maps each of those signals back to the properties it notifies. Sorting makes the list
    // independent of declaration order.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.hasNotifySignal() && sample.contains(QString::fromLatin1(p.notifySignal().name())))
            bySample << QString::fromLatin1(p.name());
    }
    bySample.sort();
    QCOMPARE(bySample,
             QStringList({"downHistory", "downRate", "downTotal", "timeText", "upHistory", "upRate",
                          "upTotal"}));

    // The own address: only the "YOUR IP" line.
    notifications.clear();
    // Queues a different echo answer, so the next own-address check returns a new value.
    server.queueReplies(StandInServer::echo, {StandInServer::echoReply("192.0.2.99")});
    script.stage(QStringLiteral("disconnecting"));
    // Cleared after disconnecting, so only what follows the disconnected stage is counted.
    notifications.clear();
    script.stage(QStringLiteral("disconnected")); // checks the own address again
    QTRY_COMPARE(state.realIp(), QStringLiteral("192.0.2.99"));
    // value() gives 0 for a signal that never fired, which is what the profileChanged check relies
    // on.
    QCOMPARE(notifications.fired().value("realIpChanged"), 1);
    QCOMPARE(notifications.fired().value("profileChanged"), 0);
    notifications.clear();
    // The wait gives any late notification time to arrive before the state is required to be
    // silent.
    QTest::qWait(100);
    QCOMPARE(notifications.fired(), (QMap<QString, int>()));
}

void TestStatsScreenState::pevIpShowsHostThenAddress_data()
{
    QTest::addColumn<QString>("ovpn");
    QTest::addColumn<QString>("first");
    // Resolving localhost may give an IPv4 or an IPv6 address, so any listed value is accepted.
    QTest::addColumn<QStringList>("finally"); // any of these

    QTest::newRow("host name") << "client\nremote localhost 1194 udp\n"
                               << "localhost" << QStringList{"127.0.0.1", "::1"};
    QTest::newRow("address") << "remote 203.0.113.5 1194"
                             << "203.0.113.5" << QStringList{"203.0.113.5"};
    // Without a remote line the shown server is "-".
    QTest::newRow("no server line") << "client\ndev tun\n"
                                    << "-" << QStringList{"-"};
}

void TestStatsScreenState::pevIpShowsHostThenAddress()
{
    QFETCH(QString, ovpn);
    QFETCH(QString, first);
    QFETCH(QStringList, finally);

    StatsScreenState state;
    QSignalSpy changes(&state, &ConnectionViewState::pevIpChanged);
    QStringList seen;
    // Records pevIp at every change, so the test sees the order of values and not just the last
    // one.
    connect(&state, &ConnectionViewState::pevIpChanged, this, [&] { seen << state.pevIp(); });
    state.setProfile(profile(QStringLiteral("Node"), ovpn));
    QVERIFY(!seen.isEmpty());
    // The first value, the host name as written, is set during setProfile itself, before any
    // resolution.
    QCOMPARE(seen.first(), first);
    // Resolution is asynchronous, so QTRY waits for the final value.
    QTRY_VERIFY2(finally.contains(state.pevIp()), qPrintable(state.pevIp()));
    // The server shown must be the one Connector::parseServer reads from the same text.
    QCOMPARE(state.server(), Connector::parseServer(ovpn));
    // A stage change asks again; the shared answer changes nothing.
    seen.clear();
    script.stage(QStringLiteral("connecting"));
    // The pause leaves time for a repeated lookup to be answered.
    QTest::qWait(50);
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(',')));
}

QTEST_GUILESS_MAIN(TestStatsScreenState)
#include "test_stats_screen_state.moc"
