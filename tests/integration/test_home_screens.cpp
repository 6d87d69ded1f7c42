// The home shell in the app's root view under Xvfb against the stand-in, with real web views:
// an account with nodes, the empty offer through the trial picker to the new node, the trial
// page when the service has no picker, the sign-outs (lost sign-in, "Log out" while
// connected, inside a web page), the tabs and the back keys.
#include "core/api.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/app/navigator.h"
#include "screens/home/home_shell.h"
#include "screens/home/home_shell_state.h"
#include "screens/home/profiles_screen_state.h"
#include "screens/trial/trial_picker_screen_state.h"
#include "standin/standin_accounts.h"
#include "standin/standin_server.h"
#include "support/app_stage.h"
#include "support/memory_store.h"
#include "support/scripted_clock.h"
#include "support/scripted_engine.h"
#include "support/web_test_main.h"

#include <QtTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Every visible item of that name below `under`.
QList<QQuickItem *> visibleItems(QQuickItem *under, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : under->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            found << child;
        found += visibleItems(child, name);
    }
    return found;
}

// Whether `item` keeps its place in the window for a quarter of a second (within 10 s).
bool keepsItsPlace(QQuickItem *item)
{
    QPointF last = item->mapToScene(QPointF(0, 0));
    QElapsedTimer still;
    still.start();
    return QTest::qWaitFor(
        [&] {
            const QPointF now = item->mapToScene(QPointF(0, 0));
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= 250;
        },
        10000);
}

} // namespace

class TestHomeScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accountWithNodesShowsTheirCards();
    void emptyAccountThroughTheTrialToTheNewNode();
    void usedTrialLeadsToTheShop();
    void noPickerOpensTheTrialPage();
    void lostSignInDuringASilentReloadSignsOut();
    void logOutWhileConnectedDisconnectsFirst();
    void tabsAreBuiltOnFirstVisitAndKept();
    void backKeys();
    void keysActAfterAPageCloses_data();
    void keysActAfterAPageCloses();
    void signOutInsideAPageKeepsTheToken();

private:
    std::unique_ptr<AppStage> signedInAs(const QString &user);
    QStringList cardNames(AppStage &stage) const;
    HomeShellState *shell(AppStage &stage) const;
    int profileCalls() const;
    int reloadsAsked() const { return Api::instance()->profilesChanged() - m_reloads; }
    // The item named `part` on the card of the profile named `profile`.
    QQuickItem *onCard(AppStage &stage, const QString &profile, const QString &part) const;
    // Clicks the bottom bar's item of tab `index`.
    void tapTab(AppStage &stage, int index);
    // Waits until the web tab of tab `index` has finished a page with `path` in its address.
    bool pageShown(AppStage &stage, int index, const QString &path);

    StandInServer m_server;
    std::shared_ptr<MemoryStore> m_store;
    EngineScript &m_script = *EngineScript::instance();
    int m_reloads = 0;
};

void TestHomeScreens::initTestCase()
{
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
}

void TestHomeScreens::init()
{
    m_server.clearReplies();
    m_server.clearRequests();
    m_store = std::make_shared<MemoryStore>();
    PlatformServices::setSecureStore(m_store);
    m_script.install();
    m_reloads = Api::instance()->profilesChanged();
}

void TestHomeScreens::cleanup()
{
    ProfilesScreenState::resetDefaultsForTests();
    m_server.accounts().setTrialSetUpTime(10s);
}

std::unique_ptr<AppStage> TestHomeScreens::signedInAs(const QString &user)
{
    m_store->values.insert(QStringLiteral("token"), m_server.issueToken(user));
    auto stage = std::make_unique<AppStage>();
    if (!stage->window || !QTest::qWaitForWindowExposed(stage->window))
        return nullptr;
    return stage;
}

int TestHomeScreens::profileCalls() const
{
    int calls = 0;
    for (const StandInRequest &request : m_server.requests())
        calls += request.path.endsWith(QLatin1String("/profiles"));
    return calls;
}

QStringList TestHomeScreens::cardNames(AppStage &stage) const
{
    stage.settle();
    QStringList names;
    for (QQuickItem *card : visibleItems(stage.window->contentItem(), QStringLiteral("cardName")))
        names << card->property("text").toString();
    return names;
}

HomeShellState *TestHomeScreens::shell(AppStage &stage) const
{
    QQuickItem *item = stage.item(QStringLiteral("homeShell"));
    return item ? item->property("shellState").value<HomeShellState *>() : nullptr;
}

QQuickItem *TestHomeScreens::onCard(AppStage &stage, const QString &profile,
                                    const QString &part) const
{
    stage.settle();
    for (QQuickItem *card :
         visibleItems(stage.window->contentItem(), QStringLiteral("miniConnectCard"))) {
        QQuickItem *name = AppStage::visibleItem(card, QStringLiteral("cardName"));
        if (name && name->property("text").toString() == profile)
            return findItem(card, part);
    }
    return nullptr;
}

void TestHomeScreens::tapTab(AppStage &stage, int index)
{
    if (QQuickItem *tab = stage.item(QStringLiteral("homeBarItem") + QString::number(index)))
        stage.click(tab);
}

bool TestHomeScreens::pageShown(AppStage &stage, int index, const QString &path)
{
    return QTest::qWaitFor(
        [&] {
            HomeShellState *state = shell(stage);
            WebTabState *tab = state ? state->webTab(index) : nullptr;
            return tab && tab->progress() == 100 && tab->controller()
                && tab->controller()->currentAddress().contains(path);
        },
        20000);
}

void TestHomeScreens::accountWithNodesShowsTheirCards()
{
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_VERIFY(stage->item(QStringLiteral("profilesList")));
    QCOMPARE(stage->text(QStringLiteral("profilesHeading")), QStringLiteral("YOUR PROFILES"));
    QTRY_COMPARE(cardNames(*stage),
                 (QStringList{QStringLiteral("Frankfurt-1"), QStringLiteral("Amsterdam-Trial"),
                              QStringLiteral("Singapore-1"), QStringLiteral("Warsaw-1")}));
    // Home shows; no web tab is built.
    QCOMPARE(shell(*stage)->index(), 0);
    QCOMPARE(shell(*stage)->visitedList(), (QList<bool>{false, false, false}));
    QVERIFY(!stage->item(QStringLiteral("webTab")));
}

void TestHomeScreens::emptyAccountThroughTheTrialToTheNewNode()
{
    ScriptedClock clock;
    ProfilesScreenState::setDefaultsForTests(&clock, {}, {});
    m_server.accounts().setTrialSetUpTime(1h); // until the test lets the node appear
    auto stage = signedInAs(QStringLiteral("trial"));
    QVERIFY(stage);
    QTRY_VERIFY(stage->item(QStringLiteral("profilesOffer")));
    QCOMPARE(stage->text(QStringLiteral("offerTitle")), QStringLiteral("No PEV node yet"));

    stage->click(stage->item(QStringLiteral("offerTrial")));
    QTRY_VERIFY(stage->item(QStringLiteral("trialGrid")));
    QCOMPARE(stage->text(QStringLiteral("trialDays")),
             QStringLiteral("Free for 3 days, one device."));
    QList<QQuickItem *> tiles;
    QTRY_COMPARE(
        (tiles = visibleItems(stage->window->contentItem(), QStringLiteral("trialTile"))).size(),
        5);
    QCOMPARE(tiles.first()->property("location").toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("Frankfurt"));
    // The grid settles its columns once the page has its width.
    QVERIFY(keepsItsPlace(tiles.first()));
    const int callsBefore = profileCalls();
    stage->click(tiles.first());
    // The picker closes with the place; the list announces it and a burst looks for the node.
    QTRY_VERIFY(stage->item(QStringLiteral("profilesMessageBar")));
    QCOMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(stage->item(QStringLiteral("profilesMessageBar"))->property("text").toString(),
             QStringLiteral("Your free trial PEV node in Frankfurt is being set up. It will appear "
                            "here within a minute."));
    QCOMPARE(reloadsAsked(), 1);
    // The burst's first load finds no node yet.
    QTRY_VERIFY(profileCalls() > callsBefore);
    QTest::qWait(100);
    QVERIFY(stage->item(QStringLiteral("profilesOffer")));
    m_server.accounts().setTrialSetUpTime(0ms);
    clock.advance(6s);
    QTRY_COMPARE(cardNames(*stage), QStringList{QStringLiteral("Frankfurt-Trial")});
}

void TestHomeScreens::usedTrialLeadsToTheShop()
{
    auto stage = signedInAs(QStringLiteral("used"));
    QVERIFY(stage);
    QTRY_VERIFY(stage->item(QStringLiteral("offerTrial")));
    stage->click(stage->item(QStringLiteral("offerTrial")));
    QTRY_COMPARE(stage->text(QStringLiteral("trialMessageText")),
                 QString::fromLatin1(TrialPickerScreenState::usedText));
    stage->click(stage->item(QStringLiteral("trialPremium")));
    // The picker closes and the shell shows its Nodes tab, built now.
    QTRY_COMPARE(Navigator::instance()->depth(), 1);
    QCOMPARE(shell(*stage)->index(), 1);
    QVERIFY(pageShown(*stage, 1, QStringLiteral("/nodes/")));
    QVERIFY(!stage->item(QStringLiteral("profilesMessageBar")));
}

void TestHomeScreens::noPickerOpensTheTrialPage()
{
    m_server.setReply(QStringLiteral("/trial-locations"),
                      StandInReply{404, QByteArray("application/json"), "{}", {}});
    auto stage = signedInAs(QStringLiteral("newcomer")); // no node yet
    QVERIFY(stage);
    QTRY_VERIFY(stage->item(QStringLiteral("offerTrial")));
    stage->click(stage->item(QStringLiteral("offerTrial")));
    // The trial page takes the picker's place; the list hears at once that it closed.
    QTRY_VERIFY(stage->item(QStringLiteral("webPageScreen")));
    QCOMPARE(stage->text(QStringLiteral("webPageTitle")), QStringLiteral("Start free trial"));
    QCOMPARE(stage->item(QStringLiteral("webPageScreen"))->property("path").toString(),
             QStringLiteral("/product/trial/"));
    QCOMPARE(Navigator::instance()->depth(), 2);
    QVERIFY(!stage->item(QStringLiteral("trialPickerScreen")));
    QCOMPARE(reloadsAsked(), 1);
    QVERIFY(!stage->item(QStringLiteral("profilesMessageBar")));
    Navigator::instance()->back();
    QTRY_COMPARE(Navigator::instance()->depth(), 1);
}

void TestHomeScreens::lostSignInDuringASilentReloadSignsOut()
{
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_COMPARE(cardNames(*stage).size(), 4);
    m_server.expireSessions(QStringLiteral("demo"));
    Api::refreshProfiles(); // a silent reload, while the list shows
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    QVERIFY(!stage->item(QStringLiteral("homeShell")));
    QVERIFY(!m_store->values.contains(QStringLiteral("token")));
    QVERIFY(m_script.calls().contains(QStringLiteral("disconnect")));
}

void TestHomeScreens::logOutWhileConnectedDisconnectsFirst()
{
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_COMPARE(cardNames(*stage).size(), 4);
    QQuickItem *power =
        visibleItems(stage->window->contentItem(), QStringLiteral("cardPower")).first();
    // The card grows when its flag arrives: a hand waits until the control stays put.
    QVERIFY(keepsItsPlace(power));
    stage->click(power);
    QTRY_VERIFY(m_script.calls().join(QLatin1Char(' ')).contains(QLatin1String("connect client")));
    m_script.stage(QStringLiteral("connected"));

    stage->click(stage->item(QStringLiteral("profilesLogout")));
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    QVERIFY(m_script.calls().contains(QStringLiteral("disconnect")));
    QVERIFY(!m_store->values.contains(QStringLiteral("token")));
}

void TestHomeScreens::tabsAreBuiltOnFirstVisitAndKept()
{
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_COMPARE(cardNames(*stage).size(), 4);
    tapTab(*stage, 0); // Home while Home shows: nothing
    QCOMPARE(reloadsAsked(), 0);

    tapTab(*stage, 2);
    QTRY_COMPARE(shell(*stage)->index(), 2);
    QVERIFY(pageShown(*stage, 2, QStringLiteral("/my-account/orders/")));
    QPointer<WebTabState> orders = shell(*stage)->webTab(2);
    QVERIFY(!shell(*stage)->webTab(1));
    QCOMPARE(reloadsAsked(), 0);

    tapTab(*stage, 0);
    QTRY_COMPARE(shell(*stage)->index(), 0);
    QCOMPARE(reloadsAsked(), 1);
    QVERIFY(stage->item(QStringLiteral("profilesList")));
    tapTab(*stage, 2);
    QTRY_COMPARE(shell(*stage)->index(), 2);
    QCOMPARE(shell(*stage)->webTab(2), orders.data()); // the same tab, kept
    QCOMPARE(stage->item(QStringLiteral("homeBarItem2"))->property("selected").toBool(), true);
}

void TestHomeScreens::backKeys()
{
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_COMPARE(cardNames(*stage).size(), 4);
    // On Home the keys do nothing.
    QTest::keyClick(stage->window, Qt::Key_Escape);
    QTest::keyClick(stage->window, Qt::Key_Left, Qt::AltModifier);
    QTest::qWait(50);
    QCOMPARE(shell(*stage)->index(), 0);
    QCOMPARE(reloadsAsked(), 0);

    tapTab(*stage, 2);
    QVERIFY(pageShown(*stage, 2, QStringLiteral("/my-account/orders/")));
    WebTabState *orders = shell(*stage)->webTab(2);
    // One page further inside the tab, with the keyboard in the page.
    orders->load(QStringLiteral("/my-account/view-order/101/"));
    QVERIFY(pageShown(*stage, 2, QStringLiteral("/view-order/101/")));
    stage->click(stage->item(QStringLiteral("webView")));
    QTRY_VERIFY(orders->controller()->canGoBack());
    const int pageReloads = reloadsAsked(); // order pages ask for their own
    QTest::keyClick(stage->window, Qt::Key_Escape);
    QVERIFY(pageShown(*stage, 2, QStringLiteral("/my-account/orders/")));
    QCOMPARE(shell(*stage)->index(), 2);
    QCOMPARE(reloadsAsked(), pageReloads);

    // Ctrl+Alt+Left is not a back key.
    QTest::keyClick(stage->window, Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier);
    QTest::qWait(100);
    QCOMPARE(shell(*stage)->index(), 2);
    // Back until the tab has no history left: then Home shows and a reload is asked for.
    for (int i = 0; i < 6 && shell(*stage)->index() == 2; ++i) {
        QTest::keyClick(stage->window, Qt::Key_Left, Qt::AltModifier);
        QTest::qWait(300);
    }
    QCOMPARE(shell(*stage)->index(), 0);
    QCOMPARE(reloadsAsked(), pageReloads + 1);
}

void TestHomeScreens::keysActAfterAPageCloses_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("statistics") << "statsScreen";
    QTest::newRow("renewal page") << "webPageScreen";
    QTest::newRow("trial picker") << "trialPickerScreen";
}

void TestHomeScreens::keysActAfterAPageCloses()
{
    QFETCH(QString, page);
    const bool trial = page == QLatin1String("trialPickerScreen");
    auto stage = signedInAs(trial ? QStringLiteral("used") : QStringLiteral("demo"));
    QVERIFY(stage);
    if (trial) {
        QTRY_VERIFY(stage->item(QStringLiteral("offerTrial")));
        stage->click(stage->item(QStringLiteral("offerTrial")));
    } else {
        QTRY_COMPARE(cardNames(*stage).size(), 4);
        const bool renewal = page == QLatin1String("webPageScreen");
        QQuickItem *tap =
            onCard(*stage, renewal ? QStringLiteral("Warsaw-1") : QStringLiteral("Frankfurt-1"),
                   QStringLiteral("cardTap"));
        QVERIFY(tap);
        // In the card's padding, where only the card's own tap is.
        QVERIFY(keepsItsPlace(tap));
        QTest::mouseClick(stage->window, Qt::LeftButton, {},
                          tap->mapToScene(QPointF(4, 4)).toPoint());
        if (renewal) {
            QTRY_VERIFY(stage->item(QStringLiteral("renewalAction")));
            stage->click(stage->item(QStringLiteral("renewalAction")));
        }
    }
    QTRY_VERIFY(stage->item(page));
    QCOMPARE(Navigator::instance()->depth(), 2);
    // Closed with its own back control, as a user does.
    const QString back = page == QLatin1String("statsScreen") ? QStringLiteral("statsBack")
        : page == QLatin1String("webPageScreen")              ? QStringLiteral("webPageBack")
                                                              : QStringLiteral("trialBack");
    stage->click(stage->item(back));
    QTRY_COMPARE(Navigator::instance()->depth(), 1);
    QVERIFY(stage->settle());

    // Without a click into the shell, the first Escape on a web tab without history goes Home.
    shell(*stage)->_select(1);
    QVERIFY(pageShown(*stage, 1, QStringLiteral("/nodes/")));
    QTest::keyClick(stage->window, Qt::Key_Escape);
    QTRY_COMPARE(shell(*stage)->index(), 0);
    shell(*stage)->_select(1);
    QTRY_COMPARE(shell(*stage)->index(), 1);
    QTest::keyClick(stage->window, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(shell(*stage)->index(), 0);
}

void TestHomeScreens::signOutInsideAPageKeepsTheToken()
{
    auto stage = signedInAs(QStringLiteral("demo"));
    QVERIFY(stage);
    QTRY_COMPARE(cardNames(*stage).size(), 4);
    const QString token = m_store->values.value(QStringLiteral("token"));
    tapTab(*stage, 3);
    QVERIFY(pageShown(*stage, 3, QStringLiteral("/my-account/edit-account/")));
    shell(*stage)->webTab(3)->controller()->runScript(
        QStringLiteral("location.href = '/my-account/customer-logout/?_wpnonce=5f2a'"));
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    // Only the pages' sign-in went: the token and the VPN stay.
    QCOMPARE(m_store->values.value(QStringLiteral("token")), token);
    QVERIFY(!m_script.calls().contains(QStringLiteral("disconnect")));
}

MIRASK_WEB_TEST_MAIN(TestHomeScreens)
#include "test_home_screens.moc"
