// The service's pages in a real web view (Qt WebEngine under Xvfb) against the stand-in
// site: the page scripts, the sign-in reloads, the navigation rules and a whole card payment.
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/web/web_scripts.h"
#include "screens/web/web_tab_state.h"
#include "standin/standin_server.h"
#include "standin/standin_site.h"
#include "support/await_task.h"
#include "support/find_item.h"
#include "support/memory_store.h"
#include "support/scripted_opener.h"
#include "support/web_test_main.h"
#include "support/web_stage.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QQuickStyle>
#include <QtTest>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A JavaScript string literal of `text`.
QString quoted(const QString &text)
{
    // Serialises a one-element JSON array and strips its brackets, which leaves a double-quoted,
    // escaped string that JavaScript accepts as a literal; for example a"b becomes ["a\"b"], then
    // "a\"b". Every selector, markup row and address put into page scripts goes through here, so
    // quotes inside them cannot end the script's own string.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// Builds a script that evaluates to the computed display value of the first element matching
// `selector`, as the page's styles resolve it rather than its inline style.
QString displayOf(const QString &selector)
{
    return QStringLiteral("getComputedStyle(document.querySelector(%1)).display")
        .arg(quoted(selector));
}

// Records whatever would be handed to the system's handlers by anyone in the process: the
// web view itself must never launch anything.
class DesktopCatcher : public QObject
{
    Q_OBJECT

public:
    // Every address the system handlers received since init(); cleanup() fails the test unless it
    // is still empty.
    QList<QUrl> launched;

public slots:
    // Registered by name through QDesktopServices::setUrlHandler, so this must stay a slot called
    // handle that takes a QUrl.
    void handle(const QUrl &address) { launched << address; }
};

// Each of these schemes is routed to m_desktop in initTestCase and released in cleanupTestCase;
// http and https are included, so even a plain web address handed to the system is caught.
const char *const caughtSchemes[] = {"pev",     "file",   "smb",  "ssh",
                                     "bitcoin", "mailto", "http", "https"};

} // namespace

// QtTest runs initTestCase once, then init and cleanup around each test function and each data
// row, and the tests in declaration order; tabs from shared() outlive single tests, so a later
// test sees the page a former one left.
class TestWebPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pageIsTrimmed();
    void trimRunsOnceEvenWhenRunAgain();
    // Each _data slot adds the columns and rows that the slot of the same name reads with QFETCH,
    // and that slot runs once per row.
    void ordersOnlyPages_data();
    void ordersOnlyPages();
    void menuLinks_data();
    void menuLinks();
    void signOutClicks_data();
    void signOutClicks();
    void signInCheckAnswers_data();
    void signInCheckAnswers();
    void signedOutPageReloadsTwiceThenStops();
    void cookiesAreSharedAndCleared();
    void paymentLinks_data();
    void paymentLinks();
    void pagesHandOnNothingByThemselves_data();
    void pagesHandOnNothingByThemselves();
    void cardPaymentIsWatchedUntilPaid();
    void newWindowsOpenInTheSameView();

private:
    // True when any request recorded since the last clearRequests() has exactly this path; the
    // query string is not part of the match.
    bool requested(const QString &path) const;
    // The query strings of recorded requests whose path ends in /order-status, in the order they
    // arrived.
    QStringList statusQueries() const;
    // A tab on `path` that tests share while it stays on that page.
    WebStage &shared(const QString &path);

    StandInServer m_server;
    // Made when the object is built so initTestCase can put the token in before handing the store
    // to PlatformServices.
    std::shared_ptr<MemoryStore> m_store = std::make_shared<MemoryStore>();
    // Replaced in every init(), so its opened list holds only what the current test handed on.
    std::shared_ptr<ScriptedOpener> m_opener;
    // Clicks the element that `selector` names with the mouse, as a user does.
    bool userClick(WebStage &stage, const QString &selector) const;

    // Order number and total from each call of the payment prompt hook set in initTestCase,
    // cleared per test.
    QList<QPair<QString, QString>> m_prompts;
    // Tabs keyed by their starting path; each lives until cleanupTestCase clears the map.
    std::map<QString, std::unique_ptr<WebStage>> m_shared;
    DesktopCatcher m_desktop;
};

void TestWebPages::initTestCase()
{
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    m_store->values.insert(QStringLiteral("token"), QString::fromLatin1(StandInServer::demoToken));
    PlatformServices::setSecureStore(m_store);
    // The same scheme list is unset in cleanupTestCase.
    for (const char *scheme : caughtSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "handle");
    // The clock is real time, the timings are 200 ms and 400 ms, and the prompt hook only records
    // its arguments and finishes at once, so the retry and payment-watch tests complete within
    // their waits.
    WebTabState::setDefaultsForTests(
        [] { return QDateTime::currentMSecsSinceEpoch(); }, WebTabState::Timing{200ms, 400ms},
        [this](QPointer<QQuickItem>, QString number, QString total) -> QCoro::Task<> {
            m_prompts.append({number, total});
            co_return;
        });
}

void TestWebPages::cleanup()
{
    // Any address reaching a system handler during the test fails it here, whatever the test
    // checked itself.
    QCOMPARE(m_desktop.launched, QList<QUrl>{});
}

void TestWebPages::init()
{
    // Replies and requests from the previous test are dropped, so requested() and statusQueries()
    // see only this test's traffic.
    m_server.clearReplies();
    m_server.clearRequests();
    m_desktop.launched.clear();
    // A new opener per test keeps hand-offs from earlier tests out of m_opener->opened.
    m_opener = std::make_shared<ScriptedOpener>();
    PlatformServices::setAddressOpener(m_opener);
    m_prompts.clear();
}

void TestWebPages::cleanupTestCase()
{
    // The tabs go first, and the scheme handlers are released only after them.
    m_shared.clear();
    for (const char *scheme : caughtSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

WebStage &TestWebPages::shared(const QString &path)
{
    // operator[] inserts an empty pointer the first time a path is asked for, so the stage is
    // built only then.
    std::unique_ptr<WebStage> &stage = m_shared[path];
    if (!stage) {
        stage = std::make_unique<WebStage>(path);
        // The #rows container is appended to #main once the page has finished; menuLinks,
        // signOutClicks and paymentLinks fill it. If ready() or waitForPage fails, the stage is
        // still kept without #rows, and the caller's own ready() check reports it.
        if (stage->ready() && stage->waitForPage(path))
            stage->js(
                QStringLiteral("document.getElementById('main').insertAdjacentHTML('beforeend', "
                               "'<div id=rows></div>'); 1"));
    }
    // The reference stays valid across tests because the map owns the stage until cleanupTestCase.
    return *stage;
}

QStringList TestWebPages::statusQueries() const
{
    QStringList queries;
    for (const StandInRequest &request : m_server.requests()) {
        if (request.path.endsWith(QLatin1String("/order-status")))
            queries << request.query;
    }
    return queries;
}

bool TestWebPages::userClick(WebStage &stage, const QString &selector) const
{
    // The element is scrolled to the middle of the view first, so its centre is on screen; the
    // script returns that centre in view coordinates as "x,y", rounded, so a box at left 100 and
    // width 51 gives x = 126.
    const QString at =
        stage.js(QStringLiteral("(function () { const e = document.querySelector(%1);"
                                " e.scrollIntoView({block: 'center'});"
                                " const r = e.getBoundingClientRect();"
                                " return Math.round(r.left + r.width / 2) + ',' +"
                                " Math.round(r.top + r.height / 2); })()")
                     .arg(quoted(selector)));
    // Anything but exactly two parts means the script did not return a point, for example when the
    // selector matched nothing.
    const QStringList xy = at.split(QLatin1Char(','));
    QQuickItem *view = findItem(stage.tab(), QStringLiteral("webView"));
    if (xy.size() != 2 || !view)
        return false;
    // The page's point is taken relative to the webView item and mapped into the window's scene,
    // where QTest delivers the click.
    const QPointF point = view->mapToScene(QPointF(xy[0].toInt(), xy[1].toInt()));
    // A real mouse click in the window, unlike element.click() in a script; paymentLinks uses it
    // where only a user's click should hand an address on.
    QTest::mouseClick(stage.window(), Qt::LeftButton, {}, point.toPoint());
    return true;
}

bool TestWebPages::requested(const QString &path) const
{
    for (const StandInRequest &request : m_server.requests()) {
        // Exact comparison: a path with a trailing slash does not match one without it.
        if (request.path == path)
            return true;
    }
    return false;
}

void TestWebPages::pageIsTrimmed()
{
    WebStage stage(QStringLiteral("/my-account/"));
    QVERIFY(stage.ready());
    QVERIFY(stage.waitForPage(QStringLiteral("/my-account/")));
    QCOMPARE(stage.js(QStringLiteral("document.body.className")),
             QStringLiteral("woocommerce-account logged-in admin-bar"));
    QCOMPARE(stage.js(displayOf(QStringLiteral("#masthead"))), QStringLiteral("none"));
    QCOMPARE(stage.js(displayOf(QStringLiteral("#wpadminbar"))), QStringLiteral("none"));
    QCOMPARE(stage.js(QStringLiteral("getComputedStyle(document.documentElement).marginTop")),
             QStringLiteral("0px"));
    QCOMPARE(stage.js(QStringLiteral("getComputedStyle(document.body).paddingTop")),
             QStringLiteral("0px"));
    QCOMPARE(
        stage.js(QStringLiteral("getComputedStyle(document.getElementById('content')).paddingTop")),
        QStringLiteral("12px"));
    // The orders, downloads and sign-out entries of the account menu are hidden, while
    // edit-account below stays shown.
    for (const char *entry : {"orders", "downloads", "customer-logout"}) {
        const QString selector =
            QStringLiteral(".woocommerce-MyAccount-navigation-link--") + QLatin1String(entry);
        QCOMPARE(stage.js(displayOf(selector)), QStringLiteral("none"));
    }
    QCOMPARE(
        stage.js(displayOf(QStringLiteral(".woocommerce-MyAccount-navigation-link--edit-account"))),
        QStringLiteral("list-item"));
    // The account menu stays on pages that are not about orders.
    QCOMPARE(stage.js(displayOf(QStringLiteral(".woocommerce-MyAccount-navigation"))),
             QStringLiteral("block"));
    // The orders-only marker is absent on the plain account page; ordersOnlyPages checks where it
    // appears.
    QCOMPARE(
        stage.js(QStringLiteral("document.documentElement.classList.contains('pev-orders-only')")),
        QStringLiteral("false"));
    // Links in the page's text stay.
    QCOMPARE(stage.js(displayOf(QStringLiteral("p a[href='/my-account/orders/']"))),
             QStringLiteral("inline"));
}

void TestWebPages::trimRunsOnceEvenWhenRunAgain()
{
    // A fresh tab, because this test replaces window.MutationObserver in the page.
    WebStage stage(QStringLiteral("/nodes/"));
    QVERIFY(stage.ready());
    QVERIFY(stage.waitForPage(QStringLiteral("/nodes/")));
    // Count the observers made from now on, as if the document were new to the script.
    QCOMPARE(stage.js(QStringLiteral(
                 "delete window.__pevObs; window.__made = 0; var Real = window.MutationObserver;"
                 "window.MutationObserver = function (f) { window.__made++; return new Real(f); }; "
                 "'ok'")),
             QStringLiteral("ok"));
    // The trim script runs three more times on a document that it has already trimmed once.
    for (int run = 0; run < 3; ++run)
        stage.state()->controller()->runScript(WebScripts::pageTrim());
    // One #pev-hide element and one new observer after three runs: the first rerun rebuilt the
    // observer because __pevObs was deleted, and the next two changed nothing.
    QCOMPARE(stage.js(QStringLiteral(
                 "document.querySelectorAll('#pev-hide').length + ',' + window.__made")),
             QStringLiteral("1,1"));
    // The page ends with two style elements in all, so the repeated runs did not stack extra
    // stylesheets.
    QCOMPARE(stage.js(QStringLiteral("document.querySelectorAll('style').length")),
             QStringLiteral("2"));
}

void TestWebPages::ordersOnlyPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ordersOnly");
    // Orders with or without a trailing slash and a single order's page count as orders-only;
    // orders-archive starts with the same letters but does not.
    QTest::newRow("orders") << "/my-account/orders" << true;
    QTest::newRow("orders/") << "/my-account/orders/" << true;
    QTest::newRow("an order") << "/my-account/view-order/7/" << true;
    QTest::newRow("orders archive") << "/my-account/orders-archive/" << false;
    QTest::newRow("account details") << "/my-account/edit-account/" << false;
}

void TestWebPages::ordersOnlyPages()
{
    QFETCH(QString, path);
    QFETCH(bool, ordersOnly);
    // All rows share one tab started on downloads, which is not orders-only, and each row moves it
    // on.
    WebStage &stage = shared(QStringLiteral("/my-account/downloads/"));
    QVERIFY(stage.ready());
    // The count of finished pages before the load lets waitForPage accept only a page that
    // finishes after it, not one seen earlier.
    const qsizetype pages = stage.finished().size();
    awaitTask(stage.state()->load(path));
    // The full address is passed here, where other calls pass only part of a path.
    QVERIFY(stage.waitForPage(m_server.baseUrl() + path, pages));
    QCOMPARE(
        stage.js(QStringLiteral("document.documentElement.classList.contains('pev-orders-only')")),
        ordersOnly ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(stage.js(displayOf(QStringLiteral(".woocommerce-MyAccount-navigation"))),
             ordersOnly ? QStringLiteral("none") : QStringLiteral("block"));
    // The content's float is checked only on orders-only pages, where the menu next to it is gone.
    if (ordersOnly)
        QCOMPARE(stage.js(QStringLiteral("getComputedStyle(document.querySelector('.woocommerce-"
                                         "MyAccount-content')).cssFloat")),
                 QStringLiteral("none"));
}

void TestWebPages::menuLinks_data()
{
    QTest::addColumn<QString>("markup"); // the element "t" is looked at
    QTest::addColumn<bool>("hidden");
    // Links to orders, downloads or sign-out inside a nav, a list item or an account side menu are
    // hidden, along with their list item; a single order, the archive, or links outside any menu
    // stay, as does sign-out outside a menu.
    QTest::newRow("menu link with a query")
        << "<nav><a id=t href='/my-account/orders/?page=2'>Orders</a></nav>" << true;
    QTest::newRow("its list item goes")
        << "<ul><li id=t><span><a href='/my-account/orders/'>Orders</a></span></li></ul>" << true;
    QTest::newRow("downloads, capitals, fragment")
        << "<ol><li id=t><a href='/My-Account/Downloads#all'>D</a></li></ol>" << true;
    QTest::newRow("no trailing slash")
        << "<nav><a id=t href='https://x.example/my-account/orders'>O</a></nav>" << true;
    QTest::newRow("sign-out in an account side menu")
        << "<div class=um-account-side><a id=t href='/?a=customer-logout'>Out</a></div>" << true;
    QTest::newRow("one order in a menu")
        << "<ul><li id=t><a href='/my-account/orders/15'>#15</a></li></ul>" << false;
    QTest::newRow("orders archive in a menu")
        << "<nav><a id=t href='/my-account/orders-archive/'>A</a></nav>" << false;
    QTest::newRow("outside any menu")
        << "<p><a id=t href='/my-account/orders/'>recent orders</a></p>" << false;
    QTest::newRow("sign-out outside any menu")
        << "<div><a id=t href='/my-account/customer-logout/'>Log out</a></div>" << false;
}

void TestWebPages::menuLinks()
{
    QFETCH(QString, markup);
    QFETCH(bool, hidden);
    // Shared tab on a product page with #rows; each row replaces the markup there.
    WebStage &stage = shared(QStringLiteral("/product/trial/"));
    QVERIFY(stage.ready());
    // Added after the page finished: the script's observer handles it.
    stage.js(
        QStringLiteral("document.getElementById('rows').innerHTML = %1; 1").arg(quoted(markup)));
    // The markup arrives after the page finished, so only the script's observer can hide it; the
    // test waits for the inline style to settle.
    QTRY_COMPARE(stage.js(QStringLiteral("document.getElementById('t').style.display === 'none'")),
                 hidden ? QStringLiteral("true") : QStringLiteral("false"));
    // For rows that stay visible the check above passes at once, so this pause gives a late
    // observer pass time to act before the computed style is checked again.
    QTest::qWait(100);
    QCOMPARE(stage.js(displayOf(QStringLiteral("#t")) + QStringLiteral(" === 'none'")),
             hidden ? QStringLiteral("true") : QStringLiteral("false"));
}

void TestWebPages::signOutClicks_data()
{
    QTest::addColumn<QString>("markup"); // added to the page; empty: the page's own links
    QTest::addColumn<QString>("target"); // selector of what is clicked
    QTest::addColumn<bool>("blocked");
    // An empty markup row clicks a sign-out link already on the account page; the blocked rows
    // must emit logout, and the last row instead follows its #details link.
    QTest::newRow("account menu entry")
        << ""
        << ".woocommerce-MyAccount-navigation-link--customer-logout a" << true;
    QTest::newRow("link in the text") << ""
                                      << "p a[href*='customer-logout']" << true;
    QTest::newRow("button named Sign Out") << "<button id=t> Sign\n Out </button>"
                                           << "#t" << true;
    QTest::newRow("inside a sign-out link")
        << "<a href='/wp-login.php?action=logout'><b id=t>Leave</b></a>"
        << "#t" << true;
    QTest::newRow("link named Log out") << "<a id=t href='#bye'>Log out</a>"
                                        << "#t" << true;
    QTest::newRow("other link") << "<a id=t href='#details'>Log in details</a>"
                                << "#t" << false;
}

void TestWebPages::signOutClicks()
{
    QFETCH(QString, markup);
    QFETCH(QString, target);
    QFETCH(bool, blocked);
    WebStage &stage = shared(QStringLiteral("/my-account/"));
    QVERIFY(stage.ready());
    // The old-style SIGNAL() form is used, so the tab's logout() signal is found by name at run
    // time.
    QSignalSpy logout(stage.tab(), SIGNAL(logout()));
    // The hash is cleared first so that #details left over from an earlier row cannot make the
    // unblocked check pass too soon.
    stage.js(QStringLiteral("location.hash = ''; document.getElementById('rows').innerHTML = %1; 1")
                 .arg(quoted(markup)));
    const qsizetype pages = stage.finished().size();
    // A script click, with no mouse involved.
    stage.js(QStringLiteral("document.querySelector(%1).click(); 1").arg(quoted(target)));
    if (blocked) {
        // A blocked click emits logout once, where an unblocked one reaches its hash target.
        QTRY_COMPARE(logout.count(), 1);
    } else {
        QTRY_COMPARE(stage.js(QStringLiteral("location.hash")), QStringLiteral("#details"));
    }
    // The 300 ms pause lets any second logout signal arrive before the count is checked exactly.
    QTest::qWait(300);
    QCOMPARE(logout.count(), blocked ? 1 : 0);
    // Nothing was loaded: the site never saw a sign-out.
    QCOMPARE(stage.finished().size(), pages);
    QVERIFY(!requested(QStringLiteral("/my-account/customer-logout/")));
    QVERIFY(!requested(QStringLiteral("/wp-login.php")));
    QCOMPARE(stage.js(QStringLiteral("location.pathname")), QStringLiteral("/my-account/"));
    // After each row the tab is still signed in on the account page, so the next row can share it.
    QCOMPARE(stage.js(WebScripts::signInCheck()), QStringLiteral("yes"));
    QTRY_COMPARE(stage.state()->progress(), 100);
}

void TestWebPages::signInCheckAnswers_data()
{
    QTest::addColumn<QString>("address"); // loaded directly; empty: the tab's own signed-in load
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("answer");
    // The answers are yes when signed in, no after the session is cleared, and wait while an app
    // sign-in parameter is still in the address.
    QTest::newRow("signed in") << "" << true << "yes";
    QTest::newRow("signed out") << "/my-account/" << false << "no";
    QTest::newRow("hand-off still running") << "/nodes/?pev_app_login=stale" << true << "wait";
}

void TestWebPages::signInCheckAnswers()
{
    QFETCH(QString, address);
    QFETCH(bool, signedIn);
    QFETCH(QString, answer);
    // A fresh tab per row, because the signed-out row clears the session.
    WebStage stage(QStringLiteral("/my-account/"));
    QVERIFY(stage.ready());
    QVERIFY(stage.waitForPage(QStringLiteral("/my-account/")));
    // The session is cleared only in the signed-out row, before the page is read.
    if (!signedIn)
        awaitTask(stage.state()->clearSession());
    if (!address.isEmpty()) {
        const qsizetype pages = stage.finished().size();
        // Loaded through the controller directly, not through the tab state's load().
        stage.state()->controller()->load(QUrl(m_server.baseUrl() + address));
        QVERIFY(stage.waitForPage(address, pages));
    }
    QCOMPARE(stage.js(WebScripts::signInCheck()), answer);
}

void TestWebPages::signedOutPageReloadsTwiceThenStops()
{
    // The service hands out addresses that do not sign the view in.
    m_server.setReply(
        QStringLiteral("/web-link"),
        StandInReply{200,
                     QByteArray("application/json"),
                     QStringLiteral(R"({"url":"%1/my-account/"})").arg(m_server.baseUrl()).toUtf8(),
                     {}});
    {
        // Cookies are shared between tabs, so clearing them in this short-lived tab leaves the
        // next one signed out; the tab is destroyed when the block ends.
        WebStage cleaner(QStringLiteral("/nodes/"));
        QVERIFY(cleaner.ready());
        awaitTask(cleaner.state()->clearSession());
    }
    // Requests from the cleaner tab are dropped so that only this tab's /web-link requests are
    // counted.
    m_server.clearRequests();
    WebStage stage(QStringLiteral("/my-account/"));
    QVERIFY(stage.ready());
    QElapsedTimer clock;
    clock.start();
    QList<qint64> finishedAt;
    QList<qint64> startedAt;
    connect(stage.state()->controller(), &WebController::pageFinished, this,
            [&] { finishedAt << clock.elapsed(); });
    connect(stage.state()->controller(), &WebController::pageStarted, this,
            [&] { startedAt << clock.elapsed(); });
    // Three finished pages: the first load and two reloads.
    QTRY_COMPARE_WITH_TIMEOUT(finishedAt.size(), 3, 20000);
    // Two more seconds with still three pages show that the reloads stopped.
    QTest::qWait(2000);
    QCOMPARE(finishedAt.size(), 3);
    // The web-link requests asking for the account page, one per load, make three; the retry count
    // of 2 covers the two reloads.
    int webLinks = 0;
    for (const StandInRequest &request : m_server.requests())
        webLinks += request.path.endsWith(QLatin1String("/web-link"))
            && request.body.contains("/my-account/");
    QCOMPARE(webLinks, 3);
    QCOMPARE(stage.state()->signInRetries(), 2);
    // 400 ms after the first signed-out page, 800 ms after the second.
    QCOMPARE(startedAt.size(), 3);
    // Each gap runs from one page finishing to the next starting: at least 400 ms after the first
    // page, at least 800 ms after the second.
    QVERIFY2(startedAt.at(1) - finishedAt.at(0) >= 400,
             qPrintable(QString::number(startedAt.at(1) - finishedAt.at(0))));
    QVERIFY2(startedAt.at(2) - finishedAt.at(1) >= 800,
             qPrintable(QString::number(startedAt.at(2) - finishedAt.at(1))));
}

void TestWebPages::cookiesAreSharedAndCleared()
{
    WebStage first(QStringLiteral("/my-account/"));
    QVERIFY(first.ready());
    QVERIFY(first.waitForPage(QStringLiteral("/my-account/")));
    WebStage second(QStringLiteral("/nodes/"));
    QVERIFY(second.ready());
    QVERIFY(second.waitForPage(QStringLiteral("/nodes/")));
    // Straight to the page, without a signed-in address: the first tab's sign-in holds.
    qsizetype pages = second.finished().size();
    second.state()->controller()->load(
        QUrl(m_server.baseUrl() + QStringLiteral("/my-account/edit-account/")));
    // waitForPage also accepts part of a path such as /edit-account/.
    QVERIFY(second.waitForPage(QStringLiteral("/edit-account/"), pages));
    QCOMPARE(second.js(WebScripts::signInCheck()), QStringLiteral("yes"));

    // Clearing the session in the first tab signs the second tab out too, which the next load
    // shows.
    awaitTask(first.state()->clearSession());
    pages = second.finished().size();
    second.state()->controller()->load(
        QUrl(m_server.baseUrl() + QStringLiteral("/my-account/downloads/")));
    QVERIFY(second.waitForPage(QStringLiteral("/downloads/"), pages));
    QCOMPARE(second.js(WebScripts::signInCheck()), QStringLiteral("no"));
}

void TestWebPages::paymentLinks_data()
{
    QTest::addColumn<QString>("link"); // selector on the pay page, or markup of an added link "t"
    QTest::addColumn<QString>("handedOn"); // what the opener got; empty: nothing
    // A link column starting with '<' is markup added to the page with id t; otherwise it selects
    // something already on the pay page.
    QTest::newRow("wallet universal link") << "#pay-wallet" << StandInSite::walletLink(1001);
    QTest::newRow("bitcoin wallet")
        << "#pay-bitcoin"
        << QStringLiteral("bitcoin:%1?amount=0.00015").arg(StandInSite::walletAddress(1001));
    QTest::newRow("e-mail") << "a[href^=mailto]"
                            << "mailto:support@mirask.example";
    // The mailto link with attach and ATTACHMENT parameters is handed on with those removed,
    // keeping subject and body in their order.
    QTest::newRow("e-mail asking for attachments")
        << "<a id=t "
           "href='mailto:a@example.com?subject=Hi&attach=/etc/passwd&ATTACHMENT=%7E/.ssh/"
           "id_rsa&body=x'>m</a>"
        << "mailto:a@example.com?subject=Hi&body=x";
    // File and network-share links hand nothing to the opener, and cleanup() checks that the
    // system handlers got nothing either.
    QTest::newRow("local file") << "<a id=t href='file:///etc/hostname'>f</a>"
                                << "";
    QTest::newRow("network share") << "<a id=t href='smb://host/share'>s</a>"
                                   << "";
}

void TestWebPages::paymentLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, handedOn);
    WebStage &stage = shared(QStringLiteral("/checkout/order-pay/1001/"));
    QVERIFY(stage.ready());
    QSignalSpy messages(stage.state(), &WebTabState::message);
    QString target = link;
    // Markup rows are written into #rows and then clicked through #t.
    if (link.startsWith(QLatin1Char('<'))) {
        stage.js(
            QStringLiteral("document.getElementById('rows').innerHTML = %1; 1").arg(quoted(link)));
        target = QStringLiteral("#t");
    }
    const qsizetype pages = stage.finished().size();
    // A real mouse click, as a user would make.
    QVERIFY(userClick(stage, target));
    // The 500 ms wait lets any hand-off arrive before the opener's list is compared exactly.
    QTest::qWait(500);
    QCOMPARE(m_opener->opened, handedOn.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(handedOn)});
    // No message, no page load and the same path: the click left the pay page where it was.
    QCOMPARE(messages.count(), 0);
    QCOMPARE(stage.finished().size(), pages);
    QCOMPARE(stage.js(QStringLiteral("location.pathname")),
             QStringLiteral("/checkout/order-pay/1001/"));
    // A blocked navigation leaves no progress bar behind.
    QTRY_COMPARE(stage.state()->progress(), 100);
}

void TestWebPages::pagesHandOnNothingByThemselves_data()
{
    QTest::addColumn<QString>("script"); // run in the pay page
    const QString bitcoin =
        QStringLiteral("bitcoin:%1?amount=1").arg(StandInSite::walletAddress(1001));
    // Each row navigates or clicks from script only: a timer, a page-made click, a frame's timer
    // or window.open with a telephone address.
    QTest::newRow("e-mail from a timer")
        << "setTimeout(function () { location.href = 'mailto:a@example.com'; }, 10)";
    QTest::newRow("wallet address from a timer")
        << QStringLiteral("setTimeout(function () { location.href = %1; }, 10)")
               .arg(quoted(bitcoin));
    QTest::newRow("wallet universal link from a timer")
        << QStringLiteral("setTimeout(function () { location.href = %1; }, 10)")
               .arg(quoted(StandInSite::walletLink(1001)));
    QTest::newRow("a link clicked by the page")
        << "setTimeout(function () { document.getElementById('pay-bitcoin').click(); }, 10)";
    QTest::newRow("e-mail from a frame's timer")
        << "document.getElementById('rows').innerHTML = '<iframe "
           "srcdoc=\"<script>setTimeout(function () "
           "{ location.href = &quot;mailto:a@example.com&quot;; }, 10)</script>\"></iframe>'";
    QTest::newRow("telephone in a new window from a timer")
        << "setTimeout(function () { window.open('tel:+15550100'); }, 10)";
}

// A page's own scripts reach no other program: only the user's click does.
void TestWebPages::pagesHandOnNothingByThemselves()
{
    // A fresh tab is made here because shared tabs may have had user clicks.
    QFETCH(QString, script);
    // A view of its own, where the user never clicked.
    WebStage stage(QStringLiteral("/checkout/order-pay/1001/"));
    QVERIFY(stage.ready());
    QVERIFY(stage.waitForPage(QStringLiteral("/order-pay/")));
    QSignalSpy messages(stage.state(), &WebTabState::message);
    // A fresh tab has no #rows, so it is added in the same script, before the row's script, which
    // the frame row writes into.
    stage.js(QStringLiteral("document.getElementById('main').insertAdjacentHTML('beforeend', "
                            "'<div id=rows></div>'); ")
             + script + QStringLiteral("; 1"));
    // 800 ms is well past the 10 ms timers, so anything they would hand on has had time to arrive.
    QTest::qWait(800);
    QCOMPARE(m_opener->opened, QList<QUrl>{});
    QCOMPARE(messages.count(), 0);
    QCOMPARE(stage.js(QStringLiteral("location.pathname")),
             QStringLiteral("/checkout/order-pay/1001/"));
}

void TestWebPages::cardPaymentIsWatchedUntilPaid()
{
    // Unpaid until the orders page has shown.
    m_server.site().setPaidAfterChecks(0);
    // The scope guard puts the site's setting back to 3 even when a QVERIFY or QCOMPARE returns
    // early.
    auto restore = qScopeGuard([this] { m_server.site().setPaidAfterChecks(3); });
    // The site gives the new order's number, which is used in the pay page, the card address and
    // the status queries.
    const qint64 order = m_server.site().addOrder(
        QStringLiteral("demo"), QStringLiteral("Singapore node"), QStringLiteral("€11.00"), false);
    WebStage stage(QStringLiteral("/checkout/order-pay/%1/").arg(order));
    QVERIFY(stage.ready());
    QVERIFY(stage.waitForPage(QStringLiteral("/order-pay/")));
    QSignalSpy messages(stage.state(), &WebTabState::message);
    const qsizetype pages = stage.finished().size();
    // The pay-card button is clicked from script.
    stage.js(QStringLiteral("document.getElementById('pay-card').click(); 1"));
    // The provider's page goes to the browser, never into the view.
    QTRY_COMPARE(m_opener->opened, QList<QUrl>{QUrl(StandInSite::cardPaymentAddress(order))});
    // Watching has begun, and the view moves on to the orders page without a load of the
    // provider's page.
    QVERIFY(stage.state()->watching());
    QVERIFY(stage.waitForPage(QStringLiteral("/my-account/orders/"), pages));
    QVERIFY(stage.finished().filter(QStringLiteral("stripe")).isEmpty());
    QVERIFY(!statusQueries().isEmpty());
    QCOMPARE(statusQueries().first(), QString()); // the service names the order
    // Switches the site's paid setting to 1 while the status checks go on, so a later check finds
    // the order paid and the prompt fires once.
    m_server.site().setPaidAfterChecks(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.size(), 1, 10000);
    // Once the order is paid, the last status query names the order by id.
    QVERIFY(statusQueries().last() == QStringLiteral("id=%1").arg(order));
    // The prompt gets the order number and the total given to addOrder.
    QCOMPARE(m_prompts.first(),
             (QPair<QString, QString>(QString::number(order), QStringLiteral("€11.00"))));
    // After payment the view shows the order's own page, watching has ended and the site records
    // the order as paid.
    QVERIFY(stage.waitForPage(QStringLiteral("/my-account/view-order/%1/").arg(order), pages));
    QVERIFY(!stage.state()->watching());
    QVERIFY(m_server.site().isPaid(order));
    QCOMPARE(messages.count(), 0);
}

void TestWebPages::newWindowsOpenInTheSameView()
{
    // Same site setting and scope-guard restore as in cardPaymentIsWatchedUntilPaid.
    m_server.site().setPaidAfterChecks(0);
    auto restore = qScopeGuard([this] { m_server.site().setPaidAfterChecks(3); });
    WebStage stage(QStringLiteral("/my-account/"));
    QVERIFY(stage.ready());
    QVERIFY(stage.waitForPage(QStringLiteral("/my-account/")));
    // A link with target=_blank is added and clicked to check where the new window's page opens.
    stage.js(QStringLiteral("document.getElementById('main').insertAdjacentHTML('beforeend', "
                            "\"<a id=t target=_blank href='/product/trial/'>Trial</a>\"); 1"));
    qsizetype pages = stage.finished().size();
    stage.js(QStringLiteral("document.getElementById('t').click(); 1"));
    // The linked page finishes in this same tab.
    QVERIFY(stage.waitForPage(QStringLiteral("/product/trial/"), pages));

    // A card payment in a new window goes the same way as one in the page.
    pages = stage.finished().size();
    // window.open with the card address goes to the opener, and the tab moves to the orders page,
    // as with the pay-card button.
    stage.js(QStringLiteral("window.open(%1); 1").arg(quoted(StandInSite::cardPaymentAddress(5))));
    QTRY_COMPARE(m_opener->opened, QList<QUrl>{QUrl(StandInSite::cardPaymentAddress(5))});
    QVERIFY(stage.waitForPage(QStringLiteral("/my-account/orders/"), pages));
    QVERIFY(stage.finished().filter(QStringLiteral("stripe")).isEmpty());
}

MIRASK_WEB_TEST_MAIN(TestWebPages)

#include "test_web_pages.moc"
