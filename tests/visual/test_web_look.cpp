// The service's pages as the app shows them, under Xvfb against references: a trimmed shop
// page, the orders page under the paying banner, and the error text with "Retry".
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/app/navigator.h"
#include "screens/web/web_pages.h"
#include "screens/web/web_tab_state.h"
#include "standin/standin_server.h"
#include "standin/standin_site.h"
#include "support/await_task.h"
#include "support/find_item.h"
#include "support/image_compare.h"
#include "support/memory_store.h"
#include "support/scripted_opener.h"
#include "support/web_test_main.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// One server, opener and store serve the whole run. init builds a fresh engine and window for each
// test, and cleanup tears them down.
class TestWebLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void trimmedShopPage();
    void ordersUnderThePayingBanner();
    void errorTextWithRetry();

private:
    // Opens a page as the app does and gives its tab's state once its first page is in.
    WebTabState *openPage(const QString &title, const QString &path);
    QString shoot(const QString &name);

    StandInServer m_server;
    std::shared_ptr<ScriptedOpener> m_opener = std::make_shared<ScriptedOpener>();
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestWebLook::initTestCase()
{
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    auto store = std::make_shared<MemoryStore>();
    // The server maps its demo token to the "demo" user, so the app starts signed in without a
    // /login call.
    store->values.insert(QStringLiteral("token"), QString::fromLatin1(StandInServer::demoToken));
    PlatformServices::setSecureStore(store);
    // Opening external addresses goes to the scripted opener rather than the system.
    PlatformServices::setAddressOpener(m_opener);
    // The watch keeps waiting: the banner stays for the picture.
    m_server.site().setPaidAfterChecks(0);
}

void TestWebLook::init()
{
    // Drops scripted replies from the previous test, such as the 500 for /web-link.
    m_server.clearReplies();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/app/PevApp.qml")));
    // The first root object must be the window; a null result fails init.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestWebLook::cleanup()
{
    // The navigation is popped back and given 500 ms before the engine, which owns the window, is
    // destroyed.
    Navigator::instance()->popToFirst();
    QTest::qWait(500);
    m_engine.reset();
    // Cleared because the window went with the engine.
    m_window = nullptr;
}

WebTabState *TestWebLook::openPage(const QString &title, const QString &path)
{
    WebPages::open(title, path);
    QQuickItem *tab = nullptr;
    // The caller checks what comes back: null when the page never showed.
    const bool shown = QTest::qWaitFor([&] {
        tab = findItem(m_window->contentItem(), QStringLiteral("webPageTab"));
        return tab != nullptr;
    });
    return shown ? tab->property("webState").value<WebTabState *>() : nullptr;
}

QString TestWebLook::shoot(const QString &name)
{
    // The push transition, the page's last paint and the trim's effect settle first.
    QTest::qWait(1500);
    // The same frame loop as the other visual tests: up to 100 rounds of 20 ms, until four frames
    // are swapped.
    QSignalSpy frames(m_window, &QQuickWindow::frameSwapped);
    for (int tries = 0; frames.count() < 4 && tries < 100; ++tries) {
        m_window->update();
        QTest::qWait(20);
    }
    return checkAgainstReference(
        m_window->grabWindow(),
        QStringLiteral(MIRASK_REFERENCE_DIR "/") + name + QStringLiteral(".png"), name);
}

void TestWebLook::trimmedShopPage()
{
    // Waits up to 20 s for the first page to finish and for progress to reach 100 before the shot.
    WebTabState *tab = openPage(QStringLiteral("Nodes"), QStringLiteral("/nodes/"));
    QVERIFY(tab);
    QSignalSpy finished(tab->controller(), &WebController::pageFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QTRY_COMPARE(tab->progress(), 100);
    const QString failure = shoot(QStringLiteral("web_shop"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestWebLook::ordersUnderThePayingBanner()
{
    // An unpaid order for "demo"; its id goes into the order-pay path.
    const qint64 order = m_server.site().addOrder(
        QStringLiteral("demo"), QStringLiteral("Singapore node"), QStringLiteral("€11.00"), false);
    WebTabState *tab =
        openPage(QStringLiteral("Renew"), QStringLiteral("/checkout/order-pay/%1/").arg(order));
    QVERIFY(tab);
    QSignalSpy finished(tab->controller(), &WebController::pageFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    // Clicks the pay button by script; the trailing `1` gives the evaluation a plain result.
    // awaitTask waits for the evaluation to finish.
    awaitTask(tab->controller()->evaluate(
        QStringLiteral("document.getElementById('pay-card').click(); 1")));
    // Paying starts the watch. The page then has up to 20 s to land on the orders page, and the
    // watch must still be on there.
    QTRY_VERIFY(tab->watching());
    QTRY_VERIFY_WITH_TIMEOUT(
        finished.last().at(0).toString().contains(QLatin1String("/my-account/orders/")), 20000);
    QTRY_COMPARE(tab->progress(), 100);
    QVERIFY(tab->watching());
    // "I've paid" is drawn as written, not in the style's capitals.
    QQuickItem *paid = findItem(m_window->contentItem(), QStringLiteral("paidButton"));
    QVERIFY(paid);
    // Checks that the button keeps mixed case, so the picture shows its text as written.
    QCOMPARE(paid->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    const QString failure = shoot(QStringLiteral("web_paying"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestWebLook::errorTextWithRetry()
{
    // A failed /web-link makes the account page fail to load, and the tab shows loadFailedText
    // with the retry button.
    m_server.setReply(QStringLiteral("/web-link"),
                      StandInReply{500, QByteArray("application/json"), R"({"error":"down"})", {}});
    WebTabState *tab =
        openPage(QStringLiteral("Account"), QStringLiteral("/my-account/edit-account/"));
    QVERIFY(tab);
    QTRY_COMPARE(tab->error(), WebTabState::loadFailedText);
    QQuickItem *retry = findItem(m_window->contentItem(), QStringLiteral("webTabRetry"));
    QVERIFY(retry && retry->isVisible());
    const QString failure = shoot(QStringLiteral("web_error"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

MIRASK_WEB_TEST_MAIN(TestWebLook)

#include "test_web_look.moc"
