// The gate, the sign-in and registration screens and the social buttons, in the app's root
// view under Xvfb, against the stand-in.
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/app/gate_state.h"
#include "screens/app/navigator.h"
#include "screens/sign-in/social_buttons_state.h"
#include "standin/standin_server.h"
#include "standin/standin_social.h"
#include "support/app_stage.h"
#include "support/memory_store.h"
#include "support/scripted_sign_in.h"

#include <QQuickStyle>
#include <QTcpServer>
#include <QtTest>

namespace {

// Three entries despite the name. The last has an id starting with a capital, which
// socialButtonsShowProviders expects to get the generic icon.
const QByteArray twoProviders =
    R"({"providers":[{"id":"google","label":"Google","start":"https://p.example/g"},)"
    R"({"id":"apple","label":"Apple","start":"https://p.example/a"},)"
    R"({"id":"Custom","label":"Custom","start":"https://p.example/c"}]})";

} // namespace

// The server listens once for the whole case. Before every test, init points the app at it, clears
// its replies, requests and delays, and installs a new store and scripted browser. The helpers
// below read what the app sent from server.requests().
class TestSignInScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Undoes what earlier tests changed: networkDownShowsNetworkError points the endpoints
    // elsewhere, gateShowsWhatTheTokenSays delays /profiles by 30 s, and earlier tests leave a
    // cached provider list. By default the provider list is empty, so no social buttons appear.
    void init();

    void gateShowsWhatTheTokenSays_data();
    void gateShowsWhatTheTokenSays();
    void refusedStoredTokenSignsOut();
    void signedOutEntryShowsSignInAgain();
    void passwordSignInShowsHome();
    void refusedSignInKeepsFields();
    void networkDownShowsNetworkError();
    void enterDoesNotSubmit();
    void registrationMismatchSendsNothing();
    void registrationRefusalShowsServiceMessage();
    void registrationSignsInAndCloses();
    void socialButtonsHiddenWithoutProviders();
    void socialButtonsShowProviders();
    void socialRunningDisablesAll();
    void socialOutcomes_data();
    void socialOutcomes();
    void socialSignInShowsHome();
    void emptyListIsFetchedAgain();
    void sixProvidersFitTheFirstWindow();

private:
    QStringList sentTo(const QString &path) const;
    int profileCallsWith(const QString &token) const;
    void scriptProviders(const QByteArray &body);
    void dividerHasBothLines(AppStage &stage);
    std::unique_ptr<AppStage> startSignedOut();

    StandInServer server;
    std::shared_ptr<MemoryStore> store;
    std::shared_ptr<ScriptedSignIn> browser;
};

void TestSignInScreens::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(server.listen());
}

void TestSignInScreens::init()
{
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    server.clearReplies();
    server.clearRequests();
    // Zero resets any delay a previous test set on the profile list.
    server.setDelay(QStringLiteral("/profiles"), std::chrono::milliseconds(0));
    store = std::make_shared<MemoryStore>();
    PlatformServices::setSecureStore(store);
    browser = std::make_shared<ScriptedSignIn>();
    PlatformServices::setBrowserSignIn(browser);
    SocialButtonsState::forgetProvidersForTests();
    scriptProviders(R"({"providers":[]})");
}

// Replaces the reply to the provider-list call with a 200 JSON body. It takes effect for the next
// fetch, not for buttons already built.
void TestSignInScreens::scriptProviders(const QByteArray &body)
{
    server.setReply(QLatin1String(StandInSocial::providersCall),
                    StandInReply{200, QByteArray("application/json"), body, {}});
}

// Bodies of every recorded request whose path ends with path, oldest first. The list is empty when
// none was sent, so size() counts the calls.
QStringList TestSignInScreens::sentTo(const QString &path) const
{
    QStringList bodies;
    for (const StandInRequest &request : server.requests()) {
        if (request.path.endsWith(path))
            bodies << QString::fromUtf8(request.body);
    }
    return bodies;
}

// Counts /profiles requests whose Authorization header equals "Bearer " plus the token. Example:
// "demo-token" matches only "Bearer demo-token".
int TestSignInScreens::profileCallsWith(const QString &token) const
{
    int calls = 0;
    for (const StandInRequest &request : server.requests()) {
        if (request.path.endsWith(QLatin1String("/profiles"))
            && request.header("Authorization") == "Bearer " + token.toUtf8())
            ++calls;
    }
    return calls;
}

// Builds a new stage on whatever the store holds now, so the gate decides which screen appears.
// Several stages may be alive at once.
std::unique_ptr<AppStage> TestSignInScreens::startSignedOut()
{
    auto stage = std::make_unique<AppStage>();
    // Only warns; the test's own checks then fail on a window that never showed.
    if (stage->window && !QTest::qWaitForWindowExposed(stage->window))
        qWarning("The app's window was not shown");
    return stage;
}

void TestSignInScreens::gateShowsWhatTheTokenSays_data()
{
    QTest::addColumn<int>("token"); // 0: none, 1: stored, 2: stored empty, 3: read fails
    QTest::addColumn<QString>("shown");
    QTest::newRow("no token") << 0 << "loginScreen";
    QTest::newRow("stored token") << 1 << "homeShell";
    // An empty but present token still leads home, so the gate goes by the token's presence, not
    // its content.
    QTest::newRow("stored empty token") << 2 << "homeShell";
    QTest::newRow("read fails") << 3 << "loginScreen";
}

void TestSignInScreens::gateShowsWhatTheTokenSays()
{
    QFETCH(int, token);
    QFETCH(QString, shown);
    if (token == 1)
        store->values.insert(QStringLiteral("token"), QStringLiteral("demo-token"));
    if (token == 2)
        store->values.insert(QStringLiteral("token"), QString());
    store->failReads = token == 3;
    // Store reads wait on this Completion, which holds the gate on its progress view until the
    // test completes it.
    store->holdReads = std::make_shared<Completion>();
    // The home shell's own first load stays unanswered while the gate is watched.
    server.setDelay(QStringLiteral("/profiles"), std::chrono::seconds(30));

    auto stage = startSignedOut();
    QVERIFY(stage->window);
    // While the read is held, the gate shows only its progress item, neither screen.
    QTRY_VERIFY(stage->item(QStringLiteral("gateProgress")));
    QVERIFY(!stage->item(QStringLiteral("loginScreen")));
    QVERIFY(!stage->item(QStringLiteral("homeShell")));

    // Registered before the read is released, since the failing read logs this warning as it
    // completes.
    if (token == 3)
        QTest::ignoreMessage(QtWarningMsg,
                             "Reading the stored sign-in failed: the keychain is locked");
    // The gate asks the service nothing about the token: it decides on the read alone.
    // (Counted by this row's token: an earlier row's shell may still be heard from.)
    QTest::qWait(50);
    // Only rows with a stored token count calls. The empty-token row looks for "Bearer " with
    // nothing after it.
    if (const auto stored = store->values.find(QStringLiteral("token"));
        stored != store->values.end())
        QCOMPARE(profileCallsWith(*stored), 0);
    store->holdReads->complete();
    QTRY_VERIFY(stage->item(shown));
    QVERIFY(!stage->item(QStringLiteral("gateProgress")));
    // The chosen screen replaces the gate at depth 1 rather than being pushed onto it.
    QCOMPARE(Navigator::instance()->depth(), 1);
}

void TestSignInScreens::refusedStoredTokenSignsOut()
{
    store->values.insert(QStringLiteral("token"), QStringLiteral("no-longer-valid"));
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));
    // QPointer becomes null when the shell is destroyed, which the check below relies on.
    QPointer<QQuickItem> shell = stage->item(QStringLiteral("homeShell"));

    // The profile list's first load is refused as a lost sign-in: the token goes and the
    // sign-in screen follows, without a message.
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    QTRY_VERIFY(shell.isNull());
    QVERIFY(!store->values.contains(QStringLiteral("token")));
    // Exactly one request: a refused token is not retried before signing out.
    QCOMPARE(sentTo(QStringLiteral("/profiles")).size(), 1);
    QVERIFY(!stage->item(QStringLiteral("loginError")));
}

void TestSignInScreens::signedOutEntryShowsSignInAgain()
{
    store->values.insert(QStringLiteral("token"), QStringLiteral("demo-token"));
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));
    // Watched, not compared by address: a new shell may take the old one's memory.
    QPointer<QQuickItem> firstShell = stage->item(QStringLiteral("homeShell"));
    // The gate state is found by objectName among the window's QObject children.
    auto *gate = stage->window->findChild<GateState *>(QStringLiteral("gateState"));
    QVERIFY(gate);

    // The home shell's sign-out ends in the gate's signed-out entry.
    QMetaObject::invokeMethod(firstShell, "logout");
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    QTRY_VERIFY2(firstShell.isNull(), "the signed-out shell is gone");
    QCOMPARE(gate->signedIn(), false);
    // The entry again changes nothing; the token is the sign-out's own business.
    gate->signOut();
    QCOMPARE(gate->shown(), GateState::Shown::SignIn);
    QCOMPARE(store->values.value(QStringLiteral("token")), QStringLiteral("demo-token"));

    // A second sign-in after the sign-out must build a new shell, not reuse the destroyed one.
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    stage->type(QStringLiteral("loginPassword"), QStringLiteral("demo"));
    stage->click(stage->item(QStringLiteral("loginSubmit")));
    QTRY_VERIFY2(stage->item(QStringLiteral("homeShell")), "a fresh home shell");
}

void TestSignInScreens::passwordSignInShowsHome()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    stage->type(QStringLiteral("loginPassword"), QStringLiteral("demo"));
    stage->click(stage->item(QStringLiteral("loginSubmit")));
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));
    // The server issues tokens starting with "token-" and the user name, so the prefix shows whose
    // sign-in was stored.
    QVERIFY(store->values.value(QStringLiteral("token")).startsWith(QLatin1String("token-demo-")));
    QCOMPARE(sentTo(QStringLiteral("/login")),
             QStringList{QStringLiteral(R"({"username":"demo","password":"demo"})")});
}

void TestSignInScreens::refusedSignInKeepsFields()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    stage->type(QStringLiteral("loginPassword"), QStringLiteral("wrong"));
    stage->click(stage->item(QStringLiteral("loginSubmit")));
    QTRY_COMPARE(stage->text(QStringLiteral("loginError")),
                 QStringLiteral("Login failed. Check your username and password."));
    QCOMPARE(stage->item(QStringLiteral("loginSubmit"))->property("label").toString(),
             QStringLiteral("Sign in"));
    QCOMPARE(stage->text(QStringLiteral("loginUser")), QStringLiteral("demo"));
    QCOMPARE(stage->text(QStringLiteral("loginPassword")), QStringLiteral("wrong"));
    QVERIFY(stage->item(QStringLiteral("loginScreen")));

    // Both fields empty: sent all the same, the service decides.
    auto empty = startSignedOut();
    stage.reset();
    QTRY_VERIFY(empty->item(QStringLiteral("loginSubmit")));
    empty->click(empty->item(QStringLiteral("loginSubmit")));
    QTRY_COMPARE(empty->text(QStringLiteral("loginError")),
                 QStringLiteral("Login failed. Check your username and password."));
    // Empty fields are still sent, as two empty strings.
    QCOMPARE(sentTo(QStringLiteral("/login")).last(),
             QStringLiteral(R"({"username":"","password":""})"));
}

void TestSignInScreens::networkDownShowsNetworkError()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    // Takes a free loopback port, points the app at it, then closes it. Calls to that port then
    // find nothing listening.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // Changed only after the sign-in screen is up, so the provider list fetch at start went to the
    // working server.
    Endpoints::overrideForTests(
        Endpoints::standIn(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())));
    closed.close();
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    // A warning starting "Login failed: " with a second line after it is expected once the
    // connection fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Login failed: .+\n.+")));
    stage->click(stage->item(QStringLiteral("loginSubmit")));
    QTRY_COMPARE(stage->text(QStringLiteral("loginError")),
                 QStringLiteral("Network error. Please try again."));
    QCOMPARE(stage->item(QStringLiteral("loginSubmit"))->property("label").toString(),
             QStringLiteral("Sign in"));
}

void TestSignInScreens::enterDoesNotSubmit()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    stage->type(QStringLiteral("loginUser"), QStringLiteral("demo"));
    // Return after each field and Enter at the end; none of them may send a sign-in.
    QTest::keyClick(stage->window, Qt::Key_Return);
    stage->type(QStringLiteral("loginPassword"), QStringLiteral("demo"));
    QTest::keyClick(stage->window, Qt::Key_Return);
    QTest::keyClick(stage->window, Qt::Key_Enter);
    QTest::qWait(300);
    // No /login request at all after the 300 ms wait.
    QCOMPARE(sentTo(QStringLiteral("/login")).size(), 0);
    QVERIFY(stage->item(QStringLiteral("loginScreen")));
}

void TestSignInScreens::registrationMismatchSendsNothing()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginRegister")));
    stage->click(stage->item(QStringLiteral("loginRegister")));
    QTRY_VERIFY(stage->item(QStringLiteral("registerSubmit")));
    // Registration is pushed above the sign-in screen, making depth 2.
    QCOMPARE(Navigator::instance()->depth(), 2);
    stage->type(QStringLiteral("registerPassword"), QStringLiteral("secret12"));
    // Differs only by a trailing space, so the match check compares passwords untrimmed.
    stage->type(QStringLiteral("registerConfirm"), QStringLiteral("secret12 "));
    // Return does not submit here either; nothing reaches /register.
    QTest::keyClick(stage->window, Qt::Key_Return);
    QTest::qWait(200);
    QCOMPARE(sentTo(QStringLiteral("/register")).size(), 0);
    stage->click(stage->item(QStringLiteral("registerSubmit")));
    QTRY_COMPARE(stage->text(QStringLiteral("registerError")),
                 QStringLiteral("Passwords do not match."));
    // Even the button sends nothing on a mismatch, and its label stays the idle one.
    QCOMPARE(sentTo(QStringLiteral("/register")).size(), 0);
    QCOMPARE(stage->item(QStringLiteral("registerSubmit"))->property("label").toString(),
             QStringLiteral("Create account"));
}

void TestSignInScreens::registrationRefusalShowsServiceMessage()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginRegister")));
    stage->click(stage->item(QStringLiteral("loginRegister")));
    QTRY_VERIFY(stage->item(QStringLiteral("registerSubmit")));
    stage->type(QStringLiteral("registerUser"), QStringLiteral("demo"));
    stage->type(QStringLiteral("registerEmail"), QStringLiteral("d@example.com"));
    stage->type(QStringLiteral("registerPassword"), QStringLiteral("secret12"));
    stage->type(QStringLiteral("registerConfirm"), QStringLiteral("secret12"));
    stage->click(stage->item(QStringLiteral("registerSubmit")));
    // The service's own refusal text is shown as it came.
    QTRY_COMPARE(stage->text(QStringLiteral("registerError")),
                 QStringLiteral("That user name is already taken."));
    QCOMPARE(stage->text(QStringLiteral("registerUser")), QStringLiteral("demo"));
    // A refusal keeps the registration page open with its input, and nothing is stored.
    QCOMPARE(Navigator::instance()->depth(), 2);
    QVERIFY(!store->values.contains(QStringLiteral("token")));
}

void TestSignInScreens::registrationSignsInAndCloses()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginRegister")));
    stage->click(stage->item(QStringLiteral("loginRegister")));
    QTRY_VERIFY(stage->item(QStringLiteral("registerSubmit")));
    // User name and e-mail are padded with spaces; the two passwords are identical, spaces
    // included.
    stage->type(QStringLiteral("registerUser"), QStringLiteral("  ann "));
    stage->type(QStringLiteral("registerEmail"), QStringLiteral(" ann@example.com "));
    stage->type(QStringLiteral("registerPassword"), QStringLiteral(" pw 1 "));
    stage->type(QStringLiteral("registerConfirm"), QStringLiteral(" pw 1 "));
    stage->click(stage->item(QStringLiteral("registerSubmit")));
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));
    // Depth 1: registration closed and the home shell replaced the sign-in screen.
    QCOMPARE(Navigator::instance()->depth(), 1);
    // User name and e-mail arrive trimmed, while the password is sent exactly as typed.
    QCOMPARE(sentTo(QStringLiteral("/register")),
             QStringList{QStringLiteral(
                 R"({"username":"ann","email":"ann@example.com","password":" pw 1 "})")});
    QVERIFY(store->values.value(QStringLiteral("token")).startsWith(QLatin1String("token-ann-")));
}

void TestSignInScreens::socialButtonsHiddenWithoutProviders()
{
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginScreen")));
    // The empty list from init is fetched exactly once.
    QTRY_COMPARE(sentTo(QStringLiteral("/providers")).size(), 1);
    // Gives the empty reply time to be handled before checking that no social section appeared.
    QTest::qWait(100);
    QVERIFY(!stage->item(QStringLiteral("loginSocial")));
}

void TestSignInScreens::socialButtonsShowProviders()
{
    scriptProviders(twoProviders);
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_apple")));
    QCOMPARE(stage->item(QStringLiteral("socialButton_google"))->property("text").toString(),
             QStringLiteral("Continue with Google"));
    // Each provider button is at least 48 high.
    QVERIFY(stage->item(QStringLiteral("socialButton_google"))->height() >= 48);
    // An id in capitals is not in the icon table: the generic sign-in symbol.
    QQuickItem *custom = stage->item(QStringLiteral("socialButton_Custom"));
    QVERIFY(custom);
    // Looks for a visible item with that objectName inside the button.
    QVERIFY(AppStage::visibleItem(custom, QStringLiteral("socialGenericIcon")));
    QVERIFY(AppStage::visibleItem(stage->item(QStringLiteral("socialButton_google")),
                                  QStringLiteral("socialTintedIcon")));

    dividerHasBothLines(*stage);

    // Signed out and back: the same buttons at once, no second request.
    auto again = startSignedOut();
    QTRY_VERIFY(again->item(QStringLiteral("socialButton_google")));
    QCOMPARE(sentTo(QStringLiteral("/providers")).size(), 1);
    dividerHasBothLines(*again);
}

// "OR CONTINUE WITH" between two lines of the same length that fill the row.
void TestSignInScreens::dividerHasBothLines(AppStage &stage)
{
    QQuickItem *left = stage.item(QStringLiteral("socialDividerLeft"));
    QQuickItem *right = stage.item(QStringLiteral("socialDividerRight"));
    QVERIFY(left && right);
    QVERIFY2(left->width() > 40, qPrintable(QString::number(left->width())));
    QVERIFY(qAbs(left->width() - right->width()) <= 1);
    QCOMPARE(left->height(), 1.0);
    QCOMPARE(right->height(), 1.0);
    QCOMPARE(left->mapToScene(QPointF(0, 0)).y(), right->mapToScene(QPointF(0, 0)).y());
}

void TestSignInScreens::socialRunningDisablesAll()
{
    scriptProviders(twoProviders);
    // The browser holds until release and then ends as a cancel, so the running state can be
    // inspected in between.
    browser->holdUntilReleased();
    browser->ending = ScriptedSignIn::Ending::Cancel;
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_apple")));
    stage->click(stage->item(QStringLiteral("socialButton_apple")));
    // While running, the pressed button reads "Waiting for " plus the label plus "...".
    QTRY_COMPARE(stage->item(QStringLiteral("socialButton_apple"))->property("text").toString(),
                 QStringLiteral("Waiting for Apple..."));
    // Every provider button is disabled, not only the one pressed.
    for (const char *id : {"socialButton_google", "socialButton_apple", "socialButton_Custom"})
        QVERIFY2(!stage->item(QLatin1String(id))->isEnabled(), id);
    QVERIFY(AppStage::visibleItem(stage->item(QStringLiteral("socialButton_apple")),
                                  QStringLiteral("socialSpinner")));
    QVERIFY(!AppStage::visibleItem(stage->item(QStringLiteral("socialButton_google")),
                                   QStringLiteral("socialSpinner")));
    // The password sign-in stays usable meanwhile.
    QVERIFY(stage->item(QStringLiteral("loginSubmit"))->property("hasAction").toBool());

    // A cancel brings the buttons back to their idle text and shows no error line.
    browser->release();
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_apple"))->isEnabled());
    QCOMPARE(stage->item(QStringLiteral("socialButton_apple"))->property("text").toString(),
             QStringLiteral("Continue with Apple"));
    QVERIFY(!stage->item(QStringLiteral("socialError")));
}

void TestSignInScreens::socialOutcomes_data()
{
    // A ScriptedSignIn::Ending stored as an int for the table.
    QTest::addColumn<int>("ending");
    // The address the browser hands back, used only by Address endings.
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("shown"); // empty: no error line
    const int address = int(ScriptedSignIn::Ending::Address);
    // The error query value is shown with its + decoded to a space.
    QTest::newRow("provider refused") << address << "mirask://login?error=Access+denied"
                                      << "Access denied";
    QTest::newRow("no code") << address << "mirask://login"
                             << "Sign-in did not finish. Please try again.";
    // A code the exchange refuses is shown as an expired sign-in.
    QTest::newRow("exchange refused") << address << "mirask://login?code=unknown"
                                      << "This sign-in has expired. Please try again.";
    QTest::newRow("browser failed") << int(ScriptedSignIn::Ending::Fail) << ""
                                    << "Could not sign in with Apple. Please try again.";
    // A cancel shows no error, and clears the one left by the first attempt.
    QTest::newRow("cancelled after an error") << int(ScriptedSignIn::Ending::Cancel) << ""
                                              << "";
}

void TestSignInScreens::socialOutcomes()
{
    QFETCH(int, ending);
    QFETCH(QString, returned);
    QFETCH(QString, shown);
    scriptProviders(twoProviders);
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_apple")));
    // An error line from an earlier attempt goes with the next attempt.
    browser->endWith(QStringLiteral("mirask://login?error=Earlier"));
    stage->click(stage->item(QStringLiteral("socialButton_apple")));
    QTRY_COMPARE(stage->text(QStringLiteral("socialError")), QStringLiteral("Earlier"));

    browser->ending = ScriptedSignIn::Ending(ending);
    browser->address = returned;
    if (browser->ending == ScriptedSignIn::Ending::Fail)
        QTest::ignoreMessage(QtWarningMsg,
                             "Social sign-in failed: the browser could not be opened");
    stage->click(stage->item(QStringLiteral("socialButton_apple")));
    if (shown.isEmpty())
        QTRY_VERIFY(!stage->item(QStringLiteral("socialError")));
    else
        QTRY_COMPARE(stage->text(QStringLiteral("socialError")), shown);
    // Whatever the outcome, the button becomes usable again, the sign-in screen stays, and no
    // token is stored.
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_apple"))->isEnabled());
    QVERIFY(stage->item(QStringLiteral("loginScreen")));
    QVERIFY(!store->values.contains(QStringLiteral("token")));
}

void TestSignInScreens::socialSignInShowsHome()
{
    StandInSocial &social = server.social();
    // The provider site keeps listening across tests, so it is started only the first time.
    if (!social.providerSiteListening())
        QVERIFY(social.listenProviderSite());
    // With the scripted reply gone, the server answers the provider list itself, pointing at its
    // provider site.
    server.clearReplies(); // the stand-in's own providers, on its provider site
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("loginRegister")));
    // From the registration page: it closes, then the home shell takes the sign-in screen's place.
    stage->click(stage->item(QStringLiteral("loginRegister")));
    QTRY_VERIFY(stage->item(QStringLiteral("registerScreen")));
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_google")));

    // Plays the browser: the provider's start page answers with the return address.
    QNetworkAccessManager client;
    // Trusts the provider site's certificate so the TLS request can complete.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({social.certificate()});
    // app_return carries the app's return address percent-encoded.
    QNetworkRequest request(QUrl(social.startAddress(QStringLiteral("google"))
                                 + QStringLiteral("?app_return=mirask%3A%2F%2Flogin")));
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    QTRY_VERIFY(reply->isFinished());
    // The Location header of the start page's answer becomes the address the scripted browser
    // returns.
    browser->endWith(QString::fromUtf8(reply->rawHeader("Location")));

    stage->click(stage->item(QStringLiteral("socialButton_google")));
    QTRY_VERIFY(stage->item(QStringLiteral("homeShell")));
    QCOMPARE(Navigator::instance()->depth(), 1);
    QVERIFY(store->values.value(QStringLiteral("token"))
                .startsWith(QLatin1String("token-social-google")));
    // The browser was opened on the loopback provider site, not on an outside address.
    QCOMPARE(browser->url.host(), QStringLiteral("127.0.0.1"));
}

void TestSignInScreens::emptyListIsFetchedAgain()
{
    auto stage = startSignedOut();
    QTRY_COMPARE(sentTo(QStringLiteral("/providers")).size(), 1);
    QTest::qWait(100);
    QVERIFY(!stage->item(QStringLiteral("loginSocial")));

    scriptProviders(twoProviders);
    stage->click(stage->item(QStringLiteral("loginRegister")));
    QTRY_VERIFY(stage->item(QStringLiteral("registerSocial")));
    // An empty list is not cached: the registration page asks again and gets the three providers.
    QCOMPARE(sentTo(QStringLiteral("/providers")).size(), 2);
    // Pops the registration page, uncovering the sign-in screen.
    Navigator::instance()->back();
    QTRY_VERIFY(stage->item(QStringLiteral("loginSocial")));
    // Going back reuses the now-cached non-empty list, so no third request is made.
    QCOMPARE(sentTo(QStringLiteral("/providers")).size(), 2);
}

// The window as it first opens shows the whole sign-in screen with six providers, down to the
// way to registration, without scrolling.
void TestSignInScreens::sixProvidersFitTheFirstWindow()
{
    QByteArray six = R"({"providers":[)";
    // Six entries, each labelled with its own id. The trailing comma is chopped off before the
    // closing brackets.
    for (const char *id : {"google", "apple", "microsoft", "facebook", "yahoo", "github"})
        six += R"({"id":")" + QByteArray(id) + R"(","label":")" + QByteArray(id)
            + R"(","start":"https://p.example/s"},)";
    six.chop(1);
    scriptProviders(six + "]}");
    auto stage = startSignedOut();
    QTRY_VERIFY(stage->item(QStringLiteral("socialButton_github")));
    QQuickItem *link = stage->item(QStringLiteral("loginRegister"));
    QVERIFY(link);
    // The registration link's rectangle in scene coordinates must lie wholly within the window's
    // height.
    const QRectF shown = link->mapRectToScene(QRectF(0, 0, link->width(), link->height()));
    QVERIFY2(shown.top() >= 0 && shown.bottom() <= stage->window->height(),
             qPrintable(QStringLiteral("%1..%2 of %3")
                            .arg(shown.top())
                            .arg(shown.bottom())
                            .arg(stage->window->height())));
}

// Creates the application object and runs every private slot; init runs before each one.
QTEST_MAIN(TestSignInScreens)
#include "test_sign_in_screens.moc"
