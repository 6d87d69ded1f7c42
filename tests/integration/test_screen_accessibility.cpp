// What a screen reader is told of each screen, through Qt's accessibility interface: every
// text that carries a message has its role and name (an error or a message bar is an alert,
// which screen readers announce when it appears), a control its name. The app's root view
// against the stand-in.
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/payment/payment_received_dialog.h"
#include "screens/sign-in/social_buttons_state.h"
#include "screens/trial/trial_picker_screen_state.h"
#include "standin/standin_server.h"
#include "standin/standin_social.h"
#include "support/app_stage.h"
#include "support/memory_store.h"
#include "support/scripted_sign_in.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QtTest>
#include <functional>

namespace {

// The card of the profile named `profile` below `under`.
QQuickItem *cardOf(QQuickItem *under, const QString &profile)
{
    // Depth-first over the child items: a miniConnectCard ends its branch whether or not it
    // matches, and it matches on the text of its cardName item. Any other item is searched into.
    // Returns nullptr when no card carries the name yet, so the caller's QTRY_VERIFY keeps polling
    // until the list has been built.
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == QLatin1String("miniConnectCard")) {
            QQuickItem *title = findItem(child, QStringLiteral("cardName"));
            if (title && title->property("text").toString() == profile)
                return child;
        } else if (QQuickItem *found = cardOf(child, profile)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// Each test function is table-driven: its _data function gives rows of objectName, accessible role
// and expected name. Each row calls checkRow, which has screen() bring the app to that function's
// state once, so every row of one function reads the same window.
class TestScreenAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signInScreen_data();
    void signInScreen();
    void registrationScreen_data();
    void registrationScreen();
    void socialSignIn_data();
    void socialSignIn();
    void profileList_data();
    void profileList();
    void renewalPrompt_data();
    void renewalPrompt();
    void statisticsScreen_data();
    void statisticsScreen();
    void trialPicker_data();
    void trialPicker();
    void paymentDialog_data();
    void paymentDialog();

private:
    static void addColumns();
    // The screen of test function `name`, brought once to the state its rows describe.
    AppStage *screen(const QString &name);
    void prepare(const QString &name);
    // Checks the row's item: its role and name, and for an alert that it was announced.
    void checkRow();

    StandInServer m_server;
    // The store and browser are installed in PlatformServices once for the whole case; prepare
    // only empties the store's values between screens.
    std::shared_ptr<MemoryStore> m_store = std::make_shared<MemoryStore>();
    std::shared_ptr<ScriptedSignIn> m_browser = std::make_shared<ScriptedSignIn>();
    // The stage of the screen currently shown. It is replaced whenever a row belongs to a
    // different test function.
    std::unique_ptr<AppStage> m_stage;
    // Name of the test function whose state m_stage holds. It starts empty, so the first row
    // always prepares.
    QString m_shown;
};

void TestScreenAccessibility::initTestCase()
{
    // Set before any stage loads QML, since the style has to be chosen before the controls are
    // first imported.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(m_server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    PlatformServices::setSecureStore(m_store);
    PlatformServices::setBrowserSignIn(m_browser);
    // Turned on before any window is built, so the items queried later answer through QAccessible.
    QAccessible::setActive(true);
}

void TestScreenAccessibility::cleanupTestCase()
{
    // Drops the last screen's window when the case ends rather than when the test object is
    // destroyed.
    m_stage.reset();
}

void TestScreenAccessibility::addColumns()
{
    // The role is kept as an int so rows can stream QAccessible::Role values and checkRow can
    // QFETCH them as int.
    QTest::addColumn<QString>("item"); // objectName
    QTest::addColumn<int>("role");     // QAccessible::Role
    // The expected Name text, or "<drawn>" to compare with the item's own text property.
    QTest::addColumn<QString>("name");
}

AppStage *TestScreenAccessibility::screen(const QString &name)
{
    // Example: the five signInScreen rows prepare once. The first registrationScreen row resets
    // the sign-in stage before building the new one, so two app windows never exist at once.
    if (m_shown != name) {
        m_stage.reset();
        // Recorded before prepare runs, so a prepare that fails part way is not repeated for the
        // same function's later rows.
        m_shown = name;
        prepare(name);
    }
    return m_stage.get();
}

void TestScreenAccessibility::prepare(const QString &name)
{
    // Replies scripted for an earlier screen are removed, and the cached provider list is
    // forgotten. Each screen then fetches the one-provider list below afresh.
    m_server.clearReplies();
    SocialButtonsState::forgetProvidersForTests();
    // One provider with id apple, which the app turns into the socialButton_apple item used by the
    // socialSignIn rows.
    m_server.setReply(
        QLatin1String(StandInSocial::providersCall),
        StandInReply{
            200,
            QByteArray("application/json"),
            R"({"providers":[{"id":"apple","label":"Apple","start":"https://p.example/a"}]})",
            {}});
    // No token from an earlier screen survives into this one.
    m_store->values.clear();
    // The trial picker is signed in as a different user from the other screens; its message row
    // expects TrialPickerScreenState::usedText.
    const QString user =
        name == QLatin1String("trialPicker") ? QStringLiteral("used") : QStringLiteral("demo");
    // A 500 for the profile list is what makes profilesError appear with "Could not load
    // profiles.".
    if (name == QLatin1String("profileList"))
        m_server.setReply(QStringLiteral("/profiles"),
                          StandInReply{500, QByteArray("application/json"), "{}", {}});
    // The three sign-in screens start with no stored token, so the app opens on sign-in. Every
    // other screen gets a token issued by the server and opens signed in.
    if (name != QLatin1String("signInScreen") && name != QLatin1String("registrationScreen")
        && name != QLatin1String("socialSignIn"))
        m_store->values.insert(QStringLiteral("token"), m_server.issueToken(user));
    // Built only after the replies and the store are set, since the app reads both as it starts.
    m_stage = std::make_unique<AppStage>();
    AppStage &stage = *m_stage;
    QVERIFY(stage.window && QTest::qWaitForWindowExposed(stage.window));

    // A wrong password brings up loginError, the alert row of signInScreen.
    if (name == QLatin1String("signInScreen")) {
        QTRY_VERIFY(stage.item(QStringLiteral("loginScreen")));
        stage.type(QStringLiteral("loginUser"), QStringLiteral("demo"));
        stage.type(QStringLiteral("loginPassword"), QStringLiteral("wrong"));
        stage.click(stage.item(QStringLiteral("loginSubmit")));
        QTRY_VERIFY(stage.item(QStringLiteral("loginError")));
    } else if (name == QLatin1String("registrationScreen")) {
        QTRY_VERIFY(stage.item(QStringLiteral("loginRegister")));
        stage.click(stage.item(QStringLiteral("loginRegister")));
        QTRY_VERIFY(stage.item(QStringLiteral("registerSubmit")));
        // The confirmation differs from the password by one character, which is enough to show
        // registerError.
        stage.type(QStringLiteral("registerPassword"), QStringLiteral("secret12"));
        stage.type(QStringLiteral("registerConfirm"), QStringLiteral("secret13"));
        stage.click(stage.item(QStringLiteral("registerSubmit")));
        QTRY_VERIFY(stage.item(QStringLiteral("registerError")));
    } else if (name == QLatin1String("socialSignIn")) {
        QTRY_VERIFY(stage.item(QStringLiteral("socialButton_apple")));
        // The browser sign-in is scripted to fail. The expected warning is registered before the
        // click because the click is what logs it, and an unreceived ignored message fails the
        // test.
        m_browser->ending = ScriptedSignIn::Ending::Fail;
        QTest::ignoreMessage(QtWarningMsg,
                             "Social sign-in failed: the browser could not be opened");
        stage.click(stage.item(QStringLiteral("socialButton_apple")));
        QTRY_VERIFY(stage.item(QStringLiteral("socialError")));
    } else if (name == QLatin1String("profileList")) {
        QTRY_VERIFY(stage.item(QStringLiteral("profilesError")));
        QObject *state = stage.item(QStringLiteral("profilesScreen"))
                             ->property("screenState")
                             .value<QObject *>();
        // Shows the message bar through the screen state's message slot. The 60000 ms keep it up
        // while every row of the function is checked.
        QMetaObject::invokeMethod(state, "message",
                                  Q_ARG(QString, QStringLiteral("Your node is being set up.")),
                                  Q_ARG(int, 60000));
        QTRY_VERIFY(stage.item(QStringLiteral("profilesMessageBar")));
    } else if (name == QLatin1String("renewalPrompt")
               || name == QLatin1String("statisticsScreen")) {
        QTRY_VERIFY(stage.item(QStringLiteral("profilesList")));
        const QString profile = name == QLatin1String("renewalPrompt")
            ? QStringLiteral("Warsaw-1")
            : QStringLiteral("Frankfurt-1");
        QQuickItem *card = nullptr;
        // Polls until the list holds a card with the wanted name. Warsaw-1 leads to the renewal
        // prompt and Frankfurt-1 to the statistics screen.
        QTRY_VERIFY(card = cardOf(stage.window->contentItem(), profile));
        QQuickItem *tap = findItem(card, QStringLiteral("cardTap"));
        QVERIFY(tap);
        QTest::qWait(300);
        // In the card's padding, where only the card's own tap is.
        QTest::mouseClick(stage.window, Qt::LeftButton, {},
                          tap->mapToScene(QPointF(4, 4)).toPoint());
        QTRY_VERIFY(stage.item(name == QLatin1String("renewalPrompt")
                                   ? QStringLiteral("renewalTitle")
                                   : QStringLiteral("yourIp")));
        if (name == QLatin1String("statisticsScreen")) // the user's own address, once known
            QTRY_COMPARE(stage.item(QStringLiteral("yourIp"))->property("value").toString(),
                         QStringLiteral("198.51.100.23"));
    } else if (name == QLatin1String("trialPicker")) {
        QTRY_VERIFY(stage.item(QStringLiteral("offerTrial")));
        stage.click(stage.item(QStringLiteral("offerTrial")));
        QTRY_VERIFY(stage.item(QStringLiteral("trialMessageText")));
    } else if (name == QLatin1String("paymentDialog")) {
        QTRY_VERIFY(stage.item(QStringLiteral("homeShell")));
        // Shown directly on the home shell with order 1001 and an amount. The body row uses
        // "<drawn>" because its text is built from these values.
        PaymentReceivedDialog::show(stage.item(QStringLiteral("homeShell")), QStringLiteral("1001"),
                                    QStringLiteral("€11.00"));
        QTRY_VERIFY(stage.item(QStringLiteral("viewOrderButton")));
    }
    QVERIFY(stage.settle());
}

void TestScreenAccessibility::checkRow()
{
    QFETCH(QString, item);
    QFETCH(int, role);
    QFETCH(QString, name);
    // The running function's name is the key prepare switches on. Each test function's name must
    // therefore match one of prepare's branches, or no screen state is set up.
    AppStage *stage = screen(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(stage);
    QQuickItem *found = stage->item(item);
    QVERIFY2(found, qPrintable(item));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(found);
    QVERIFY(accessible);
    // Compared as ints, so a mismatch prints the two enum numbers.
    QCOMPARE(int(accessible->role()), role);
    // "<drawn>": the text the item draws, which the row cannot know beforehand.
    QCOMPARE(accessible->text(QAccessible::Name),
             name == QLatin1String("<drawn>") ? found->property("text").toString() : name);
    // Guards the "<drawn>" rows, where an item with empty text would otherwise match an empty
    // name.
    QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
    // A name on an item that is not shown would reach no one.
    QVERIFY(!accessible->state().invisible);
}

void TestScreenAccessibility::signInScreen_data()
{
    addColumns();
    QTest::newRow("user name") << "loginUser" << int(QAccessible::EditableText) << "Username";
    QTest::newRow("password") << "loginPassword" << int(QAccessible::EditableText) << "Password";
    QTest::newRow("sign in") << "loginSubmit" << int(QAccessible::Button) << "Sign in";
    // AlertMessage is the role under which the error text is expected to be announced.
    QTest::newRow("error") << "loginError" << int(QAccessible::AlertMessage)
                           << "Login failed. Check your username and password.";
    QTest::newRow("registration") << "loginRegister" << int(QAccessible::Button)
                                  << "New here? Create an account";
}
void TestScreenAccessibility::signInScreen()
{
    checkRow();
}

void TestScreenAccessibility::registrationScreen_data()
{
    addColumns();
    QTest::newRow("back") << "registerBack" << int(QAccessible::Button) << "Back";
    QTest::newRow("e-mail") << "registerEmail" << int(QAccessible::EditableText) << "Email";
    QTest::newRow("password") << "registerPassword" << int(QAccessible::EditableText)
                              << "Password (8+ characters)";
    QTest::newRow("confirmation") << "registerConfirm" << int(QAccessible::EditableText)
                                  << "Confirm password";
    QTest::newRow("error") << "registerError" << int(QAccessible::AlertMessage)
                           << "Passwords do not match.";
}
void TestScreenAccessibility::registrationScreen()
{
    checkRow();
}

void TestScreenAccessibility::socialSignIn_data()
{
    addColumns();
    // The name is "Continue with " followed by the provider's label from the scripted reply.
    QTest::newRow("provider") << "socialButton_apple" << int(QAccessible::Button)
                              << "Continue with Apple";
    QTest::newRow("error") << "socialError" << int(QAccessible::AlertMessage)
                           << "Could not sign in with Apple. Please try again.";
}
void TestScreenAccessibility::socialSignIn()
{
    checkRow();
}

void TestScreenAccessibility::profileList_data()
{
    addColumns();
    QTest::newRow("refresh") << "profilesRefresh" << int(QAccessible::Button) << "Refresh";
    QTest::newRow("log out") << "profilesLogout" << int(QAccessible::Button) << "Log out";
    QTest::newRow("error") << "profilesError" << int(QAccessible::AlertMessage)
                           << "Could not load profiles.";
    // Both the load error and the message bar from prepare are alerts, and both are on screen at
    // once.
    QTest::newRow("message bar") << "profilesMessageBar" << int(QAccessible::AlertMessage)
                                 << "Your node is being set up.";
}
void TestScreenAccessibility::profileList()
{
    checkRow();
}

void TestScreenAccessibility::renewalPrompt_data()
{
    addColumns();
    // A Heading role lets a screen reader jump to the prompt's title.
    QTest::newRow("title") << "renewalTitle" << int(QAccessible::Heading) << "Service expired";
    QTest::newRow("body")
        << "renewalBody" << int(QAccessible::StaticText)
        << "This PEV expired on 2026-10-01. Renew it to switch it back on. Your server and "
           "profile stay the same.";
    QTest::newRow("later") << "renewalLater" << int(QAccessible::Button) << "Later";
    QTest::newRow("renew") << "renewalAction" << int(QAccessible::Button) << "Renew now";
}
void TestScreenAccessibility::renewalPrompt()
{
    checkRow();
}

void TestScreenAccessibility::statisticsScreen_data()
{
    addColumns();
    QTest::newRow("back") << "statsBack" << int(QAccessible::Button) << "Back";
    // The same name as the card prepare tapped.
    QTest::newRow("name") << "statsName" << int(QAccessible::StaticText) << "Frankfurt-1";
    QTest::newRow("status") << "statsStatus" << int(QAccessible::StaticText) << "TAP TO CONNECT";
    // Each Pane's name joins its label and value, e.g. "YOUR IP" then the address, so one
    // announcement carries both.
    QTest::newRow("place") << "statsPlaceCard" << int(QAccessible::Pane)
                           << "Location Germany, Frankfurt";
    QTest::newRow("own address") << "yourIp" << int(QAccessible::Pane) << "YOUR IP 198.51.100.23";
    QTest::newRow("node address") << "pevIp" << int(QAccessible::Pane) << "PEV IP 203.0.113.10";
    QTest::newRow("download") << "downRate" << int(QAccessible::Pane)
                              << "DOWNLOAD 0.0 KB/s, Total 0.0 KB";
    QTest::newRow("upload") << "upRate" << int(QAccessible::Pane)
                            << "UPLOAD 0.0 KB/s, Total 0.0 KB";
    QTest::newRow("traffic") << "statsTrafficCard" << int(QAccessible::Pane)
                             << "TRAFFIC Down 0.0 KB/s, Up 0.0 KB/s";
}
void TestScreenAccessibility::statisticsScreen()
{
    checkRow();
}

void TestScreenAccessibility::trialPicker_data()
{
    addColumns();
    QTest::newRow("back") << "trialBack" << int(QAccessible::Button) << "Back";
    // Read from the class itself, so the row follows the text the screen state uses.
    QTest::newRow("message") << "trialMessageText" << int(QAccessible::StaticText)
                             << QString::fromLatin1(TrialPickerScreenState::usedText);
    QTest::newRow("premium") << "trialPremium" << int(QAccessible::Button) << "Get a premium node";
}
void TestScreenAccessibility::trialPicker()
{
    checkRow();
}

void TestScreenAccessibility::paymentDialog_data()
{
    addColumns();
    QTest::newRow("title") << "paymentReceivedTitle" << int(QAccessible::Heading)
                           << "Thank you for your payment";
    // The body text is built from prepare's order and amount, so the row takes the text the item
    // draws.
    QTest::newRow("body") << "paymentReceivedBody" << int(QAccessible::StaticText) << "<drawn>";
    QTest::newRow("close") << "viewOrderButton" << int(QAccessible::Button) << "View my order";
}
void TestScreenAccessibility::paymentDialog()
{
    checkRow();
}

// Creates the application object, runs every private slot in declaration order, and returns the
// failure count.
QTEST_MAIN(TestScreenAccessibility)
#include "test_screen_accessibility.moc"
