/*
 * Starts one Mirask process in `initTestCase` and runs every test function against it in the order
 * they are declared. `readsTypesAndClicks` fills the sign-in fields that `findsByPath` later reads
 * back, and `quitsOnItsShortcut` must stay last because it ends the process. Alongside it, a
 * `StandInServer` listens on the port of `MIRASK_STANDIN_BASE` and records each request, so the
 * test can check what the app sent. `cleanupTestCase` releases the probe connection before the
 * process.
 */
#include "common/keychain_store.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/probe_client.h"
#include "support/mirask_process.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>
#include <QtTest>

using namespace std::chrono_literals;

// The probe inside the real Mirask of a test build, against the stand-in that the build's
// addresses point at. It runs in a network namespace of its own with only loopback.
class TestProbe : public QObject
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
    // Records each request it receives. `readsTypesAndClicks` clears the record and then reads it.
    StandInServer standIn;
    // Created only after the skip check passes, so a skipped run starts nothing.
    std::unique_ptr<MiraskProcess> app;
    std::unique_ptr<ProbeClient> probe;
};

void TestProbe::initTestCase()
{
    if (!MIRASK_PROBE_BUILT)
        QSKIP("this build has no probe: configure it with -DMIRASK_PROBE=ON");
    const QUrl base(QStringLiteral(MIRASK_STANDIN_BASE));
    // The port has to be free: the app reaches the server only at the port its build names.
    QVERIFY2(standIn.listen(quint16(base.port())),
             qPrintable(QStringLiteral("cannot listen where the build's addresses point: ")
                        + base.toString()));
    // The app reads the session's keyring: it must start signed out.
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
    awaitTask(PlatformServices::secureStore().remove(QStringLiteral("token")));

    // One app for the whole test; the last case quits it.
    app = std::make_unique<MiraskProcess>(QStringLiteral(MIRASK_PROGRAM),
                                          QStringLiteral("test_probe"));
    QVERIFY2(app->start(), qPrintable(app->output()));
    probe = std::make_unique<ProbeClient>(app->socketPath());
    QVERIFY2(probe->connectToApp(), qPrintable(probe->lastError() + app->output()));
    // Every later case starts from the sign-in screen, so setup waits up to 20 seconds for it.
    QTRY_VERIFY2_WITH_TIMEOUT(probe->isShown(QStringLiteral("loginScreen")),
                              qPrintable(probe->lastError() + app->output()), 20000);
}

void TestProbe::cleanupTestCase()
{
    // The probe goes first, so its connection closes before the process object is destroyed.
    probe.reset();
    app.reset();
}

void TestProbe::readsTypesAndClicks()
{
    QCOMPARE(probe->title(), QStringLiteral("MIRASK PEV"));
    // Only the owner may talk to the app.
    const QFileInfo socket(app->socketPath());
    // Masks out the group and other read and write bits. An empty result means only the owner can
    // reach the socket.
    QCOMPARE(socket.permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(!probe->isShown(QStringLiteral("loginError")));
    // Comparing with `QJsonValue(false)` checks the type as well, so a string "false" would fail.
    QCOMPARE(probe->property(QStringLiteral("loginError"), QStringLiteral("visible")),
             QJsonValue(false));

    // Cleared so that only requests caused by this submission are counted below.
    standIn.clearRequests();
    // Each `type` follows a click on the field it is meant to fill.
    QVERIFY2(probe->click(QStringLiteral("loginUser")), qPrintable(probe->lastError()));
    QVERIFY2(probe->type(QStringLiteral("demo")), qPrintable(probe->lastError()));
    QVERIFY(probe->click(QStringLiteral("loginPassword")));
    QVERIFY(probe->type(QStringLiteral("wrong")));
    QCOMPARE(probe->text(QStringLiteral("loginUser")), QStringLiteral("demo"));
    QVERIFY(probe->isEnabled(QStringLiteral("loginSubmit")));
    QVERIFY(probe->click(QStringLiteral("loginSubmit")));

    // The error shows only after the login answer comes back, so it is polled for up to 10
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(probe->isShown(QStringLiteral("loginError")), 10000);
    QCOMPARE(probe->text(QStringLiteral("loginError")),
             QStringLiteral("Login failed. Check your username and password."));
    QCOMPARE(probe->property(QStringLiteral("loginSubmit"), QStringLiteral("label")),
             QJsonValue(QStringLiteral("Sign in")));
    QStringList logins;
    for (const StandInRequest &request : standIn.requests()) {
        if (request.path.endsWith(QLatin1String("/login")))
            logins << QString::fromUtf8(request.body);
    }
    // Exactly one entry, so a submission sent twice, or one sent with other field values, fails.
    QCOMPARE(logins, QStringList{QStringLiteral(R"({"username":"demo","password":"wrong"})")});
}

void TestProbe::findsByPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // null: not found

    // A slash means "inside"; `[child=text]` keeps only items whose named inner item holds that
    // text. With "demo" typed earlier, `loginScreen[loginUser=demo]/loginPassword` finds the
    // password field, which holds "wrong".
    QTest::newRow("inside its screen") << "loginScreen/loginUser"
                                       << "demo";
    QTest::newRow("not inside that item") << "loginError/loginUser" << QString();
    QTest::newRow("screen holding the typed name") << "loginScreen[loginUser=demo]/loginPassword"
                                                   << "wrong";
    QTest::newRow("screen holding another name")
        << "loginScreen[loginUser=other]/loginPassword" << QString();
    QTest::newRow("no such inner item") << "loginScreen[nowhere=demo]/loginPassword" << QString();
}

// After readsTypesAndClicks: the fields hold what it typed.
void TestProbe::findsByPath()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // Sends the raw `find` operation, so a missing item gives `"found": false` instead of an
    // error.
    const QJsonObject answer = probe->request({{"op", "find"}, {"name", name}});
    // `found` must be true exactly when the row expects a text.
    QCOMPARE(answer.value(QStringLiteral("found")), QJsonValue(!text.isNull()));
    if (!text.isNull())
        QCOMPARE(probe->text(name), text);
}

void TestProbe::namesEveryControl()
{
    const QList<ProbeClient::Shown> shown = probe->shownItems();
    QStringList names;
    QStringList nameless;
    for (const ProbeClient::Shown &item : shown) {
        // Only items marked as acting are checked. Decoration may stay unnamed.
        if (!item.acts)
            continue;
        names << item.name;
        // Names made only of white space count as missing. The type and object name are recorded
        // to point at the item.
        if (item.name.trimmed().isEmpty())
            nameless << item.type + QLatin1Char(' ') + item.objectName;
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
    // The names expected on the sign-in screen; the message lists every name found.
    for (const char *expected : {"Username", "Password", "Sign in", "New here? Create an account"})
        QVERIFY2(names.contains(QLatin1String(expected)),
                 qPrintable(names.join(QStringLiteral(", "))));
}

void TestProbe::answersBadRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("error");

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

void TestProbe::answersBadRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, error);
    // Each row's raw JSON is parsed and sent as it is, so the error text must match exactly.
    const QJsonObject answer = probe->request(QJsonDocument::fromJson(request).object());
    QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
    // The app goes on answering.
    QCOMPARE(probe->title(), QStringLiteral("MIRASK PEV"));
}

void TestProbe::quitsOnItsShortcut()
{
    // Must run last: once the app has quit, `cleanupTestCase` only releases the pointers.
    QVERIFY(probe->key(QStringLiteral("Ctrl+Q")));
    QVERIFY2(app->waitForCleanExit(15s), qPrintable(app->output()));
}

QTEST_GUILESS_MAIN(TestProbe)
#include "test_probe.moc"
