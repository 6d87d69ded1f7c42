#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// The host turns a quit request into one exit request and exits only after every
// listener answered.
class TestExitRequest : public QObject
{
    Q_OBJECT

private slots:
    void signalsWaitForListeners_data();
    void signalsWaitForListeners();
};

void TestExitRequest::signalsWaitForListeners_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestExitRequest::signalsWaitForListeners()
{
    QFETCH(int, signal);
    QTemporaryDir scratch;
    const QString progress = scratch.filePath(QStringLiteral("progress.txt"));
    auto read = [&] {
        QFile file(progress);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    // A runtime folder and a cache of its own: no other Mirask of the test run takes its
    // hand-over or reads its compiled shaders half-written.
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       scratch.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(EXIT_LISTENER_HOST), {progress});
    QVERIFY(host.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(read(), QByteArray("running\n"), 15000);

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(host.processId()), signal);
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    QVERIFY2(clock.elapsed() >= 1000, "the process waited for the listener");
    QCOMPARE(read(), QByteArray("running\nlistener began\nlistener finished\n"));
}

QTEST_GUILESS_MAIN(TestExitRequest)
#include "test_exit_request.moc"
