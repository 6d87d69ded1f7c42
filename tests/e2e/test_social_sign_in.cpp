// Social sign-in through the real Linux layer: the app opens the provider's start address
// in "the browser" (a stand-in xdg-open that writes it down), the test plays the browser up
// to the return address and starts a second Mirask with it, as the desktop would; that one
// hands the address over and ends, and the first signs in and shows the home shell.
#include "common/keychain_store.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "standin/standin_social.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TestSocialSignIn : public QObject
{
    Q_OBJECT

private slots:
    void secondStartCompletesSignIn();
};

void TestSocialSignIn::secondStartCompletesSignIn()
{
    StandInServer server;
    QVERIFY(server.listen());
    QVERIFY(server.social().listenProviderSite());
    KeychainStore keychain;
    awaitTask(keychain.remove(QStringLiteral("token")));

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    const QString bin = scratch.filePath(QStringLiteral("bin"));
    const QString opened = scratch.filePath(QStringLiteral("opened.txt"));
    const QString progress = scratch.filePath(QStringLiteral("progress.txt"));
    QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(bin));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile browser(bin + QStringLiteral("/xdg-open"));
    QVERIFY(browser.open(QIODevice::WriteOnly));
    browser.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + QFile::encodeName(opened) + "\"\n");
    browser.close();
    browser.setPermissions(browser.permissions() | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Compiled shaders of its own: another Mirask of the test run may be writing them.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("PATH"),
                       bin + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("MIRASK_TEST_STANDIN"), server.baseUrl());
    environment.insert(QStringLiteral("MIRASK_TEST_PROGRESS"), progress);
    auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(SOCIAL_SIGN_IN_HOST), {});
    QVERIFY(first.waitForStarted());
    auto stop = qScopeGuard([&first] {
        first.terminate();
        if (!first.waitForFinished(10000))
            first.kill();
    });
    QTRY_COMPARE_WITH_TIMEOUT(read(progress), QStringLiteral("tapped\n"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!read(opened).isEmpty(), 10000);
    const QUrl start(read(opened));
    QCOMPARE(start.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(
        start.query(QUrl::FullyEncoded).endsWith(QLatin1String("app_return=mirask%3A%2F%2Flogin")));

    // The browser: the provider's page sends it to the return address.
    QNetworkAccessManager client;
    QNetworkRequest request(start);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({server.social().certificate()});
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    QTRY_VERIFY(reply->isFinished());
    const QString returned = QString::fromUtf8(reply->rawHeader("Location"));
    QVERIFY2(returned.startsWith(QLatin1String("mirask://login?code=")), qPrintable(returned));

    // The desktop starts the scheme's handler with the address. Without a network when it
    // can be had: a start that went wrong must not reach out.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    if (::geteuid() == 0)
        second.start(QStringLiteral("unshare"),
                     {QStringLiteral("-n"), QStringLiteral(MIRASK_PROGRAM), returned});
    else
        second.start(QStringLiteral(MIRASK_PROGRAM), {returned});
    QVERIFY(second.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(read(progress), QStringLiteral("tapped\nhome\n"), 10000);
    const std::optional<QString> token = awaitTask(keychain.read(QStringLiteral("token")));
    QVERIFY(token && token->startsWith(QLatin1String("token-social-google")));
    awaitTask(keychain.remove(QStringLiteral("token")));
}

QTEST_MAIN(TestSocialSignIn)
#include "test_social_sign_in.moc"
