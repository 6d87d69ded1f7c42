#include "common/keychain_store.h"
#include "core/errors.h"
#include "support/await_task.h"

#include <QtTest>

// The real secure store: gnome-keyring in the private session that the test command starts.
class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void writeReplaces();
    void removeForgetsAndMissingIsFine();
    void failsWithoutSecretService();

private:
    KeychainStore store;
};

void TestKeychainStore::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("abc.def-123");
    // An empty token still means signed in, so it must come back as a value.
    QTest::newRow("empty") << QString();
    QTest::newRow("unicode") << QStringLiteral("Zürich ✓ 東京");
    QTest::newRow("long") << QString(4096, QLatin1Char('x'));
}

void TestKeychainStore::roundTrip()
{
    QFETCH(QString, value);
    awaitTask(store.write(QStringLiteral("token"), value));
    const std::optional<QString> read = awaitTask(store.read(QStringLiteral("token")));
    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
}

void TestKeychainStore::writeReplaces()
{
    awaitTask(store.write(QStringLiteral("real_ip"), QStringLiteral("192.0.2.1")));
    awaitTask(store.write(QStringLiteral("real_ip"), QStringLiteral("192.0.2.2")));
    QCOMPARE(awaitTask(store.read(QStringLiteral("real_ip"))), QStringLiteral("192.0.2.2"));
    // Each key is its own value under the one service name.
    awaitTask(store.write(QStringLiteral("token"), QStringLiteral("t")));
    QCOMPARE(awaitTask(store.read(QStringLiteral("real_ip"))), QStringLiteral("192.0.2.2"));
}

void TestKeychainStore::removeForgetsAndMissingIsFine()
{
    awaitTask(store.write(QStringLiteral("token"), QStringLiteral("t")));
    awaitTask(store.remove(QStringLiteral("token")));
    QCOMPARE(awaitTask(store.read(QStringLiteral("token"))), std::nullopt);
    awaitTask(store.remove(QStringLiteral("token")));
    QCOMPARE(awaitTask(store.read(QStringLiteral("never-written"))), std::nullopt);
}

// The store reaches the bus once per process, so the case without one runs in a child of
// this test whose session bus address leads nowhere.
void TestKeychainStore::failsWithoutSecretService()
{
    if (qEnvironmentVariableIsEmpty("MIRASK_TEST_NO_SECRET_SERVICE")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIRASK_TEST_NO_SECRET_SERVICE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/bus"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("failsWithoutSecretService")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(output.contains("PASS   : TestKeychainStore::failsWithoutSecretService()"),
                 output.constData());
        return;
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(store.read(QStringLiteral("token"))));
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             awaitTask(store.write(QStringLiteral("token"), QStringLiteral("t"))));
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychain_store.moc"
