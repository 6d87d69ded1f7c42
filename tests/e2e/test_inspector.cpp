#include "common/keychain_store.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/inspector_client.h"
#include "support/mirask_process.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>
#include <QtTest>

using namespace std::chrono_literals;

// The inspector inside the real Mirask of a test build, against the stand-in that the build's
// addresses point at. It runs in a network namespace of its own with only loopback.
class TestInspector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsTypesAndClicks();
    void findsByPath_data();
    void findsByPath();
    void namesEveryControl();
    void answersBadRequests_data();
    void answersBadRequests();
    void quitsOnItsShortcut();

private:
    StandInServer standIn;
    std::unique_ptr<MiraskProcess> app;
    std::unique_ptr<InspectorClient> inspector;
};

void TestInspector::initTestCase()
{
    if (!MIRASK_INSPECTOR_BUILT)
        QSKIP("this build has no inspector: configure it with -DMIRASK_INSPECTOR=ON");
    const QUrl base(QStringLiteral(MIRASK_STANDIN_BASE));
    QVERIFY2(standIn.listen(quint16(base.port())),
             qPrintable(QStringLiteral("cannot listen where the build's addresses point: ")
                        + base.toString()));
    // The app reads the session's keyring: it must start signed out.
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
    awaitTask(PlatformServices::secureStore().remove(QStringLiteral("token")));

    // One app for the whole test; the last case quits it.
    app = std::make_unique<MiraskProcess>(QStringLiteral(MIRASK_PROGRAM),
                                          QStringLiteral("test_inspector"));
    QVERIFY2(app->start(), qPrintable(app->output()));
    // The client connects to the socket path that the process object reports; on failure, both the
    // client's error and the app's output are printed.
    inspector = std::make_unique<InspectorClient>(app->socketPath());
    QVERIFY2(inspector->connectToApp(), qPrintable(inspector->lastError() + app->output()));
    QTRY_VERIFY2_WITH_TIMEOUT(inspector->isShown(QStringLiteral("loginScreen")),
                              qPrintable(inspector->lastError() + app->output()), 20000);
}

void TestInspector::cleanupTestCase()
{
    // Reset in this order: first the client, then the app it talks to.
    inspector.reset();
    app.reset();
}

void TestInspector::readsTypesAndClicks()
{
    QCOMPARE(inspector->title(), QStringLiteral("MIRASK PEV"));
    // Only the owner may talk to the app.
    const QFileInfo socket(app->socketPath());
    // Masking with the group and other read and write bits must leave nothing; for example, a
    // socket with mode 0660 would leave ReadGroup and WriteGroup and fail.
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                     | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(!inspector->isShown(QStringLiteral("loginError")));
    QCOMPARE(inspector->property(QStringLiteral("loginError"), QStringLiteral("visible")),
             QJsonValue(false));

    // Clearing the log first leaves only this case's requests, so exactly one login body is
    // expected below.
    standIn.clearRequests();
    QVERIFY2(inspector->click(QStringLiteral("loginUser")), qPrintable(inspector->lastError()));
    QVERIFY2(inspector->type(QStringLiteral("demo")), qPrintable(inspector->lastError()));
    QVERIFY(inspector->click(QStringLiteral("loginPassword")));
    QVERIFY(inspector->type(QStringLiteral("wrong")));
    QCOMPARE(inspector->text(QStringLiteral("loginUser")), QStringLiteral("demo"));
    QVERIFY(inspector->isEnabled(QStringLiteral("loginSubmit")));
    QVERIFY(inspector->click(QStringLiteral("loginSubmit")));

    // The wrong password brings up the error label, and afterwards the submit button's label is
    // again "Sign in".
    QTRY_VERIFY_WITH_TIMEOUT(inspector->isShown(QStringLiteral("loginError")), 10000);
    QCOMPARE(inspector->text(QStringLiteral("loginError")),
             QStringLiteral("Login failed. Check your username and password."));
    QCOMPARE(inspector->property(QStringLiteral("loginSubmit"), QStringLiteral("label")),
             QJsonValue(QStringLiteral("Sign in")));
    QStringList logins;
    // Only paths ending in /login count, and each body must equal the expected JSON text exactly,
    // with username before password.
    for (const StandInRequest &request : standIn.requests()) {
        if (request.path.endsWith(QLatin1String("/login")))
            logins << QString::fromUtf8(request.body);
    }
    QCOMPARE(logins, QStringList{QStringLiteral(R"({"username":"demo","password":"wrong"})")});
}

void TestInspector::findsByPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // null: not found

    QTest::newRow("inside its screen") << "loginScreen/loginUser" << "demo";
    // A null QString marks an expected miss: loginUser is not found inside loginError.
    QTest::newRow("not inside that item") << "loginError/loginUser" << QString();
    // The bracket filter keeps only the screen whose inner loginUser shows "demo", then looks for
    // loginPassword inside that screen.
    QTest::newRow("screen holding the typed name")
        << "loginScreen[loginUser=demo]/loginPassword" << "wrong";
    QTest::newRow("screen holding another name")
        << "loginScreen[loginUser=other]/loginPassword" << QString();
    QTest::newRow("no such inner item") << "loginScreen[nowhere=demo]/loginPassword" << QString();
}

// After readsTypesAndClicks: the fields hold what it typed.
void TestInspector::findsByPath()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    const QJsonObject answer = inspector->request({{"op", "find"}, {"name", name}});
    // found must be true exactly when the row gives a text; the text is compared only for items
    // that were found.
    QCOMPARE(answer.value(QStringLiteral("found")), QJsonValue(!text.isNull()));
    if (!text.isNull())
        QCOMPARE(inspector->text(name), text);
}

void TestInspector::namesEveryControl()
{
    // Only items with acts set count as controls; each one must have a non-blank name, and the
    // four login-screen labels must all be among the names.
    const QList<InspectorClient::Shown> shown = inspector->shownItems();
    QStringList names;
    QStringList nameless;
    for (const InspectorClient::Shown &item : shown) {
        if (!item.acts)
            continue;
        names << item.name;
        // A name made only of spaces counts as missing; the report gives the type and objectName
        // so the unnamed control can be located.
        if (item.name.trimmed().isEmpty())
            nameless << item.type + QLatin1Char(' ') + item.objectName;
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
    for (const char *expected : {"Username", "Password", "Sign in", "New here? Create an account"})
        QVERIFY2(names.contains(QLatin1String(expected)), qPrintable(names.join(QStringLiteral(", "))));
}

void TestInspector::answersBadRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("error");

    // Each row sends raw JSON, and the error text must match exactly; for example, "A, B" names
    // two keys and is refused.
    QTest::newRow("unknown op") << QByteArray(R"({"op":"fly"})") << "unknown op: fly";
    QTest::newRow("no such item") << QByteArray(R"({"op":"click","name":"nowhere"})")
                                  << "no item named nowhere";
    QTest::newRow("no such property")
        << QByteArray(R"({"op":"property","name":"loginSubmit","property":"nothing"})")
        << "loginSubmit has no property nothing";
    QTest::newRow("script outside a web view")
        << QByteArray(R"({"op":"script","name":"loginUser","script":"1"})")
        << "loginUser is no web view";
    QTest::newRow("two keys") << QByteArray(R"({"op":"key","key":"A, B"})") << "not one key: A, B";
}

void TestInspector::answersBadRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, error);
    // After each refused request the title is read again, to show the connection still serves
    // ordinary requests.
    const QJsonObject answer = inspector->request(QJsonDocument::fromJson(request).object());
    QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
    // The app goes on answering.
    QCOMPARE(inspector->title(), QStringLiteral("MIRASK PEV"));
}

void TestInspector::quitsOnItsShortcut()
{
    // Ctrl+Q is sent through the inspector as a key press; waitForCleanExit gives the app 15
    // seconds, and its output is printed if the exit is not clean.
    QVERIFY(inspector->key(QStringLiteral("Ctrl+Q")));
    QVERIFY2(app->waitForCleanExit(15s), qPrintable(app->output()));
}

QTEST_GUILESS_MAIN(TestInspector)
#include "test_inspector.moc"
