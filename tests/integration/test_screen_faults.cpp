// What the user sees while a screen waits on a service that fails: an error page, a reply
// that is not JSON, a body cut short, bytes that are not HTTP, or nothing at all for a long
// time. The sign-in gate, the sign-in screen and the profile list, in the app's root view
// under Xvfb, against a loopback service that answers every call with the same raw bytes.
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "support/app_stage.h"
#include "support/memory_store.h"
#include "support/raw_service.h"
#include "support/scripted_engine.h"
#include "support/web_test_main.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

const QString loginRefused = QStringLiteral("Login failed. Check your username and password.");
const QString loginNetwork = QStringLiteral("Network error. Please try again.");
const QString profilesRefused = QStringLiteral("Could not load profiles.");
const QString profilesNetwork =
    QStringLiteral("Network error. Pull down or tap refresh to try again.");

QByteArray reply(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Long enough for a person to notice; the calls have no time limit of their own.
constexpr int longWaitMs = 3000;

} // namespace

class TestScreenFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gateShowsSignInWhateverTheService_data();
    void gateShowsSignInWhateverTheService();
    void signInWhenTheServiceFails_data();
    void signInWhenTheServiceFails();
    void signInWaitsOnASilentService();
    void profilesWhenTheServiceFails_data();
    void profilesWhenTheServiceFails();
    void profilesWaitOnASilentService();

private:
    // The failures every screen meets, with what each screen then shows.
    static void failingAnswers();
    std::unique_ptr<AppStage> start(RawService &service);
    // Watches the event loop while the screen waits.
    static int ticksDuring(int milliseconds);

    std::shared_ptr<MemoryStore> m_store;
    EngineScript m_script;
};

void TestScreenFaults::init()
{
    m_store = std::make_shared<MemoryStore>();
    PlatformServices::setSecureStore(m_store);
    m_script.install();
}

void TestScreenFaults::cleanup()
{
    Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
}

void TestScreenFaults::failingAnswers()
{
    QTest::addColumn<QByteArray>("answer"); // then the service closes the connection
    QTest::addColumn<QString>("signIn");    // the sign-in screen's error line
    QTest::addColumn<QString>("profiles");  // the profile list's text
    QTest::newRow("500 with an error page")
        << reply("500 Internal Server Error", "text/html", "<h1>Internal Server Error</h1>")
        << loginRefused << profilesRefused;
    QTest::newRow("500 with an error object")
        << reply("500 Internal Server Error", "application/json", R"({"error":"Database down"})")
        << loginRefused << profilesRefused;
    QTest::newRow("503 without a body")
        << reply("503 Service Unavailable", "text/plain", "") << loginRefused << profilesRefused;
    QTest::newRow("200 with garbage")
        << reply("200 OK", "application/json", "\x89PNG\r\n\x1a\n<<garbage>>") << loginNetwork
        << profilesNetwork;
    QTest::newRow("200 with an HTML page")
        << reply("200 OK", "text/html", "<html><body>Maintenance</body></html>") << loginNetwork
        << profilesNetwork;
    QTest::newRow("body cut short") << QByteArray(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
        R"({"token":"t)"
        "[{\"id\":1") << loginNetwork
                                    << profilesNetwork;
    QTest::newRow("not HTTP") << QByteArray("garbage\r\n\r\n") << loginNetwork << profilesNetwork;
    QTest::newRow("closed without a word") << QByteArray() << loginNetwork << profilesNetwork;
}

std::unique_ptr<AppStage> TestScreenFaults::start(RawService &service)
{
    Endpoints::overrideForTests(Endpoints::standIn(service.baseUrl()));
    auto stage = std::make_unique<AppStage>();
    if (stage->window && !QTest::qWaitForWindowExposed(stage->window))
        qWarning("The app's window was not shown");
    return stage;
}

int TestScreenFaults::ticksDuring(int milliseconds)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTest::qWait(milliseconds);
    return ticks;
}

void TestScreenFaults::gateShowsSignInWhateverTheService_data()
{
    failingAnswers();
    QTest::newRow("silent") << QByteArray() << QString() << QString();
}

void TestScreenFaults::gateShowsSignInWhateverTheService()
{
    QFETCH(QByteArray, answer);
    // The gate waits only on the keychain; the sign-in screen's provider list never fails.
    RawService service(answer, QByteArray(QTest::currentDataTag()) != "silent");
    auto stage = start(service);
    QVERIFY(stage->window);
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    QTRY_VERIFY(service.requests() >= 1); // the provider list was asked for
    QTest::qWait(300);
    QVERIFY(!stage->item(QStringLiteral("gateProgress")));
    QVERIFY(!stage->item(QStringLiteral("loginError")));
    QVERIFY(!stage->item(QStringLiteral("loginSocial")));
    QVERIFY(!stage->item(QStringLiteral("socialError")));
    QCOMPARE(stage->item(QStringLiteral("loginSubmit"))->property("label").toString(),
             QStringLiteral("Sign in"));
    QVERIFY(stage->item(QStringLiteral("loginSubmit"))->property("hasAction").toBool());
    stage.reset();
    // A provider list that fails after the screen has gone changes nothing.
    service.shutDown();
    QTest::qWait(200);
}

void TestScreenFaults::signInWhenTheServiceFails_data()
{
    failingAnswers();
}

void TestScreenFaults::signInWhenTheServiceFails()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, signIn);
    RawService service(answer, true);
    auto stage = start(service);
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    stage->type(QStringLiteral("loginPassword"), QStringLiteral("demo"));
    if (signIn == loginNetwork)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Login failed: .+\n.+")));
    stage->click(stage->item(QStringLiteral("loginSubmit")));
    QTRY_COMPARE(stage->text(QStringLiteral("loginError")), signIn);
    QCOMPARE(stage->item(QStringLiteral("loginSubmit"))->property("label").toString(),
             QStringLiteral("Sign in"));
    QVERIFY(stage->item(QStringLiteral("loginSubmit"))->property("hasAction").toBool());
    // The user's input stays for the next try; nothing was stored.
    QCOMPARE(stage->text(QStringLiteral("loginUser")), QStringLiteral("demo"));
    QCOMPARE(stage->text(QStringLiteral("loginPassword")), QStringLiteral("demo"));
    QVERIFY(stage->item(QStringLiteral("loginScreen")));
    QVERIFY(!m_store->values.contains(QStringLiteral("token")));
}

void TestScreenFaults::signInWaitsOnASilentService()
{
    RawService service({}, false);
    auto stage = start(service);
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    const int asked = service.requests();
    stage->click(stage->item(QStringLiteral("loginSubmit")));
    QTRY_COMPARE(service.requests(), asked + 1);

    // While it waits: the button says so and takes no second tap; no error shows.
    const int ticks = ticksDuring(longWaitMs);
    QQuickItem *submit = stage->item(QStringLiteral("loginSubmit"));
    QCOMPARE(submit->property("label").toString(), QStringLiteral("Signing in..."));
    QVERIFY(!submit->property("hasAction").toBool());
    QVERIFY(!stage->item(QStringLiteral("loginError")));
    stage->click(submit);
    QTest::qWait(200);
    QCOMPARE(service.requests(), asked + 1);
    // The screen kept being served meanwhile.
    QVERIFY2(ticks >= longWaitMs / 20 / 2, qPrintable(QString::number(ticks)));
    // The registration link stays usable.
    QVERIFY(stage->item(QStringLiteral("loginRegister"))->isEnabled());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Login failed: .+\n.+")));
    service.shutDown();
    QTRY_COMPARE(stage->text(QStringLiteral("loginError")), loginNetwork);
    QCOMPARE(stage->item(QStringLiteral("loginSubmit"))->property("label").toString(),
             QStringLiteral("Sign in"));
    QVERIFY(stage->item(QStringLiteral("loginSubmit"))->property("hasAction").toBool());
}

void TestScreenFaults::profilesWhenTheServiceFails_data()
{
    failingAnswers();
}

void TestScreenFaults::profilesWhenTheServiceFails()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, profiles);
    m_store->values.insert(QStringLiteral("token"), QStringLiteral("t"));
    RawService service(answer, true);
    if (profiles == profilesNetwork)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Loading profiles failed: .+\n.+")));
    auto stage = start(service);
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));
    QTRY_COMPARE(stage->text(QStringLiteral("profilesError")), profiles);
    QVERIFY(!stage->item(QStringLiteral("profilesProgress")));
    QVERIFY(!stage->item(QStringLiteral("profilesList")));
    QVERIFY(!stage->item(QStringLiteral("miniConnectCard")));
    // Not a lost sign-in: the user stays signed in and can try again.
    QVERIFY(stage->item(QStringLiteral("homeShell")));
    QCOMPARE(m_store->values.value(QStringLiteral("token")), QStringLiteral("t"));
    QVERIFY(stage->item(QStringLiteral("profilesRefresh")));
}

void TestScreenFaults::profilesWaitOnASilentService()
{
    m_store->values.insert(QStringLiteral("token"), QStringLiteral("t"));
    RawService service({}, false);
    auto stage = start(service);
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));

    // While the first load waits: the progress indicator, no error, the bar usable.
    const int ticks = ticksDuring(longWaitMs);
    QVERIFY(stage->item(QStringLiteral("profilesProgress")));
    QVERIFY(stage->item(QStringLiteral("profilesProgress"))->property("running").toBool());
    QVERIFY(!stage->item(QStringLiteral("profilesError")));
    QVERIFY(stage->item(QStringLiteral("profilesRefresh"))->isEnabled());
    QVERIFY(stage->item(QStringLiteral("profilesLogout"))->isEnabled());
    QVERIFY2(ticks >= longWaitMs / 20 / 2, qPrintable(QString::number(ticks)));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Loading profiles failed: .+\n.+")));
    service.shutDown();
    QTRY_COMPARE(stage->text(QStringLiteral("profilesError")), profilesNetwork);
    QVERIFY(!stage->item(QStringLiteral("profilesProgress")));
    QCOMPARE(m_store->values.value(QStringLiteral("token")), QStringLiteral("t"));
}

MIRASK_WEB_TEST_MAIN(TestScreenFaults)
#include "test_screen_faults.moc"
