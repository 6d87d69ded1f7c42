// The home shell's state with web tabs driven through scripted views: the live-shell slot,
// what selecting a tab does, going back, and the sign-out of all tabs.
#include "core/api.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/home/home_shell.h"
#include "screens/home/home_shell_state.h"
#include "standin/standin_server.h"
#include "support/memory_store.h"
#include "support/scripted_web_controller.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The page for web tab n is paths[n − 1]; tab 0, Home, has no web tab.
const QString paths[] = {QStringLiteral("/nodes/"), QStringLiteral("/my-account/orders/"),
                         QStringLiteral("/my-account/edit-account/")};

// A view that notes, in one log for all tabs, when its cookies are cleared; `hold` keeps
// the clearing waiting.
class LoggingView : public ScriptedWebController
{
public:
    // The log pointer is shared by all three views and is not owned; the name is the tab's path.
    LoggingView(QStringList *log, QString name) : m_log(log), m_name(std::move(name)) { }

    // When set, clearCookies does not finish until the test completes it.
    std::shared_ptr<Completion> hold;

    // The name is logged before any wait, so the log shows which clearings have started even while
    // one is held.
    QCoro::Task<> clearCookies() override
    {
        *m_log << m_name;
        // Waits on a copy of the shared pointer, which keeps the Completion alive even if `hold`
        // is reset meanwhile.
        if (const std::shared_ptr<Completion> waiting = hold)
            co_await waiting->wait(std::chrono::milliseconds(-1));
        co_await ScriptedWebController::clearCookies();
    }

private:
    QStringList *m_log;
    QString m_name;
};

} // namespace

class TestHomeShellState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void holdsTheSlotWhileItLives();
    void select_data();
    void select();
    void showTabReachesTheShell();
    void back_data();
    void back();
    void keys_data();
    void keys();
    void routeBackOnlyFromHome_data();
    void routeBackOnlyFromHome();
    void logoutAll_data();
    void logoutAll();
    void secondSignOutDoesNothing();

private:
    // Builds the web tab of tab `tab` as the shell's QML does on its first visit.
    WebTabState *build(int tab);
    // Api's profilesChanged counter keeps running across tests, so reloads are counted from
    // m_reloadsBefore.
    int reloads() const { return Api::instance()->profilesChanged() - m_reloadsBefore; }
    int webLinkRequests() const;

    StandInServer m_server;
    std::shared_ptr<MemoryStore> m_store = std::make_shared<MemoryStore>();
    std::unique_ptr<HomeShellState> m_shell;
    // Owns the tab states; m_shell holds only pointers to them through attachTab.
    std::vector<std::unique_ptr<WebTabState>> m_tabs;
    // Views indexed by tab − 1, owned by their tab states; nulled in init so no pointer from an
    // earlier test is used.
    std::array<LoggingView *, 3> m_views{};
    // The order in which views began clearing cookies, across all tabs.
    QStringList m_cleared;
    int m_reloadsBefore = 0;
};

void TestHomeShellState::initTestCase()
{
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    m_store->values.insert(QStringLiteral("token"), QString::fromLatin1(StandInServer::demoToken));
    PlatformServices::setSecureStore(m_store);
}

// Clears the recorded requests and cookie log, then builds a new shell, which takes the live-shell
// slot.
void TestHomeShellState::init()
{
    m_server.clearRequests();
    m_cleared.clear();
    m_views = {};
    m_shell = std::make_unique<HomeShellState>();
    m_reloadsBefore = Api::instance()->profilesChanged();
}

// The shell goes before the tab states it points to.
void TestHomeShellState::cleanup()
{
    m_shell.reset();
    m_tabs.clear();
    QTest::qWait(20); // whatever the tabs left running finds them gone
}

// Same order as QML: path, view, start, then attach. Waits for the view's first load; a missing
// load only warns, and the test then fails on its own checks.
WebTabState *TestHomeShellState::build(int tab)
{
    auto state = std::make_unique<WebTabState>();
    state->setPath(paths[tab - 1]);
    auto view = std::make_unique<LoggingView>(&m_cleared, paths[tab - 1]);
    // The raw pointer is kept before ownership moves into the state.
    m_views[size_t(tab - 1)] = view.get();
    state->setController(std::move(view));
    state->start();
    m_shell->attachTab(tab, state.get());
    m_tabs.push_back(std::move(state));
    // A copy for the lambda to capture, since m_views is reassigned by later builds.
    LoggingView *made = m_views[size_t(tab - 1)];
    if (!QTest::qWaitFor([made] { return !made->loads.isEmpty(); }))
        qWarning("the tab's first load never came");
    return m_tabs.back().get();
}

int TestHomeShellState::webLinkRequests() const
{
    int count = 0;
    // A matching path adds 1 through the bool-to-int conversion.
    for (const StandInRequest &request : m_server.requests())
        count += request.path.endsWith(QLatin1String("/web-link"));
    return count;
}

void TestHomeShellState::holdsTheSlotWhileItLives()
{
    // Making a HomeShellState fills the slot, and destroying it empties the slot only if that
    // shell still holds it.
    QCOMPARE(HomeShell::liveShell(), m_shell.get());
    // A new shell made before the old one goes keeps the slot.
    auto newer = std::make_unique<HomeShellState>();
    QCOMPARE(HomeShell::liveShell(), newer.get());
    m_shell.reset();
    QCOMPARE(HomeShell::liveShell(), newer.get());
    newer.reset();
    QCOMPARE(HomeShell::liveShell(), nullptr);
}

void TestHomeShellState::select_data()
{
    // Each row selects `from`, optionally builds `to` and sends it to its own page or elsewhere,
    // then selects `to`.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("built");      // the web tab of `to` was built before
    QTest::addColumn<QString>("showing"); // what that tab shows: "own" or "other" page
    QTest::addColumn<int>("reloadsAsked");
    QTest::addColumn<bool>("resets"); // the tab goes back to its own page

    QTest::newRow("Home while Home shows") << 0 << 0 << false << "" << 0 << false;
    // Coming back to Home from a web tab expects one reload of profiles.
    QTest::newRow("Home from Orders") << 2 << 0 << false << "" << 1 << false;
    QTest::newRow("Orders for the first time") << 0 << 2 << false << "" << 0 << false;
    // Reselecting a tab that has moved off its own page expects a reset, which is one new web-link
    // request.
    QTest::newRow("Nodes while Nodes shows another page") << 1 << 1 << true << "other" << 0 << true;
    QTest::newRow("Nodes while Nodes shows its own page") << 1 << 1 << true << "own" << 0 << false;
    // A tab elsewhere is reset even when reached from another tab.
    QTest::newRow("Account from Home, elsewhere since") << 0 << 3 << true << "other" << 0 << true;
    QTest::newRow("Orders from Nodes, on its own page") << 1 << 2 << true << "own" << 0 << false;
}

void TestHomeShellState::select()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, built);
    QFETCH(QString, showing);
    QFETCH(int, reloadsAsked);
    QFETCH(bool, resets);

    // The starting tab is selected before its web tab is built, as when the user first opens it.
    m_shell->_select(from);
    if (from > 0)
        build(from);
    // When `to` equals `from`, the tab built for `from` serves both.
    if (built && to != from)
        build(to);
    if (built) {
        LoggingView *view = m_views[size_t(to - 1)];
        // Ends the load on the tab's own path or on /cart/, a page that is not its own.
        view->finish(
            m_server.baseUrl()
            + (showing == QLatin1String("own") ? paths[to - 1] : QStringLiteral("/cart/")));
    }
    QTest::qWait(20);
    // Both baselines are taken after setup, so only requests caused by the second select are
    // counted.
    const int linksBefore = webLinkRequests();
    m_reloadsBefore = Api::instance()->profilesChanged();
    QSignalSpy indexChanges(m_shell.get(), &HomeShellState::indexChanged);

    m_shell->_select(to);
    QCOMPARE(m_shell->index(), to);
    // Selecting the tab already shown emits no indexChanged.
    QCOMPARE(indexChanges.size(), from == to ? 0 : 1);
    QCOMPARE(reloads(), reloadsAsked);
    if (to > 0)
        QVERIFY(m_shell->visited(to));
    // A reset loads the tab's own page through a new signed-in address.
    if (resets)
        QTRY_COMPARE(webLinkRequests(), linksBefore + 1);
    else
        QTest::qWait(50);
    QCOMPARE(webLinkRequests(), linksBefore + (resets ? 1 : 0));
}

void TestHomeShellState::showTabReachesTheShell()
{
    // HomeShell::showTab reaches this state through the live-shell slot, selects tab 1 and marks
    // it visited.
    QVERIFY(!m_shell->visited(1));
    HomeShell::showTab();
    QCOMPARE(m_shell->index(), 1);
    QVERIFY(m_shell->visited(1));
    // One flag per web tab, 1 to 3; only Nodes has been visited.
    QCOMPARE(m_shell->visitedList(), (QList<bool>{true, false, false}));
}

void TestHomeShellState::back_data()
{
    QTest::addColumn<int>("tab");
    // "failing" has history but its back call fails; that row, like "no history", expects a return
    // to Home with one reload.
    QTest::addColumn<QString>("view"); // "history", "no history", "none" (never came)
    QTest::addColumn<int>("indexAfter");
    QTest::addColumn<int>("pageBacks");
    QTest::addColumn<int>("reloadsAsked");

    QTest::newRow("on Home") << 0 << "" << 0 << 0 << 0;
    QTest::newRow("a web tab with history") << 2 << "history" << 2 << 1 << 0;
    QTest::newRow("a web tab without history") << 2 << "no history" << 0 << 0 << 1;
    QTest::newRow("a web tab whose view failed to go back") << 3 << "failing" << 0 << 0 << 1;
    QTest::newRow("a web tab without a state") << 1 << "none" << 0 << 0 << 1;
}

void TestHomeShellState::back()
{
    QFETCH(int, tab);
    QFETCH(QString, view);
    QFETCH(int, indexAfter);
    QFETCH(int, pageBacks);
    QFETCH(int, reloadsAsked);

    m_shell->_select(tab);
    LoggingView *scripted = nullptr;
    if (tab > 0 && view != QLatin1String("none")) {
        build(tab);
        scripted = m_views[size_t(tab - 1)];
        // "failing" has history too, so the shell tries to go back in the page, and the view then
        // reports failure.
        scripted->history = view == QLatin1String("history") || view == QLatin1String("failing");
        scripted->backFails = view == QLatin1String("failing");
    }
    const int linksBefore = webLinkRequests();
    m_reloadsBefore = Api::instance()->profilesChanged();

    bool done = false;
    // State is passed as parameters rather than captured, because parameters are copied into the
    // coroutine frame while captures die with the lambda temporary.
    auto going = [](HomeShellState *shell, bool *back) -> QCoro::Task<> {
        co_await shell->_back();
        *back = true;
    }(m_shell.get(), &done);
    QTRY_VERIFY(done);
    QCOMPARE(m_shell->index(), indexAfter);
    QCOMPARE(reloads(), reloadsAsked);
    if (scripted)
        QCOMPARE(scripted->backs, pageBacks);
    // The tab left behind keeps its page.
    QTest::qWait(20);
    // Going back never fetches a new signed-in address.
    QCOMPARE(webLinkRequests(), linksBefore);
}

void TestHomeShellState::keys_data()
{
    using A = HomeShellState::KeyAction;
    // Escape alone and Alt+Left, on the keypad too, mean Back; any further modifier or another
    // arrow means None; the system back key means RouteBack.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<A>("action");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << A::Back;
    QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << A::None;
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier)
                              << A::Back;
    QTest::newRow("Alt+Left on the keypad")
        << int(Qt::Key_Left) << (Qt::AltModifier | Qt::KeypadModifier) << A::Back;
    QTest::newRow("Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers() << A::None;
    QTest::newRow("Control+Alt+Left")
        << int(Qt::Key_Left) << (Qt::AltModifier | Qt::ControlModifier) << A::None;
    QTest::newRow("Shift+Alt+Left")
        << int(Qt::Key_Left) << (Qt::AltModifier | Qt::ShiftModifier) << A::None;
    QTest::newRow("Meta+Alt+Left")
        << int(Qt::Key_Left) << (Qt::AltModifier | Qt::MetaModifier) << A::None;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << A::None;
    QTest::newRow("the back key") << int(Qt::Key_Back) << Qt::KeyboardModifiers() << A::RouteBack;
}

void TestHomeShellState::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(HomeShellState::KeyAction, action);
    QCOMPARE(HomeShellState::keyAction(key, modifiers), action);
}

void TestHomeShellState::routeBackOnlyFromHome_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("letThrough");
    QTest::addColumn<int>("indexAfter");
    // Only Home lets a route back through; from Orders it is refused and the shell ends on Home,
    // which QTRY allows to settle.
    QTest::newRow("Home") << 0 << true << 0;
    QTest::newRow("Orders") << 2 << false << 0;
}

void TestHomeShellState::routeBackOnlyFromHome()
{
    QFETCH(int, tab);
    QFETCH(bool, letThrough);
    QFETCH(int, indexAfter);
    m_shell->_select(tab);
    QCOMPARE(m_shell->allowRouteBack(), letThrough);
    QTRY_COMPARE(m_shell->index(), indexAfter);
}

void TestHomeShellState::logoutAll_data()
{
    // Tabs are built in the user's order, but clearing is expected in tab order: 3, 1, 2 clears
    // paths 0, 1, 2.
    QTest::addColumn<QList<int>>("built"); // in the order the user opened them
    QTest::addColumn<QStringList>("cleared");
    QTest::newRow("no web tab opened") << QList<int>{} << QStringList{};
    QTest::newRow("all three") << QList<int>{3, 1, 2} << QStringList{paths[0], paths[1], paths[2]};
    QTest::newRow("only Orders") << QList<int>{2} << QStringList{paths[1]};
}

void TestHomeShellState::logoutAll()
{
    QFETCH(QList<int>, built);
    QFETCH(QStringList, cleared);
    for (const int tab : built) {
        m_shell->_select(tab);
        build(tab);
    }
    // logout is emitted once, after all clearing, and loggingOut stays true afterwards.
    QSignalSpy logout(m_shell.get(), &HomeShellState::logout);
    m_shell->logoutAll();
    QTRY_COMPARE(logout.size(), 1);
    // In tab order, each before the gate hears.
    QCOMPARE(m_cleared, cleared);
    QVERIFY(m_shell->loggingOut());
}

// Holds tab 1's clearing so the second call comes while the first sign-out is still running.
void TestHomeShellState::secondSignOutDoesNothing()
{
    for (int tab = 1; tab <= 3; ++tab)
        build(tab);
    m_views[0]->hold = std::make_shared<Completion>();
    QSignalSpy logout(m_shell.get(), &HomeShellState::logout);
    m_shell->logoutAll();
    m_shell->logoutAll(); // while the first runs
    // Only tab 1 has started, so the tabs clear one after another and the second call started
    // nothing.
    QCOMPARE(m_cleared, QStringList{paths[0]});
    m_views[0]->hold->complete();
    QTRY_COMPARE(logout.size(), 1);
    // A call after the sign-out has finished also does nothing: no second logout and no repeated
    // clearing.
    m_shell->logoutAll(); // and after it
    QTest::qWait(20);
    QCOMPARE(logout.size(), 1);
    QCOMPARE(m_cleared, (QStringList{paths[0], paths[1], paths[2]}));
}

QTEST_MAIN(TestHomeShellState)
#include "test_home_shell_state.moc"
