#include "common/keychain_store.h"
#include "core/api.h"
#include "core/endpoints.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "support/await_task.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

namespace {

constexpr auto childVariable = "MIRASK_TEST_STORE_CHILD";
const QByteArray token = "store-fault-token-5c1e";

// Run by a shell on a private session bus: a keyring of its own, made unlocked, then locked;
// then the command given, then the keyring goes.
const QString lockedKeyring = QStringLiteral(R"(
printf mirask-tests | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
collection=/org/freedesktop/secrets/collection/login
# A token kept while the keyring was open, as after an earlier sign-in.
for _ in $(seq 200); do
    MIRASK_TEST_STORE_CHILD=seed "$@" >/dev/null 2>&1 && break
    sleep 0.05
done
locked() {
    dbus-send --session --print-reply --dest=org.freedesktop.secrets "$collection" \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection \
        string:Locked 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 200); do
    dbus-send --session --dest=org.freedesktop.secrets --print-reply /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.Lock "array:objpath:$collection" >/dev/null 2>&1
    locked && break
    sleep 0.05
done
if locked; then "$@"; rc=$?; else echo "the keyring could not be locked"; rc=3; fi
kill "$keyring"
wait "$keyring"
exit "$rc"
)");

} // namespace

// The secure store out of reach at start, at sign-in and at sign-out: each gives a StoreError,
// and the token is kept nowhere else. The store reaches its bus once per process, so each
// case runs in a child of this test with a home and a session bus of its own.
class TestStoreFaults : public QObject
{
    Q_OBJECT

private slots:
    void unusableKeyring_data();
    void unusableKeyring();

private:
    void callsFail();
};

void TestStoreFaults::unusableKeyring_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("no session bus") << false;
    QTest::newRow("keyring locked") << true;
}

void TestStoreFaults::unusableKeyring()
{
    if (qEnvironmentVariable(childVariable) == QLatin1String("seed")) {
        awaitTask(KeychainStore().write(QStringLiteral("token"), QString::fromLatin1(token)));
        return;
    }
    if (qEnvironmentVariableIsSet(childVariable)) {
        callsFail();
        return;
    }
    QFETCH(bool, locked);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name).toLower());
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    // A keyring prompt would wait for a user on the test's display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    environment.insert(QStringLiteral("TMPDIR"), home.path());

    const QString self = QCoreApplication::applicationFilePath();
    const QString function =
        QStringLiteral("unusableKeyring:") + QString::fromLatin1(QTest::currentDataTag());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: if it hangs, the bus and the keyring it started go with it.
    child.setChildProcessModifier([] { ::setsid(); });
    struct EndGroup
    {
        QProcess &child;
        ~EndGroup()
        {
            if (child.state() != QProcess::NotRunning)
                ::kill(-pid_t(child.processId()), SIGKILL);
        }
    } endGroup{child};
    if (locked) {
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"),
                     lockedKeyring, QStringLiteral("keyring"), self, function});
    } else {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        child.setProcessEnvironment(environment);
        child.start(self, {function});
    }
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("PASS   : TestStoreFaults::unusableKeyring("), output.constData());

    // No plain-text copy anywhere in the child's home (the locked keyring's own file included).
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(token), qPrintable(file.fileName()));
    }
    if (locked)
        QVERIFY(QFileInfo::exists(
            home.filePath(QStringLiteral("xdg_data_home/keyrings/login.keyring"))));
}

void TestStoreFaults::callsFail()
{
    StandInServer service;
    QVERIFY(service.listen());
    Endpoints::overrideForTests(Endpoints::standIn(service.baseUrl()));
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());

    // At start: the stored token cannot be read.
    QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(Api::token()));
    // Signing in: the service gives a token that cannot be kept.
    service.setReply(
        QStringLiteral("/login"),
        StandInReply{200, QByteArray("application/json"), "{\"token\":\"" + token + "\"}", {}});
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             awaitTask(Api::login(QStringLiteral("demo"), QStringLiteral("pw"))));
    QCOMPARE(service.requests().size(), 1);
    // A call that needs the token sends nothing.
    QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(Api::profiles()));
    QCOMPARE(service.requests().size(), 1);
    // Signing out: the token cannot be removed.
    QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(Api::logout()));
}

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "test_store_faults.moc"
