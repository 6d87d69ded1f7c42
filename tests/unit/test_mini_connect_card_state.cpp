/*
 * Checks MiniConnectCardState in two ways: its static rules (inactive, look, the renewal texts and
 * the order path) run over table rows of Profile values, and its instance behaviour (taps, power,
 * totals, the order page) runs inside the loaded app window. initTestCase starts a StandInServer,
 * points Endpoints at it, stubs the geo lookup and loads the app QML so Navigator has a page
 * stack. init installs the EngineScript before each test; the script records engine calls and
 * feeds stages and byte counts. cleanup pops the stack back to its first page, so every test
 * starts at depth 1.
 */
#include "core/api.h"
#include "core/connector.h"
#include "core/endpoints.h"
#include "screens/app/navigator.h"
#include "screens/connection/mini_connect_card_state.h"
#include "screens/location/geo_place_state.h"
#include "standin/standin_server.h"
#include "support/scripted_engine.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Expected card colours as the rows use them: cyan for an idle usable node, purple while
// connecting or disconnecting, green when connected, red for a stopped node.
const QColor cyan(0x00, 0xF0, 0xFF);
const QColor purple(0xA8, 0x55, 0xF7);
const QColor green(0x00, 0xFF, 0x9C);
const QColor red(0xFF, 0x4D, 0x6D);
// Config text every test profile carries; powerFollowsTheStage expects the connect call to be
// "connect " followed by exactly this text.
const QString ovpn = QStringLiteral("remote 203.0.113.5 1194");

// Turns an invalid QVariant into nullopt and anything else into its string, so a row can tell no
// value from an empty one: QVariant("") gives an engaged empty string.
std::optional<QString> text(const QVariant &cell)
{
    return cell.isValid() ? std::optional<QString>(cell.toString()) : std::nullopt;
}

// Builds a Profile for the rows; status, expiry and renew go through text(), so leaving them at
// their default leaves the field unset. The id defaults to 42, which is why most expected order
// paths end in /42/.
Profile profile(const QString &name, const QVariant &status = QVariant(),
                const QVariant &expiry = QVariant(), bool trial = false,
                const QVariant &renew = QVariant(), qint64 id = 42)
{
    Profile p;
    p.id = id;
    p.name = name;
    p.ovpn = ovpn;
    p.status = text(status);
    p.expiry = text(expiry);
    p.trial = trial;
    p.renew = text(renew);
    return p;
}

} // namespace

class TestMiniConnectCardState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test runs each paired slot once per row its _data slot adds.
    void inactive_data();
    void inactive();
    void look_data();
    void look();
    void renewal_data();
    void renewal();

    void cardTapOpensStatistics();
    void powerFollowsTheStage();
    void blockedTapsAskForRenewal();
    void connectedStoppedNodeStaysConnected();
    void totalsAndGraphOnlyWhileActive();
    void openOrderReloadsProfilesOnce();

private:
    // Finds the page stack by its objectName under the first root object and returns its
    // currentItem, or null when no stack is found.
    QQuickItem *topPage() const;
    // Started in initTestCase; its base URL replaces the real endpoints for the whole run.
    StandInServer server;
    // Shared engine script: tests read calls() to see which engine requests a tap made, and call
    // stage() and bytes() to feed engine events.
    EngineScript &script = *EngineScript::instance();
    // Held in a unique_ptr so cleanupTestCase can destroy the window before the script is reset.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

void TestMiniConnectCardState::initTestCase()
{
    // The server must be listening before its base URL is used for the endpoint override.
    QVERIFY(server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    // Every geo lookup answers nullopt at once, so no location request leaves the test.
    GeoPlaceState::setDefaultLookupForTests(
        [](QString) -> QCoro::Task<std::optional<GeoInfo>> { co_return std::nullopt; });
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The app's root QML creates the navigator stack that taps push pages onto; the check below
    // fails the run if it did not load.
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/app/PevApp.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
}

void TestMiniConnectCardState::init()
{
    // Runs before each test; the tap tests compare calls() with an exact list such as the lone
    // "prepare", so each test relies on seeing its own calls.
    script.install();
}

void TestMiniConnectCardState::cleanup()
{
    // Pops any page a test left open so the next test's depth checks start from 1.
    Navigator::instance()->popToFirst();
}

void TestMiniConnectCardState::cleanupTestCase()
{
    // The engine, with its window and stack, goes before the script is reset.
    m_engine.reset();
    script.reset();
}

QQuickItem *TestMiniConnectCardState::topPage() const
{
    QObject *stack =
        m_engine->rootObjects().first()->findChild<QObject *>(QStringLiteral("navigator"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

// ---- pure rules ------------------------------------------------------------------------

void TestMiniConnectCardState::inactive_data()
{
    QTest::addColumn<QVariant>("status"); // invalid: none
    QTest::addColumn<bool>("inactive");

    // The rows show inactive() trims and ignores case: no status, an empty or blank one, and any
    // spelling of "active" count as usable, while expired, suspended or inactive count as stopped.
    QTest::newRow("none") << QVariant() << false;
    QTest::newRow("empty") << QVariant("") << false;
    QTest::newRow("spaces only") << QVariant("   ") << false;
    QTest::newRow("active") << QVariant("active") << false;
    QTest::newRow("active in capitals") << QVariant("ACTIVE") << false;
    QTest::newRow("active with spaces") << QVariant("  Active ") << false;
    QTest::newRow("expired") << QVariant("expired") << true;
    QTest::newRow("suspended") << QVariant("Suspended") << true;
    QTest::newRow("inactive") << QVariant("inactive") << true;
}

void TestMiniConnectCardState::inactive()
{
    QFETCH(QVariant, status);
    QFETCH(bool, inactive);
    // Only the status varies here; expiry and renew stay unset.
    QCOMPARE(MiniConnectCardState::inactive(profile("Node", status)), inactive);
    // A trial flag changes nothing.
    QCOMPARE(MiniConnectCardState::inactive(profile("Node", status, QVariant(), true)), inactive);
}

void TestMiniConnectCardState::look_data()
{
    // Each row gives the profile, whether it is the active profile, the engine stage, and the
    // expected blocked flag, colour, status text and power action, the last stored as an int.
    QTest::addColumn<Profile>("card");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("power");

    using P = ConnectionViewState::PowerAction;
    // One kind of profile; whether blockedText is empty decides if the kind counts as stopped, and
    // when it is not, it is the text shown while idle.
    struct Kind
    {
        const char *tag;
        Profile card;
        QString blockedText; // empty: never blocked
    };
    // Blocked text is the status in capitals, spaces kept, plus a middle dot and the expiry when
    // one is set; an ended trial shows the trial text instead. For example " paused " with an
    // empty expiry gives " PAUSED ".
    const QList<Kind> kinds{
        {"active node", profile("A", "active", "2025-01-31"), QString()},
        {"no status", profile("A"), QString()},
        {"expired with expiry", profile("A", "expired", "2025-01-31"),
         QStringLiteral("EXPIRED \u00B7 2025-01-31")},
        {"status as sent", profile("A", " paused ", ""), QStringLiteral(" PAUSED ")},
        {"ended trial", profile("A", "expired", "2025-01-31", true), QStringLiteral("TRIAL ENDED")},
    };
    // What the card shows while its profile is connecting, connected or disconnecting:
    // the same whether the node is stopped or not.
    struct Passing
    {
        const char *stage;
        QColor colour;
        const char *text;
        P power;
    };
    // Only connected offers a power action, Disconnect; the two passing stages offer None.
    const QList<Passing> passing{{"connecting", purple, "CONNECTING", P::None},
                                 {"connected", green, "CONNECTED", P::Disconnect},
                                 {"disconnecting", purple, "DISCONNECTING", P::None}};
    for (const Kind &kind : kinds) {
        // A kind is stopped exactly when it has blocked text.
        const bool stopped = !kind.blockedText.isEmpty();
        // Idle look: a stopped kind is red with its blocked text and Renew, a usable one cyan with
        // DISCONNECTED and Connect.
        const QColor idle = stopped ? red : cyan;
        const QString idleText = stopped ? kind.blockedText : QStringLiteral("DISCONNECTED");
        const P idlePower = stopped ? P::Renew : P::Connect;
        // Not the active profile: idle whatever the stage.
        for (const char *stage : {"disconnected", "connecting", "connected", "disconnecting"})
            QTest::addRow("%s, other profile %s", kind.tag, stage)
                << kind.card << false << stage << stopped << idle << idleText << int(idlePower);
        // The active profile while disconnected looks the same as any other profile at any stage.
        QTest::addRow("%s, disconnected", kind.tag)
            << kind.card << true << "disconnected" << stopped << idle << idleText << int(idlePower);
        // The active profile in a passing stage is never blocked, stopped or not, so a stopped
        // node keeps showing its connection until it ends. Each kind yields 4 + 1 + 3 = 8 rows, 40
        // in all.
        for (const Passing &p : passing)
            QTest::addRow("%s, %s", kind.tag, p.stage)
                << kind.card << true << p.stage << false << p.colour << p.text << int(p.power);
    }
}

void TestMiniConnectCardState::look()
{
    QFETCH(Profile, card);
    QFETCH(bool, active);
    QFETCH(QString, stage);
    QFETCH(bool, blocked);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QFETCH(int, power);

    // flags() derives the connection flags from the active flag and stage; look() also takes the
    // stage itself.
    const MiniConnectCardState::Look l =
        MiniConnectCardState::look(card, ConnectionViewState::flags(active, stage), stage);
    QCOMPARE(l.blocked, blocked);
    QCOMPARE(l.colour, colour);
    QCOMPARE(l.text, text);
    // The power action is compared as int to match the int stored in the row.
    QCOMPARE(int(l.power), power);
}

void TestMiniConnectCardState::renewal_data()
{
    QTest::addColumn<Profile>("card");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pageTitle");
    QTest::addColumn<QString>("path");

    const QString renewIt =
        QStringLiteral("Renew it to switch it back on. Your server and profile stay the same.");
    const QString thanks = QStringLiteral(
        "Thanks for trying MIRASK! Order your own dedicated node to keep going: your own "
        "private server and IP, on all your devices.");

    // With the trial flag set the title, body and button are the trial ones whatever the status,
    // and the order path is the view-order path built from the profile id, here 7.
    QTest::newRow("ended trial, whatever its status")
        << profile("T", "expired", "2025-01-31", true, QVariant(), 7) << "Your free trial has ended"
        << thanks << "Order a node"
        << "Order a node"
        << "/my-account/view-order/7/";
    // A renew value starting with a slash is used as the order path unchanged.
    QTest::newRow("expired with expiry")
        << profile("A", "expired", "2025-01-31", false, "/my-account/renew/42/")
        << "Service expired"
        << "This PEV expired on 2025-01-31. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/renew/42/";
    // Status and expiry are trimmed for the texts: " EXPIRED " with " 2025-01-31 " gives "Service
    // expired" and the bare date in the body; with no renew value the path falls back to
    // /my-account/view-order/ plus the id.
    QTest::newRow("expired in capitals, spaces trimmed")
        << profile("A", " EXPIRED ", " 2025-01-31 ") << "Service expired"
        << "This PEV expired on 2025-01-31. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/view-order/42/";
    // A paused status switches the body to the "was paused on" wording, with the expiry as given.
    QTest::newRow("paused with expiry")
        << profile("A", "paused", "1 May 2025") << "Service paused"
        << "This PEV was paused on 1 May 2025. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/view-order/42/";
    // Any other status keeps its own spelling, trimmed, in the title, and with no expiry the body
    // uses the generic "not active right now" sentence.
    QTest::newRow("other status without expiry, as sent")
        << profile("A", " Suspended ") << "Service Suspended"
        << "This PEV is not active right now. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/view-order/42/";
    // An empty expiry counts as no expiry and gives the generic sentence.
    QTest::newRow("empty expiry") << profile("A", "on-hold", "") << "Service on-hold"
                                  << "This PEV is not active right now. " + renewIt << "Renew now"
                                  << "Renew your PEV"
                                  << "/my-account/view-order/42/";
    // A renew value that is a full address rather than a path is not used; the view-order path is.
    QTest::newRow("renewal path a full address")
        << profile("A", "expired", QVariant(), false, "https://shop.example/renew/42/")
        << "Service expired"
        << "This PEV is not active right now. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/view-order/42/";
    // An empty renew value also falls back; the large id shows the qint64 id printed in full.
    QTest::newRow("renewal path empty")
        << profile("A", "expired", QVariant(), false, "", 1234567890123) << "Service expired"
        << "This PEV is not active right now. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/view-order/1234567890123/";
    // A leading space before an otherwise valid path is enough for the fallback.
    QTest::newRow("renewal path after a space")
        << profile("A", "expired", QVariant(), false, " /my-account/renew/42/") << "Service expired"
        << "This PEV is not active right now. " + renewIt << "Renew now"
        << "Renew your PEV"
        << "/my-account/view-order/42/";
}

void TestMiniConnectCardState::renewal()
{
    QFETCH(Profile, card);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, button);
    QFETCH(QString, pageTitle);
    QFETCH(QString, path);

    // Each of the five texts is checked against its own static function, so one wrong text fails
    // on its own line.
    QCOMPARE(MiniConnectCardState::renewTitle(card), title);
    QCOMPARE(MiniConnectCardState::renewBody(card), body);
    QCOMPARE(MiniConnectCardState::renewButton(card), button);
    QCOMPARE(MiniConnectCardState::orderTitle(card), pageTitle);
    QCOMPARE(MiniConnectCardState::orderPath(card), path);
}

// ---- taps ------------------------------------------------------------------------------

void TestMiniConnectCardState::cardTapOpensStatistics()
{
    // Tapping a usable card pushes the statistics screen over the first page with the same
    // Profile, and asks the engine for nothing beyond the prepare call.
    MiniConnectCardState state;
    state.setProfile(profile("Frankfurt", "active"));
    state.tapCard();
    QCOMPARE(Navigator::instance()->depth(), 2);
    QQuickItem *page = topPage();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("statsScreen"));
    QCOMPARE(page->property("profile").value<Profile>(), state.profile());
    QCOMPARE(script.calls(), QStringList{"prepare"});
}

void TestMiniConnectCardState::powerFollowsTheStage()
{
    MiniConnectCardState state;
    state.setProfile(profile("Frankfurt"));
    QSignalSpy renew(&state, &MiniConnectCardState::renewRequested);

    // With no status the profile is usable, so the power tap means Connect and sends "connect "
    // plus the config text.
    state.tapPower();
    QCOMPARE(script.calls().last(), "connect " + ovpn);
    // The state reads the fed stage at once; the next checks run without waiting.
    script.stage("connecting");
    QCOMPARE(state.statusText(), QStringLiteral("CONNECTING"));
    QVERIFY(!state.powerActs());
    // The spinner has no action: the tap is the card's, which opens the statistics.
    state.tapPower();
    QCOMPARE(Navigator::instance()->depth(), 2);
    QCOMPARE(topPage()->objectName(), QStringLiteral("statsScreen"));
    // Back to the first page before the next stage, so the later depth check of 1 holds.
    Navigator::instance()->back();
    // Still two calls: the tap during connecting and the statistics page added none.
    QCOMPARE(script.calls().size(), 2);

    script.stage("connected");
    QCOMPARE(state.powerName(), QStringLiteral("Disconnect"));
    // Disconnect goes to the engine, pushes no page and raises no renewal request.
    state.tapPower();
    QCOMPARE(script.calls().last(), QStringLiteral("disconnect"));
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(renew.count(), 0);
}

void TestMiniConnectCardState::blockedTapsAskForRenewal()
{
    MiniConnectCardState state;
    // An expired status with an expiry makes the card blocked, with Renew as its power name.
    state.setProfile(profile("Old", "expired", "2025-01-31"));
    QSignalSpy renew(&state, &MiniConnectCardState::renewRequested);
    QVERIFY(state.blocked());
    QCOMPARE(state.powerName(), QStringLiteral("Renew"));
    // Both taps emit renewRequested instead of acting: two signals, no page pushed, no engine call
    // beyond prepare.
    state.tapPower();
    state.tapCard();
    QCOMPARE(renew.count(), 2);
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(script.calls(), QStringList{"prepare"});
}

void TestMiniConnectCardState::connectedStoppedNodeStaysConnected()
{
    // The service stops the node while it is connected: green until the connection ends.
    MiniConnectCardState state;
    // The profile is expired, but the connection starts through Connector directly, not through
    // the card's taps.
    state.setProfile(profile("Node", "expired", "2025-01-31"));
    Connector::connect(state.profile());
    script.stage("connecting");
    // While the connection passes, a stopped node is not blocked.
    QVERIFY(!state.blocked());
    script.stage("connected");
    QCOMPARE(state.statusColor(), green);
    QCOMPARE(state.powerAction(), ConnectionViewState::PowerAction::Disconnect);
    script.stage("disconnecting");
    QCOMPARE(state.statusColor(), purple);
    script.stage("disconnected");
    // Only at disconnected does the stopped look come back: red, and the capitalised status with
    // the expiry.
    QVERIFY(state.blocked());
    QCOMPARE(state.statusColor(), red);
    QCOMPARE(state.statusText(), QStringLiteral("EXPIRED \u00B7 2025-01-31"));
}

void TestMiniConnectCardState::totalsAndGraphOnlyWhileActive()
{
    // Two cards; only the other card's profile connects.
    MiniConnectCardState mine, other;
    mine.setProfile(profile("Mine"));
    other.setProfile(profile("Other"));
    Connector::connect(other.profile());
    script.stage("connecting");
    script.stage("connected");
    // Each bytes() call feeds down and up totals with an elapsed time; two samples give two
    // history points.
    script.bytes(0, 0, "00:00:01");
    script.bytes(3 * 1024 * 1024, 1536, "00:00:02");
    // 3 * 1024 * 1024 bytes shows as "3.00 MB" and 1536 as "1.5 KB": 1024 per step, two decimals
    // for MB, one for KB.
    QCOMPARE(other.downTotal(), QStringLiteral("3.00 MB"));
    QCOMPARE(other.upTotal(), QStringLiteral("1.5 KB"));
    QCOMPARE(other.downHistory().size(), 2);
    // The card whose profile is not connected keeps zero totals and empty histories and reads
    // DISCONNECTED, although the engine is connected.
    QCOMPARE(mine.downTotal(), QStringLiteral("0.0 KB"));
    QCOMPARE(mine.upTotal(), QStringLiteral("0.0 KB"));
    QVERIFY(mine.downHistory().isEmpty() && mine.upHistory().isEmpty());
    QVERIFY(!mine.connected());
    QCOMPARE(mine.statusText(), QStringLiteral("DISCONNECTED"));
}

void TestMiniConnectCardState::openOrderReloadsProfilesOnce()
{
    MiniConnectCardState state;
    state.setProfile(profile("Old", "expired", "2025-01-31", false, "/my-account/renew/42/"));
    // Count of profile reload requests before the page opens, so the checks below measure only
    // this test.
    const int before = Api::instance()->profilesChanged();
    state.openOrder();
    QCOMPARE(Navigator::instance()->depth(), 2);
    QQuickItem *page = topPage();
    QVERIFY(page);
    // The pushed web page carries orderTitle and orderPath: here the renew path as given.
    QCOMPARE(page->property("title").toString(), QStringLiteral("Renew your PEV"));
    QCOMPARE(page->property("path").toString(), QStringLiteral("/my-account/renew/42/"));
    // No reload while the page is still open.
    QCOMPARE(Api::instance()->profilesChanged(), before);
    Navigator::instance()->back();
    // Closing the page asks for a reload; QTRY_COMPARE waits because it can arrive after back()
    // returns.
    QTRY_COMPARE(Api::instance()->profilesChanged(), before + 1);
    // Waiting a little longer shows no second reload follows.
    QTest::qWait(50);
    QCOMPARE(Api::instance()->profilesChanged(), before + 1);
}

QTEST_MAIN(TestMiniConnectCardState)
#include "test_mini_connect_card_state.moc"
