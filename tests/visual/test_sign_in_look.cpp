// The sign-in screen with and without social providers and the registration page with an
// error, as the app draws them under Xvfb, against references.
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "screens/sign-in/social_buttons_state.h"
#include "standin/standin_server.h"
#include "standin/standin_social.h"
#include "support/app_stage.h"
#include "support/image_compare.h"
#include "support/memory_store.h"

#include <QQuickStyle>
#include <QtTest>

// One server serves the whole run. Each test scripts the providers reply before it builds an
// AppStage.
class TestSignInLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signInScreen_data();
    void signInScreen();
    void registrationWithError();

private:
    StandInServer server;
};

void TestSignInLook::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The server listens on a port it picks itself; Endpoints follows its base URL.
    QVERIFY(server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    // An in-memory secure store replaces the platform's for the whole run.
    PlatformServices::setSecureStore(std::make_shared<MemoryStore>());
}

void TestSignInLook::init()
{
    // Runs before every row, so the "fetched before" row only has a remembered list if it builds
    // its own earlier stage.
    SocialButtonsState::forgetProvidersForTests();
}

void TestSignInLook::signInScreen_data()
{
    QTest::addColumn<QByteArray>("providers");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fetchedBefore"); // the list came for an earlier sign-in screen
    const QByteArray four =
        R"({"providers":[{"id":"google","label":"Google","start":"https://p.example/g"},)"
        R"({"id":"apple","label":"Apple","start":"https://p.example/a"},)"
        R"({"id":"microsoft","label":"Microsoft","start":"https://p.example/m"},)"
        R"({"id":"github","label":"GitHub","start":"https://p.example/h"}]})";
    QTest::newRow("without providers") << QByteArray(R"({"providers":[]})") << "sign_in" << false;
    QTest::newRow("with providers") << four << "sign_in_providers" << false;
    QTest::newRow("with providers fetched before") << four << "sign_in_providers" << true;
}

void TestSignInLook::signInScreen()
{
    QFETCH(QByteArray, providers);
    QFETCH(QString, name);
    QFETCH(bool, fetchedBefore);
    // setReply replaces the model's answer for the providers call until it is set again, so each
    // row scripts its own list.
    server.setReply(QLatin1String(StandInSocial::providersCall),
                    StandInReply{200, QByteArray("application/json"), providers, {}});
    // The earlier stage is built and destroyed inside this block once its last provider button
    // exists. The list is therefore fetched before the stage under test is built, and the shot
    // must still match the same reference as a fresh fetch.
    if (fetchedBefore) {
        AppStage earlier;
        QVERIFY(earlier.window);
        QTRY_VERIFY(earlier.item(QStringLiteral("socialButton_github")));
    }
    AppStage stage;
    QVERIFY(stage.window);
    QVERIFY(QTest::qWaitForWindowExposed(stage.window));
    QTRY_VERIFY(stage.item(QStringLiteral("loginScreen")));
    // With providers, the test waits for the last button. Without providers there is no button to
    // wait for, so it waits until the server has seen a request.
    if (name == QLatin1String("sign_in_providers"))
        QTRY_VERIFY(stage.item(QStringLiteral("socialButton_github")));
    else
        QTRY_VERIFY(!server.requests().isEmpty());
    // A fixed pause before the grab. The reference name also labels the comparison output.
    QTest::qWait(300);
    const QString failure = checkAgainstReference(
        stage.shot(), QStringLiteral(MIRASK_REFERENCE_DIR "/") + name + ".png", name);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSignInLook::registrationWithError()
{
    // An empty provider list keeps social buttons off the sign-in screen behind the registration
    // page.
    server.setReply(QLatin1String(StandInSocial::providersCall),
                    StandInReply{200, QByteArray("application/json"), R"({"providers":[]})", {}});
    AppStage stage;
    QVERIFY(stage.window);
    QVERIFY(QTest::qWaitForWindowExposed(stage.window));
    QTRY_VERIFY(stage.item(QStringLiteral("loginRegister")));
    stage.click(stage.item(QStringLiteral("loginRegister")));
    QTRY_VERIFY(stage.item(QStringLiteral("registerSubmit")));
    stage.type(QStringLiteral("registerUser"), QStringLiteral("ann"));
    stage.type(QStringLiteral("registerEmail"), QStringLiteral("ann@example.com"));
    stage.type(QStringLiteral("registerPassword"), QStringLiteral("secret12"));
    // The confirmation differs from the password, which produces the expected "Passwords do not
    // match." error.
    stage.type(QStringLiteral("registerConfirm"), QStringLiteral("secret13"));
    stage.click(stage.item(QStringLiteral("registerSubmit")));
    QTRY_COMPARE(stage.text(QStringLiteral("registerError")),
                 QStringLiteral("Passwords do not match."));
    // No text cursor in the shot: it blinks.
    stage.item(QStringLiteral("registerConfirm"))->setFocus(false);
    QTest::qWait(300);
    const QString failure = checkAgainstReference(
        stage.shot(), QStringLiteral(MIRASK_REFERENCE_DIR "/registration_error.png"),
        QStringLiteral("registration_error"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(TestSignInLook)
#include "test_sign_in_look.moc"
