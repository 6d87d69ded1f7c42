// A web tab's state driven through a scripted view: loads through signed-in addresses, the
// sign-in reloads, the navigation rules, and the card payment watch with a scripted clock
// and order-status sequence from the stand-in.
#include "core/api.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/web/web_scripts.h"
#include "screens/web/web_navigation.h"
#include "screens/web/web_tab_state.h"
#include "standin/standin_server.h"
#include "standin/standin_site.h"
#include "support/await_task.h"
#include "support/memory_store.h"
#include "support/scripted_opener.h"
#include "support/scripted_clock.h"
#include "support/scripted_web_controller.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Poll period handed to the tab through setDefaultsForTests; tickedUntil moves m_timers by exactly
// this much, so one tick fires one poll.
constexpr auto poll = 60ms;
// Sign-in reload step; signInReloads expects the n-th reload in a row to fall due n steps later,
// e.g. the second one after 2 × 80 ms = 160 ms.
constexpr auto retryStep = 80ms;
// A card payment page address; navigating to it in the view is refused, handed to m_opener and
// starts the payment watch.
const QString card = QStringLiteral("https://checkout.stripe.com/c/pay/cs_1");

// Builds a 200 JSON reply for /order-status; e.g. order(1050, true) gives
// {"id":1050,"number":"1050","paid":true,"total":"€9.00"}.
StandInReply order(qint64 id, bool paid, const QString &total = QStringLiteral("€9.00"))
{
    // The first arg fills both %1 places, so id and number always match; the two-argument arg then
    // fills %2 and %3, and the paid flag goes in unquoted as a JSON boolean.
    const QByteArray body = QStringLiteral(R"({"id":%1,"number":"%1","paid":%2,"total":"%3"})")
                                .arg(id)
                                .arg(paid ? "true" : "false", total)
                                .toUtf8();
    return StandInReply{200, QByteArray("application/json"), body, {}};
}

// One confirmation the tab asked for; the test closes it.
struct Prompt
{
    // What the prompt callback received, compared against the paid order's reply by the watch
    // tests.
    QString number;
    QString total;
    // Set by a test to let a held prompt finish; the prompt coroutine only checks it while
    // m_promptsClose is false.
    bool closed = false;
};

} // namespace

// Each slot drives one WebTabState through a ScriptedWebController, with m_server answering
// /web-link and /order-status, m_opener standing for the outside browser, and m_timers and m_now
// moved only by hand.
class TestWebTabState : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around every function and every data
    // row.
    void initTestCase();
    void init();
    void cleanup();

    void loadsThroughAFreshSignedInAddress();
    void failedLoadShowsTheErrorText_data();
    void failedLoadShowsTheErrorText();
    void retryLoadsTheTabsOwnPage();
    void signInReloads_data();
    void signInReloads();
    void noSignInCheckOutsideTheServicesPages_data();
    void noSignInCheckOutsideTheServicesPages();
    void pageScriptsRunAtStartAndFinish();
    void orderPagesAskForAProfileReload();
    void progressIsPublished();
    void resetToHome_data();
    void resetToHome();
    void goBackIfPossible_data();
    void goBackIfPossible();
    void clearSessionNeverFails();
    void signOutAddressIsBlockedAndReported();
    void linksForOtherApplications_data();
    void linksForOtherApplications();
    void newWindowLoadsInTheSameView();
    void tabWithoutViewDoesNothing();

    // The watch tests combine queued /order-status replies, m_timers ticks for polls and m_now
    // jumps for elapsed time.
    void watchPollsUntilPaid();
    void iHavePaidWhileUnpaidShowsMessage();
    void checksDoNotOverlap();
    void firstReplyFixesTheOrder();
    void paidWithoutIdOrTotal();
    void watchEndsSilentlyAfterThirtyMinutes();
    void secondCardPaymentWithinThreeSeconds();
    void openerFailingTwice();
    void stopWaitingLoadsOrders();
    void resumeHook_data();
    void resumeHook();
    void disposalDuringWatch();
    void disposalBeforeTheOrdersPage();

private:
    // A started tab for `path` whose first load has been handed to its view.
    WebTabState *openTab(const QString &path = QStringLiteral("/nodes/"));
    // Starts a watch with a card payment page and waits until its first check has gone out.
    void startWatch();
    // Returns true once `done` holds; each call advances at most one poll.
    bool tickedUntil(const std::function<bool()> &done);
    int statusRequests() const;
    // Queries of /order-status requests in arrival order; a check that does not yet know its order
    // sends an empty query.
    QStringList statusQueries() const;
    // Counts /web-link requests, one per signed-in address the tab asked for.
    int webLinkRequests() const;
    QString pathOf(const QUrl &url) const { return url.path(); }

    // Listens once for the whole run; init clears its replies, delays and recorded requests for
    // each test.
    StandInServer m_server;
    std::shared_ptr<MemoryStore> m_store = std::make_shared<MemoryStore>();
    // Replaced in init so opened addresses, close requests and scripted answers never carry over
    // between tests.
    std::shared_ptr<ScriptedOpener> m_opener;
    // Milliseconds returned by the clock given to the tab; the 30-minute and 3-second rules are
    // reached by adding to it directly.
    qint64 m_now = 0;
    // The tab's timers (sign-in retries, payment polls) move only when the test moves them.
    ScriptedClock m_timers;
    // Each call of the prompt callback appends one entry; the list is cleared in init.
    QList<Prompt> m_prompts;
    // When true every prompt returns at once; when false a prompt waits until its entry is marked
    // closed.
    bool m_promptsClose = true;
    // Owns the tab; resetting it is how the disposal tests close a tab mid-flight.
    std::unique_ptr<WebTabState> m_tab;
    // Not owning: the controller is moved into m_tab, so this pointer is valid only while m_tab
    // lives.
    ScriptedWebController *m_view = nullptr;
};

// Also called from resumeHook's scope guard to put the default timing and prompt back after that
// test.
void TestWebTabState::initTestCase()
{
    QVERIFY(m_server.listen());
    // The listening address must exist first, since every endpoint is pointed at
    // m_server.baseUrl().
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    // A stored token makes loads go through the signed-in address request;
    // failedLoadShowsTheErrorText checks it survives failures.
    m_store->values.insert(QStringLiteral("token"), QString::fromLatin1(StandInServer::demoToken));
    PlatformServices::setSecureStore(m_store);
    // Installs the clock, the timing, the prompt and the timer source; resumeHook swaps them
    // before opening its tab, so a tab uses whatever is set when it is made.
    WebTabState::setDefaultsForTests(
        [this] { return m_now; }, WebTabState::Timing{poll, retryStep},
        [this](QPointer<QQuickItem>, QString number, QString total) -> QCoro::Task<> {
            m_prompts.append(Prompt{number, total});
            // Index taken right after the append so later prompts do not change which entry this
            // one waits on.
            const int index = int(m_prompts.size()) - 1;
            // Re-checks every 10 ms; with m_promptsClose true the loop never runs and the prompt
            // ends at once.
            while (!m_promptsClose && !m_prompts[index].closed)
                co_await QCoro::sleepFor(10ms);
        },
        &m_timers);
}

void TestWebTabState::init()
{
    m_server.clearReplies();
    m_server.clearRequests();
    // Delays are reset because several tests slow these paths down.
    m_server.setDelay(QStringLiteral("/web-link"), 0ms);
    m_server.setDelay(QStringLiteral("/order-status"), 0ms);
    m_opener = std::make_shared<ScriptedOpener>();
    PlatformServices::setAddressOpener(m_opener);
    // A non-zero base for the tab's clock; elapsed-time rules are measured from the time a watch
    // began.
    m_now = 1'000'000;
    m_prompts.clear();
    m_promptsClose = true;
}

void TestWebTabState::cleanup()
{
    // The tab goes first, taking its controller with it, and only then is the dangling view
    // pointer cleared.
    m_tab.reset();
    m_view = nullptr;
    // Whatever the tab left running finds it gone.
    QTest::qWait(20);
}

WebTabState *TestWebTabState::openTab(const QString &path)
{
    // Replacing m_tab destroys any tab a test opened earlier.
    m_tab = std::make_unique<WebTabState>();
    m_tab->setPath(path);
    auto view = std::make_unique<ScriptedWebController>();
    m_view = view.get();
    m_tab->setController(std::move(view));
    m_tab->start();
    // Either outcome ends the wait; it only warns, because failed-load tests expect an error and
    // no load at all.
    if (!QTest::qWaitFor([this] { return !m_view->loads.isEmpty() || !m_tab->error().isEmpty(); }))
        qWarning("the first load never ended");
    return m_tab.get();
}

int TestWebTabState::statusRequests() const
{
    return int(statusQueries().size());
}

QStringList TestWebTabState::statusQueries() const
{
    QStringList queries;
    for (const StandInRequest &request : m_server.requests()) {
        if (request.path.endsWith(QLatin1String("/order-status")))
            queries << request.query;
    }
    return queries;
}

int TestWebTabState::webLinkRequests() const
{
    int count = 0;
    for (const StandInRequest &request : m_server.requests())
        count += request.path.endsWith(QLatin1String("/web-link"));
    return count;
}

// One poll tick when no check is running, then whether `done` holds; inside QTRY_VERIFY it
// ticks until it does.
bool TestWebTabState::tickedUntil(const std::function<bool()> &done)
{
    // No tick while a check is running, so ticks never stack checks; QTRY_VERIFY calls this
    // repeatedly with events processed in between.
    if (m_tab && !m_tab->checking())
        m_timers.advance(poll);
    return done();
}

void TestWebTabState::startWatch()
{
    // false means the view was told not to follow the address itself.
    QVERIFY(!m_view->navigate(card));
    // The first check goes out asynchronously after the browser is opened.
    QTRY_VERIFY(statusRequests() >= 1);
}

void TestWebTabState::loadsThroughAFreshSignedInAddress()
{
    WebTabState *tab = openTab(QStringLiteral("/my-account/edit-account/"));
    QCOMPARE(m_view->loads.size(), 1);
    const QUrl first = m_view->loads.first();
    QCOMPARE(first.path(), QStringLiteral("/my-account/edit-account/"));
    // A fresh signed-in address carries the hand-off parameter in its query.
    QVERIFY(first.query().contains(QLatin1String(StandInSite::handOffParameter)));
    QVERIFY(tab->error().isEmpty());

    awaitTask(tab->load());
    QCOMPARE(m_view->loads.size(), 2);
    // Each load asks the service anew; no signed-in address is used twice.
    QCOMPARE(webLinkRequests(), 2);
    QVERIFY(m_view->loads.at(1) != first);
}

void TestWebTabState::failedLoadShowsTheErrorText_data()
{
    // Every row, whether refused, signed out, malformed or a bad address, must end in the same
    // loadFailedText.
    QTest::addColumn<StandInReply>("reply");
    QTest::newRow("lost sign-in") << StandInReply{401, QByteArray("application/json"), "{}", {}};
    QTest::newRow("refused") << StandInReply{
        500, QByteArray("application/json"), R"({"error":"Could not open page."})", {}};
    QTest::newRow("malformed reply") << StandInReply{200, QByteArray("application/json"), "{", {}};
    QTest::newRow("address without a scheme")
        << StandInReply{200, QByteArray("application/json"), R"({"url":"127.0.0.1/nodes/"})", {}};
    QTest::newRow("address that does not parse")
        << StandInReply{200, QByteArray("application/json"), R"({"url":"http://[::1/nodes/"})", {}};
}

void TestWebTabState::failedLoadShowsTheErrorText()
{
    QFETCH(StandInReply, reply);
    m_server.setReply(QStringLiteral("/web-link"), reply);
    WebTabState *tab = openTab();
    QSignalSpy logout(tab, &WebTabState::logoutRequested);
    QTRY_COMPARE(tab->error(), WebTabState::loadFailedText);
    QVERIFY(m_view->loads.isEmpty());
    // Gives a late logout signal time to appear before counting it.
    QTest::qWait(50);
    QCOMPARE(logout.count(), 0);
    // The user stays signed in to the app.
    QVERIFY(m_store->values.contains(QStringLiteral("token")));

    // Back to the default reply, so the next load succeeds and clears the error.
    m_server.clearReplies();
    awaitTask(tab->load());
    QVERIFY(tab->error().isEmpty());
    QCOMPARE(m_view->loads.size(), 1);
}

void TestWebTabState::retryLoadsTheTabsOwnPage()
{
    WebTabState *tab = openTab();
    // Set only after the first load succeeded, so just the explicit load to ordersPath fails.
    m_server.setReply(QStringLiteral("/web-link"),
                      StandInReply{503, QByteArray("text/plain"), "down", {}});
    // Loading ordersPath fails here, but retry must still go back to the tab's own /nodes/ page.
    awaitTask(tab->load(WebTabState::ordersPath));
    QCOMPARE(tab->error(), WebTabState::loadFailedText);
    m_server.clearReplies();
    // Cleared so first() below is the retry's own /web-link request.
    m_server.clearRequests();
    tab->retry();
    QVERIFY(tab->error().isEmpty()); // the page view returns at once
    QTRY_COMPARE(m_view->loads.size(), 2);
    QCOMPARE(m_view->loads.at(1).path(), QStringLiteral("/nodes/"));
    QCOMPARE(m_server.requests().first().body, QByteArray(R"({"path":"/nodes/"})"));
}

void TestWebTabState::signInReloads_data()
{
    QTest::addColumn<QStringList>("answers"); // of the sign-in check, one per finished page
    QTest::addColumn<int>("reloads");
    QTest::addColumn<int>("retriesAfter");
    QTest::newRow("signed in") << QStringList{"yes"} << 0 << 0;
    QTest::newRow("still handing off") << QStringList{"wait"} << 0 << 0;
    QTest::newRow("no answer") << QStringList{"<none>"} << 0 << 0;
    QTest::newRow("signed out once") << QStringList{"no", "yes"} << 1 << 0;
    QTest::newRow("signed out three times") << QStringList{"no", "no", "no"} << 2 << 2;
    // Trace: no (0→1, reload), no (1→2, reload), yes (count back to 0), no (reload), no (reload),
    // no (count already 2, no reload): 4 reloads, ending at 2.
    QTest::newRow("signed in between")
        << QStringList{"no", "no", "yes", "no", "no", "no"} << 4 << 2;
}

void TestWebTabState::signInReloads()
{
    QFETCH(QStringList, answers);
    QFETCH(int, reloads);
    QFETCH(int, retriesAfter);
    WebTabState *tab = openTab();
    const QString page = m_server.baseUrl() + QStringLiteral("/nodes/");
    for (const QString &answer : answers) {
        const qsizetype loadsBefore = m_view->loads.size();
        // An empty optional is the no-result case.
        m_view->results << (answer == QLatin1String("<none>") ? std::nullopt
                                                              : std::optional<QVariant>(answer));
        const int retriesBefore = tab->signInRetries();
        m_view->finish(page);
        // Waits until the scripted result was used and every evaluated script got its answer.
        QTRY_VERIFY(m_view->results.isEmpty());
        QTRY_COMPARE(m_view->answered, m_view->evaluated.size());
        // The rule this test holds the tab to: only a "no" reloads, and only while fewer than two
        // reloads ran in a row.
        const bool reloading = answer == QLatin1String("no") && retriesBefore < 2;
        if (reloading) {
            // The n-th reload in a row waits n steps.
            const auto wait = retryStep * (retriesBefore + 1);
            // Exactly one timer pending, due at now + wait.
            QCOMPARE(m_timers.dueTimes(), QList<std::chrono::milliseconds>{m_timers.now + wait});
            // One millisecond early nothing loads; at the due time the reload happens.
            m_timers.advance(wait - 1ms);
            QCOMPARE(m_view->loads.size(), loadsBefore);
            m_timers.advance(1ms);
            QTRY_COMPARE(m_view->loads.size(), loadsBefore + 1);
            // Its new address comes from the service, for the tab's own page.
            QCOMPARE(m_view->loads.last().path(), QStringLiteral("/nodes/"));
        } else {
            // Without a reload no single-shot timer may be pending, and three steps on still
            // nothing loads.
            QCOMPARE(m_timers.pending(ScriptedClock::Kind::Once), 0);
            m_timers.advance(retryStep * 3);
            QCOMPARE(m_view->loads.size(), loadsBefore);
        }
    }
    // The first load plus every reload.
    QCOMPARE(m_view->loads.size(), 1 + reloads);
    QCOMPARE(tab->signInRetries(), retriesAfter);
    QCOMPARE(m_view->evaluated.size(), answers.size());
    QCOMPARE(m_view->evaluated.first(), WebScripts::signInCheck());
}

void TestWebTabState::noSignInCheckOutsideTheServicesPages_data()
{
    // %1 is replaced by the site address; each row is a page where the sign-in check must not run.
    QTest::addColumn<QString>("page");
    QTest::newRow("another site") << "https://example.org/nodes/";
    QTest::newRow("REST address") << "%1/wp-json/pev/v1/profiles";
    QTest::newRow("hand-off running") << "%1/nodes/?pev_app_login=x";
    QTest::newRow("sign-out page") << "%1/my-account/customer-logout/";
}

void TestWebTabState::noSignInCheckOutsideTheServicesPages()
{
    QFETCH(QString, page);
    openTab();
    m_view->results << QVariant(QStringLiteral("no"));
    m_view->finish(page.contains(QLatin1String("%1")) ? page.arg(m_server.baseUrl()) : page);
    QCOMPARE(m_timers.pending(ScriptedClock::Kind::Once), 0);
    m_timers.advance(retryStep * 3);
    // Nothing evaluated, so the queued "no" is never used.
    QVERIFY(m_view->evaluated.isEmpty());
    QCOMPARE(m_view->loads.size(), 1);
}

void TestWebTabState::pageScriptsRunAtStartAndFinish()
{
    openTab();
    m_view->results << QVariant(QStringLiteral("yes"));
    m_view->finish(m_server.baseUrl() + QStringLiteral("/nodes/"));
    // Trim at start; trim and sign-out at finish.
    QCOMPARE(m_view->scripts,
             (QStringList{WebScripts::pageTrim(), WebScripts::pageTrim(), WebScripts::signOut()}));
}

void TestWebTabState::orderPagesAskForAProfileReload()
{
    openTab();
    const int before = Api::instance()->profilesChanged();
    // Order and order-received pages each raise profilesChanged once.
    m_view->finish(m_server.baseUrl() + QStringLiteral("/my-account/view-order/101/"));
    QCOMPARE(Api::instance()->profilesChanged(), before + 1);
    m_view->finish(m_server.baseUrl() + QStringLiteral("/checkout/order-received/101/?key=k"));
    QCOMPARE(Api::instance()->profilesChanged(), before + 2);
    // The match goes by path: a view-order page on another host counts too.
    m_view->finish(QStringLiteral("https://example.org/view-order/3/"));
    QCOMPARE(Api::instance()->profilesChanged(), before + 3);
    // The orders list itself does not count.
    m_view->finish(m_server.baseUrl() + QStringLiteral("/my-account/orders/"));
    QCOMPARE(Api::instance()->profilesChanged(), before + 3);
}

void TestWebTabState::progressIsPublished()
{
    WebTabState *tab = openTab();
    QCOMPARE(tab->progress(), 0);
    QSignalSpy changes(tab, &WebTabState::progressChanged);
    // Every report is published, falling values included, and progress keeps the last one.
    m_view->reportProgress(40);
    m_view->reportProgress(100);
    m_view->reportProgress(10);
    QCOMPARE(changes.count(), 3);
    QCOMPARE(tab->progress(), 10);
}

void TestWebTabState::resetToHome_data()
{
    QTest::addColumn<QString>("current"); // %1: the service's site
    QTest::addColumn<bool>("reloads");
    // An empty address does not trigger a reload.
    QTest::newRow("no address yet") << "" << false;
    QTest::newRow("own page") << "%1/nodes/" << false;
    QTest::newRow("own page with a query") << "%1/nodes/?orderby=price" << false;
    QTest::newRow("own page without the slash") << "%1/nodes" << false;
    QTest::newRow("another page of the site") << "%1/my-account/orders/" << true;
    QTest::newRow("another site") << "https://example.org/nodes/" << true;
}

void TestWebTabState::resetToHome()
{
    QFETCH(QString, current);
    QFETCH(bool, reloads);
    WebTabState *tab = openTab();
    // Two signed-out pages in a row: the count is 2, and only a reload starts it again.
    m_view->results << QVariant(QStringLiteral("no")) << QVariant(QStringLiteral("no"));
    m_view->finish(m_server.baseUrl() + QStringLiteral("/nodes/"));
    QTRY_COMPARE(m_timers.pending(ScriptedClock::Kind::Once), 1);
    m_timers.advance(retryStep);
    QTRY_COMPARE(m_view->loads.size(), 2);
    m_view->finish(m_server.baseUrl() + QStringLiteral("/nodes/"));
    QTRY_COMPARE(m_timers.pending(ScriptedClock::Kind::Once), 1);
    // The second reload in a row waits two steps.
    m_timers.advance(retryStep * 2);
    QTRY_COMPARE(m_view->loads.size(), 3);
    QCOMPARE(tab->signInRetries(), 2);

    m_view->address =
        current.contains(QLatin1String("%1")) ? current.arg(m_server.baseUrl()) : current;
    awaitTask(tab->resetToHome());
    // Only leaving the home page reloads, and that reload sets signInRetries back to 0.
    QCOMPARE(m_view->loads.size(), reloads ? 4 : 3);
    QCOMPARE(tab->signInRetries(), reloads ? 0 : 2);
    if (reloads)
        QCOMPARE(m_view->loads.last().path(), QStringLiteral("/nodes/"));
}

void TestWebTabState::goBackIfPossible_data()
{
    QTest::addColumn<bool>("history");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("wentBack");
    QTest::newRow("no history") << false << false << false;
    QTest::newRow("history") << true << false << true;
    QTest::newRow("going back fails") << true << true << false;
}

void TestWebTabState::goBackIfPossible()
{
    QFETCH(bool, history);
    QFETCH(bool, fails);
    QFETCH(bool, wentBack);
    WebTabState *tab = openTab();
    m_view->history = history;
    m_view->backFails = fails;
    // awaitTask hands back the task's bool.
    QCOMPARE(awaitTask(tab->goBackIfPossible()), wentBack);
    QCOMPARE(m_view->backs, wentBack ? 1 : 0);
}

void TestWebTabState::clearSessionNeverFails()
{
    WebTabState *tab = openTab();
    awaitTask(tab->clearSession());
    // With cookie clearing failing, clearSession must still complete; the view sees both attempts.
    m_view->cookiesFail = true;
    awaitTask(tab->clearSession());
    QCOMPARE(m_view->cookieClears, 2);
}

void TestWebTabState::signOutAddressIsBlockedAndReported()
{
    WebTabState *tab = openTab();
    QSignalSpy logout(tab, &WebTabState::logoutRequested);
    // The app's sign-out scheme address is refused in the view.
    QVERIFY(!m_view->navigate(QStringLiteral("pev://logout")));
    // The answer comes first; the callback runs after it.
    QCOMPARE(logout.count(), 0);
    QTRY_COMPARE(logout.count(), 1);
    // The site's sign-out page, even from a frame (second argument false), is blocked and reported
    // too.
    QVERIFY(!m_view->navigate(m_server.baseUrl() + QStringLiteral("/my-account/customer-logout/"),
                              false));
    QTRY_COMPARE(logout.count(), 2);
    // Neither block loads a page or hands anything to the opener.
    QCOMPARE(m_view->loads.size(), 1);
    QVERIFY(m_opener->opened.isEmpty());
}

void TestWebTabState::linksForOtherApplications_data()
{
    // Per row: the address, whether it came from the main frame and from the user, the opener's
    // answer, and whether it was handed on and a message shown.
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<ScriptedOpener::Answer>("answer");
    QTest::addColumn<bool>("handedOn");
    QTest::addColumn<bool>("message");
    using A = ScriptedOpener::Answer;
    QTest::newRow("wallet app opens")
        << "bitcoin:bc1q?amount=1" << true << true << A::Opened << true << false;
    QTest::newRow("in a frame") << "bitcoin:bc1q?amount=1" << false << true << A::Opened << true
                                << false;
    QTest::newRow("wallet link, no app")
        << "https://link.trustwallet.com/send" << true << true << A::NotOpened << true << true;
    QTest::newRow("opener fails") << "mailto:a@b.example" << true << true << A::Fails << true
                                  << true;
    // file and smb addresses are never handed on, even with a user click.
    QTest::newRow("file") << "file:///etc/passwd" << true << true << A::Opened << false << false;
    QTest::newRow("smb") << "smb://host/share" << true << true << A::Opened << false << false;
    // Without a user click nothing is handed on, whatever the scheme.
    QTest::newRow("wallet app, by the page itself")
        << "bitcoin:bc1q?amount=1" << true << false << A::Opened << false << false;
    QTest::newRow("e-mail, by a frame itself")
        << "mailto:a@b.example" << false << false << A::Opened << false << false;
    // Handed on, but the address given to the opener must have lost its attach part.
    QTest::newRow("e-mail asking for a file")
        << "mailto:a@b.example?attach=/etc/passwd" << true << true << A::Opened << true << false;
    QTest::newRow("ssh in a frame")
        << "ssh://root@host" << false << true << A::Opened << false << false;
}

void TestWebTabState::linksForOtherApplications()
{
    QFETCH(QString, link);
    QFETCH(bool, mainFrame);
    QFETCH(bool, byUser);
    QFETCH(ScriptedOpener::Answer, answer);
    QFETCH(bool, handedOn);
    QFETCH(bool, message);
    WebTabState *tab = openTab();
    QSignalSpy messages(tab, &WebTabState::message);
    // Every opener call in this row gets the same answer.
    m_opener->fallback = answer;
    QVERIFY(!m_view->navigate(link, mainFrame, byUser));
    // Handing on happens asynchronously.
    QTest::qWait(50);
    // The exact address the tab should give the opener.
    const QUrl handed = WebNavigation::forOtherProgram(QUrl(link));
    QCOMPARE(m_opener->opened, handedOn ? QList<QUrl>{handed} : QList<QUrl>{});
    QVERIFY(!handed.toString().contains(QLatin1String("attach")));
    QCOMPARE(messages.count(), message ? 1 : 0);
    if (message) {
        QCOMPARE(messages.first().at(0).toString(), WebTabState::walletFailedText);
        // Message shown for 6000 ms.
        QCOMPARE(messages.first().at(1).toInt(), 6000);
    }
    // The view loads nothing and no watch starts in any row.
    QCOMPARE(m_view->loads.size(), 1);
    QVERIFY(!tab->watching());
}

void TestWebTabState::newWindowLoadsInTheSameView()
{
    WebTabState *tab = openTab();
    tab->openNewWindow(QUrl(m_server.baseUrl() + QStringLiteral("/product/trial/")));
    // An ordinary page from a new window loads in this view right away.
    QCOMPARE(m_view->loads.size(), 2);
    QCOMPARE(m_view->loads.last().path(), QStringLiteral("/product/trial/"));

    // A link for another application in a new window goes on only on the user's click.
    const QUrl wallet(QStringLiteral("bitcoin:bc1q?amount=1"));
    // No user-click flag, so it is not handed on.
    tab->openNewWindow(wallet);
    QTest::qWait(50);
    QCOMPARE(m_opener->opened, QList<QUrl>{});
    tab->openNewWindow(wallet, true);
    QTRY_COMPARE(m_opener->opened, QList<QUrl>{wallet});
    QCOMPARE(m_view->loads.size(), 2);
}

void TestWebTabState::tabWithoutViewDoesNothing()
{
    // The home shell may call on a tab whose view never came.
    WebTabState tab;
    tab.setPath(QStringLiteral("/nodes/"));
    tab.start();
    awaitTask(tab.resetToHome());
    QCOMPARE(awaitTask(tab.goBackIfPossible()), false);
    // ignoreMessage has to come before the call that prints the warning.
    QTest::ignoreMessage(QtWarningMsg, "Clearing the web cookies failed: the tab has no web view");
    awaitTask(tab.clearSession());
    QTest::ignoreMessage(QtWarningMsg, "Opening a new window failed: the tab has no web view");
    tab.openNewWindow(QUrl(QStringLiteral("https://example.org/")));
    QTest::ignoreMessage(QtWarningMsg, "Loading \"/nodes/\" failed: the tab has no web view");
    awaitTask(tab.load());
    // A load without a view still sets the error text.
    QCOMPARE(tab.error(), WebTabState::loadFailedText);
}

void TestWebTabState::watchPollsUntilPaid()
{
    WebTabState *tab = openTab();
    // Two unpaid replies, then a paid one with its own total.
    m_server.queueReplies(
        QStringLiteral("/order-status"),
        {order(1050, false), order(1050, false), order(1050, true, QStringLiteral("€11.00"))});
    const int reloadsBefore = Api::instance()->profilesChanged();
    QSignalSpy messages(tab, &WebTabState::message);

    QVERIFY(!m_view->navigate(card));
    QVERIFY(!tab->watching()); // the decision is answered before the watch begins
    QTRY_VERIFY(tab->watching());
    QCOMPARE(m_opener->opened, QList<QUrl>{QUrl(card)});
    // The orders page loads while the browser shows the payment.
    QTRY_COMPARE(m_view->loads.size(), 2);
    QCOMPARE(m_view->loads.at(1).path(), WebTabState::ordersPath);

    QTRY_VERIFY(tickedUntil([this] { return m_prompts.size() == 1; }));
    QCOMPARE(m_prompts.first().number, QStringLiteral("1050"));
    QCOMPARE(m_prompts.first().total, QStringLiteral("€11.00"));
    // The first check asks without an id; once 1050 is known, the next two ask for it.
    QCOMPARE(statusQueries(), (QStringList{QString(), "id=1050", "id=1050"}));
    QCOMPARE(Api::instance()->profilesChanged(), reloadsBefore + 1);
    // One request to close the browser after payment.
    QCOMPARE(m_opener->closeRequests, 1); // its failure is ignored
    QTRY_COMPARE(m_view->loads.size(), 3);
    // After the prompt the tab opens the paid order's page.
    QCOMPARE(m_view->loads.at(2).path(), QStringLiteral("/my-account/view-order/1050/"));
    QVERIFY(!tab->watching());
    QVERIFY(!tab->polling());
    QCOMPARE(messages.count(), 0);
    // No repeating timer remains, so three more ticks send nothing.
    QCOMPARE(m_timers.pending(ScriptedClock::Kind::Every), 0);
    m_timers.advance(poll * 3);
    QCOMPARE(statusRequests(), 3);
    QVERIFY(!tab->checking());
}

void TestWebTabState::iHavePaidWhileUnpaidShowsMessage()
{
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, false));
    startWatch();
    QSignalSpy messages(tab, &WebTabState::message);
    // Asked between two ticks (a tap during a tick's check does nothing).
    QTRY_VERIFY([&] {
        if (!tab->checking() && messages.isEmpty())
            tab->confirmPaid();
        return !messages.isEmpty();
    }());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().at(0).toString(), WebTabState::notPaidYetText);
    // Shown for 4000 ms.
    QCOMPARE(messages.first().at(1).toInt(), 4000);
    // A tick of the timer says nothing.
    const int before = statusRequests();
    // Two more ticked checks, still unpaid, add no message.
    QTRY_VERIFY(tickedUntil([&] { return statusRequests() >= before + 2; }));
    QCOMPARE(messages.count(), 1);
    QVERIFY(tab->watching());
}

void TestWebTabState::checksDoNotOverlap()
{
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, true));
    // Holds the paid prompt open, so the check stays running.
    m_promptsClose = false; // the paid path stays in its dialog
    QSignalSpy messages(tab, &WebTabState::message);
    startWatch();
    QTRY_COMPARE(m_prompts.size(), 1);
    // The watch has already ended, but the check is still in its prompt.
    QVERIFY(tab->checking());
    QVERIFY(!tab->watching());
    // Neither a tap nor the app's return starts a second check while this one runs.
    tab->confirmPaid();
    tab->applicationActivated();
    // Real time only lets events run; m_timers does not move by itself.
    QTest::qWait(int(poll.count()) * 3);
    QCOMPARE(statusRequests(), 1);
    QCOMPARE(messages.count(), 0);
    // Closing the prompt lets the paid path go on to the order page.
    m_prompts.first().closed = true;
    QTRY_COMPARE(m_view->loads.size(), 3);
    QTRY_VERIFY(!tab->checking());
}

void TestWebTabState::firstReplyFixesTheOrder()
{
    WebTabState *tab = openTab();
    // Whatever the service would pick later, the watch asks for the order it first named.
    m_server.queueReplies(QStringLiteral("/order-status"), {order(1050, false)});
    m_server.setReply(QStringLiteral("/order-status"), order(2000, false));
    startWatch();
    QTRY_VERIFY(tickedUntil([this] { return statusRequests() == 3; }));
    QCOMPARE(statusQueries().mid(0, 3), (QStringList{QString(), "id=1050", "id=1050"}));
    QCOMPARE(tab->orderId(), std::optional<qint64>(1050));
}

// A paid reply with no id and no total still prompts, with an empty total, and opens order 0's
// page.
void TestWebTabState::paidWithoutIdOrTotal()
{
    openTab();
    m_server.setReply(QStringLiteral("/order-status"),
                      StandInReply{200, QByteArray("application/json"), R"({"paid":true})", {}});
    startWatch();
    QTRY_COMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.first().total, QString());
    QTRY_COMPARE(m_view->loads.size(), 3);
    QCOMPARE(m_view->loads.at(2).path(), QStringLiteral("/my-account/view-order/0/"));
}

void TestWebTabState::watchEndsSilentlyAfterThirtyMinutes()
{
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, false));
    QSignalSpy messages(tab, &WebTabState::message);
    startWatch();
    // 29 min 59 s after the watch began, a tick still checks and the watch goes on.
    m_now += std::chrono::milliseconds(29min + 59s).count();
    const int before = statusRequests();
    QTRY_VERIFY(tickedUntil([&] { return statusRequests() > before; }));
    QVERIFY(tab->watching());
    // Reaching exactly 30 minutes, the next tick ends the watch with no message and no prompt.
    m_now += 1000;
    QTRY_VERIFY(tickedUntil([&] { return !tab->watching(); }));
    QVERIFY(!tab->polling());
    const int after = statusRequests();
    QCOMPARE(m_timers.pending(ScriptedClock::Kind::Every), 0);
    m_timers.advance(poll * 3);
    QCOMPARE(statusRequests(), after);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(m_prompts.size(), 0);
}

void TestWebTabState::secondCardPaymentWithinThreeSeconds()
{
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, false));
    startWatch();
    QTRY_COMPARE(tab->orderId(), std::optional<qint64>(1050));
    const qsizetype loads = m_view->loads.size();

    // Only 2999 ms after the first watch: the repeat is refused, not opened, and loads nothing.
    m_now += 2999;
    QVERIFY(!m_view->navigate(card + QStringLiteral("?again")));
    QTest::qWait(50);
    QCOMPARE(m_opener->opened.size(), 1);
    QCOMPARE(m_view->loads.size(), loads);

    // A check of the first watch is still waiting for the service when the second begins.
    m_server.setDelay(QStringLiteral("/order-status"), 200ms);
    QTRY_VERIFY(tickedUntil([&] { return tab->checking(); }));
    m_server.setReply(QStringLiteral("/order-status"), order(1077, false));
    // Cleared so statusQueries shows only the new watch's checks.
    m_server.clearRequests();
    // Now exactly 3000 ms, enough for a second watch.
    m_now += 1;
    QVERIFY(!m_view->navigate(card + QStringLiteral("?again")));
    QTRY_COMPARE(m_opener->opened.size(), 2);
    QTRY_COMPARE(m_view->loads.size(), loads + 1);
    // The new watch asks the service for an order anew, and the late answer about the first
    // watch's order does not become the order of the second.
    QTRY_VERIFY_WITH_TIMEOUT(tickedUntil([this] { return statusQueries().contains(QString()); }),
                             2000);
    QTRY_VERIFY_WITH_TIMEOUT(tickedUntil([&] { return tab->orderId() == 1077; }), 2000);
    // Longer than the delay, so any late answer has arrived before the order is read again.
    QTest::qWait(500);
    QCOMPARE(tab->orderId(), std::optional<qint64>(1077));
    QVERIFY(tab->watching());
}

void TestWebTabState::openerFailingTwice()
{
    WebTabState *tab = openTab();
    // Both tries fail: the first is not opened, the second fails outright.
    m_opener->answers = {ScriptedOpener::Answer::NotOpened, ScriptedOpener::Answer::Fails};
    QSignalSpy messages(tab, &WebTabState::message);
    QSignalSpy watching(tab, &WebTabState::watchingChanged);
    QVERIFY(!m_view->navigate(card));
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.first().at(0).toString(), WebTabState::browserFailedText);
    QCOMPARE(messages.first().at(1).toInt(), 4000);
    QCOMPARE(m_opener->opened.size(), 2);
    QVERIFY(!tab->watching());
    // Watching went on and then off again.
    QCOMPARE(watching.count(), 2); // the banner showed while the browser was tried
    // The orders page still loads though the browser never opened.
    QTRY_COMPARE(m_view->loads.size(), 2);
    QCOMPARE(m_view->loads.at(1).path(), WebTabState::ordersPath);
    QCOMPARE(m_timers.pending(ScriptedClock::Kind::Every), 0);
    m_timers.advance(poll * 3);
    // No checks at all without an opened browser.
    QCOMPARE(statusRequests(), 0);
    QVERIFY(!tab->polling());
}

void TestWebTabState::stopWaitingLoadsOrders()
{
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, false));
    startWatch();
    const qsizetype loads = m_view->loads.size();
    // Ends the watch and its polling at once, then loads the orders page.
    tab->stopWaiting();
    QVERIFY(!tab->watching());
    QVERIFY(!tab->polling());
    QTRY_COMPARE(m_view->loads.size(), loads + 1);
    QCOMPARE(m_view->loads.last().path(), WebTabState::ordersPath);
    // A check already running may finish; after that nothing more is asked.
    QTRY_VERIFY(!tab->checking());
    const int after = statusRequests();
    QCOMPARE(m_timers.pending(ScriptedClock::Kind::Every), 0);
    m_timers.advance(poll * 3);
    QCOMPARE(statusRequests(), after);
}

void TestWebTabState::resumeHook_data()
{
    // Rows straddle the 3-second boundary: 2999 ms does not check, 3000 ms does.
    QTest::addColumn<int>("after"); // milliseconds since the watch began
    QTest::addColumn<bool>("checks");
    QTest::newRow("2 s") << 2000 << false;
    QTest::newRow("2.999 s") << 2999 << false;
    QTest::newRow("3 s") << 3000 << true;
    QTest::newRow("a minute") << 60000 << true;
}

void TestWebTabState::resumeHook()
{
    QFETCH(int, after);
    QFETCH(bool, checks);
    // Slow ticks: only the resume hook can ask in between.
    WebTabState::setDefaultsForTests(
        [this] { return m_now; }, WebTabState::Timing{1h, retryStep},
        [](QPointer<QQuickItem>, QString, QString) -> QCoro::Task<> { co_return; }, &m_timers);
    // Restores the defaults on leaving the test, also when it fails.
    auto restore = qScopeGuard([this] { initTestCase(); });
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, false));
    startWatch();
    // The first check has finished before the app is resumed.
    QTRY_VERIFY(!tab->checking());
    QCOMPARE(statusRequests(), 1);
    m_now += after;
    tab->applicationActivated();
    QTest::qWait(50);
    QCOMPARE(statusRequests(), checks ? 2 : 1);
}

void TestWebTabState::disposalDuringWatch()
{
    WebTabState *tab = openTab();
    m_server.setReply(QStringLiteral("/order-status"), order(1050, true));
    // Delayed 150 ms so the paid answer comes after the tab is gone.
    m_server.setDelay(QStringLiteral("/order-status"), 150ms);
    startWatch();
    QPointer<WebTabState> watched(tab);
    // Closed while the check waits for the service: no dialog, nothing more.
    m_tab.reset();
    // 300 ms covers the delayed answer.
    QTest::qWait(300);
    QCOMPARE(statusRequests(), 1);
    QCOMPARE(m_prompts.size(), 0);
    // The QPointer shows the tab object was really destroyed.
    QVERIFY(!watched);
}

void TestWebTabState::disposalBeforeTheOrdersPage()
{
    openTab();
    // Holds signed-in addresses 100 ms so the orders page request is still pending.
    m_server.setDelay(QStringLiteral("/web-link"), 100ms);
    QVERIFY(!m_view->navigate(card));
    QTRY_COMPARE(m_opener->opened.size(), 1);
    // The second /web-link request is the orders page load.
    QTRY_COMPARE(webLinkRequests(), 2);
    // The browser opened; the tab goes while the orders page is being asked for.
    m_tab.reset();
    QTest::qWait(300);
    // With the tab gone before its orders page, no status check is ever sent.
    QCOMPARE(statusRequests(), 0);
}

// Builds main(), running every slot in declaration order; the moc include supplies the meta-object
// for this class declared in a .cpp.
QTEST_MAIN(TestWebTabState)
#include "test_web_tab_state.moc"
