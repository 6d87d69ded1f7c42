#include "core/errors.h"
#include "core/exit_requests.h"
#include "core/mac_engine.h"
#include "support/await_task.h"
#include "support/openvpn_server.h"
#include "support/processes.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// For a runner script of the test's: the app's working folder, from the script, as $WORK.
const QString readWorkFolder =
    QStringLiteral("WORK=$(printf '%s' \"$2\" | sed -n \"s/.*'--cd' '\\([^']*\\)'.*/\\1/p\")\n");

struct Recorder
{
    QStringList stages;
    QList<std::tuple<qint64, qint64, QString>> bytes;
};

} // namespace

class TestOpenVpnEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectsCountsAndDisconnects();
    void quitDisconnectsFirst();
    void optionsErrorFailsTheStart();
    void timesOutWithoutServer();
    void endsUnexpectedlyWhenOpenVpnDies();
    void managementPortTakenBeforeStart();
    void refusesProfilesThatActAsRoot_data();
    void refusesProfilesThatActAsRoot();
    void swappedProfileNeverRuns();
    void logLinkIsNotWrittenThrough();
    void stopDuringTheStart_data();
    void stopDuringTheStart();
    void managementNeverReachedEndsOpenVpn();
    void pkexecAnswersReachTheEngine_data();
    void pkexecAnswersReachTheEngine();

private:
    QString engineFolder() const { return scratch.path() + QStringLiteral("/tmp"); }
    QStringList workFolders() const
    {
        return QDir(engineFolder()).entryList({QStringLiteral("mirask*")}, QDir::Dirs);
    }
    void connectAndWaitUntilUp(const QString &profile);
    // A shell script of the test's own in place of the runner (it may run the real one).
    void useRunner(const QString &body);
    // A runner that does `before` (a shell snippet; $WORK is the app's working folder) while
    // the real runner would wait for the prompt, then runs the real one.
    void useSlowRunner(const QString &before);
    // The message of a connect that must fail (empty when it did not).
    QString failedConnect(const QString &profile);
    QStringList rootFolders() const
    {
        return QDir(engineFolder()).entryList({QStringLiteral("openvpn-mirask-*")}, QDir::Dirs);
    }

    QTemporaryDir scratch;
    std::unique_ptr<OpenVpnServer> server;
    Recorder recorder;
    std::unique_ptr<MacEngine> engine;
};

void TestOpenVpnEngine::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("OpenVPN runs as root: run the tests as root");
    QVERIFY(scratch.isValid());
    server = std::make_unique<OpenVpnServer>();
    QVERIFY2(server->start(), qPrintable(server->log()));
    // From here on every working folder of the engine lands in our scratch folder.
    QDir().mkpath(engineFolder());
    qputenv("TMPDIR", engineFolder().toUtf8());
}

void TestOpenVpnEngine::init()
{
    recorder = Recorder();
    engine = std::make_unique<MacEngine>(
        [this](const QString &stage) { recorder.stages << stage; },
        [this](qint64 in, qint64 out, const std::optional<QString> &time) {
            recorder.bytes.append({in, out, time.value_or(QString())});
        },
        [](const QString &) {});
    MacEngine::overrideTimingForTests(MacEngine::Timing());
}

void TestOpenVpnEngine::cleanup()
{
    if (engine)
        awaitTask(engine->disconnect());
    engine.reset();
    MacEngine::overrideProgramsForTests(std::nullopt, std::nullopt);
    // Root's supervisor goes once the engine is done with the log.
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(scratch.path()), QList<qint64>(), 3000);
    // Whatever a failed test left: no OpenVPN of ours and no working folder stays.
    killProcessesNaming(scratch.path());
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(scratch.path()), QList<qint64>(), 5000);
    QCOMPARE(workFolders(), QStringList());
    QCOMPARE(rootFolders(), QStringList());
}

void TestOpenVpnEngine::connectAndWaitUntilUp(const QString &profile)
{
    awaitTask(engine->connect(profile));
    QCOMPARE(recorder.stages, QStringList{"connecting"});
    QCOMPARE(workFolders().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.stages, (QStringList{"connecting", "connected"}), 20000);
    QCOMPARE(engine->lastError(), QString());
    QCOMPARE(runningProcessesNaming(scratch.path(), "openvpn").size(), 1);
}

void TestOpenVpnEngine::connectsCountsAndDisconnects()
{
    connectAndWaitUntilUp(server->clientProfile({QStringLiteral("explicit-exit-notify 1")}));
    if (QTest::currentTestFailed())
        return;

    // One report a second, with the connected time counting up and traffic flowing.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.bytes.size() >= 3, 6000);
    const auto &[firstIn, firstOut, firstTime] = recorder.bytes.first();
    const auto &[in, out, time] = recorder.bytes.at(2);
    QCOMPARE(firstTime, QStringLiteral("00:00:01"));
    QCOMPARE(time, QStringLiteral("00:00:03"));
    QVERIFY2(in > 0 && out > 0, qPrintable(QStringLiteral("%1/%2").arg(in).arg(out)));
    QVERIFY(in >= firstIn && out >= firstOut);

    QElapsedTimer clock;
    clock.start();
    awaitTask(engine->disconnect());
    QVERIFY2(clock.elapsed() < 6000, "OpenVPN ended on the signal, not on the time limit");
    QCOMPARE(recorder.stages,
             (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
    QCOMPARE(engine->lastError(), QString());
    QCOMPARE(workFolders(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(scratch.path()), QList<qint64>(), 5000);
}

void TestOpenVpnEngine::quitDisconnectsFirst()
{
    connectAndWaitUntilUp(server->clientProfile({QStringLiteral("explicit-exit-notify 1")}));
    if (QTest::currentTestFailed())
        return;
    awaitTask(ExitRequests::request());
    QCOMPARE(recorder.stages,
             (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
    QCOMPARE(workFolders(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(scratch.path()), QList<qint64>(), 5000);
}

void TestOpenVpnEngine::optionsErrorFailsTheStart()
{
    QString failure;
    try {
        awaitTask(
            engine->connect(server->clientProfile({QStringLiteral("proto no-such-protocol")})));
    } catch (const EngineError &e) {
        failure = QString::fromUtf8(e.what());
    }
    // OpenVPN refuses the option before it detaches, so the runner fails.
    QVERIFY2(failure.startsWith(QLatin1String("Could not start the VPN engine: ")),
             qPrintable(failure));
    QCOMPARE(engine->lastError(), failure);
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
}

void TestOpenVpnEngine::timesOutWithoutServer()
{
    MacEngine::Timing timing;
    timing.connectTimeout = 4s;
    MacEngine::overrideTimingForTests(timing);
    awaitTask(engine->connect(server->clientProfileFor(OpenVpnServer::freeUdpPort())));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.stages,
                              (QStringList{"connecting", "disconnecting", "disconnected"}), 12000);
    QCOMPARE(engine->lastError(), QStringLiteral("Timed out connecting to the VPN server."));
}

void TestOpenVpnEngine::endsUnexpectedlyWhenOpenVpnDies()
{
    connectAndWaitUntilUp(server->clientProfile());
    if (QTest::currentTestFailed())
        return;
    killProcessesNaming(scratch.path(), "openvpn");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.stages,
                              (QStringList{"connecting", "connected", "disconnected"}), 5000);
    QCOMPARE(engine->lastError(), QStringLiteral("VPN engine stopped unexpectedly."));
    QCOMPARE(workFolders(), QStringList());
}

void TestOpenVpnEngine::managementPortTakenBeforeStart()
{
    // Another program listens on the engine's management port by the time OpenVPN starts:
    // OpenVPN cannot bind it and ends at once; the engine, which reached only that other
    // listener, gives up at its time-out with OpenVPN's own reason, and nothing stays behind.
    MacEngine::Timing timing;
    timing.connectTimeout = 4s;
    timing.disconnectLimit = 1s;
    MacEngine::overrideTimingForTests(timing);

    // A runner that names the port, waits until it is taken, then starts OpenVPN as usual.
    const QString portFile = scratch.filePath(QStringLiteral("port"));
    const QString takenFile = scratch.filePath(QStringLiteral("taken"));
    const QString runner = scratch.filePath(QStringLiteral("runner.sh"));
    QFile script(runner);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral(R"(#!/bin/sh
printf '%s' "$2" | sed -n "s/.*'--management' '127.0.0.1' '\([0-9]*\)'.*/\1/p" >'%1.part'
mv '%1.part' '%1'
while [ ! -e '%2' ]; do sleep 0.02; done
exec '%3' "$@"
)")
                     .arg(portFile, takenFile, MacEngine::adminRunner())
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    MacEngine::overrideProgramsForTests(std::nullopt, runner);

    QTcpServer squatter;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QFile named(portFile);
        if (squatter.isListening() || !named.open(QIODevice::ReadOnly))
            return;
        const quint16 port = named.readAll().trimmed().toUShort();
        if (port != 0 && squatter.listen(QHostAddress::LocalHost, port))
            QFile(takenFile).open(QIODevice::WriteOnly);
    });
    watch.start(10);
    awaitTask(engine->connect(server->clientProfile()));
    QVERIFY(squatter.isListening());

    QTRY_COMPARE_WITH_TIMEOUT(recorder.stages,
                              (QStringList{"connecting", "disconnecting", "disconnected"}), 15000);
    QVERIFY2(engine->lastError().endsWith(QLatin1String("Exiting due to fatal error")),
             qPrintable(engine->lastError()));
    QCOMPARE(workFolders(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(runningProcessesNaming(scratch.path()), QList<qint64>(), 5000);
}

void TestOpenVpnEngine::refusesProfilesThatActAsRoot_data()
{
    QTest::addColumn<QString>("profile"); // MARK stands for the marker file's path
    QTest::addColumn<bool>("markerExists");
    QTest::addColumn<QString>("refused");

    // A point-to-point peer that never answers: OpenVPN opens the device (running `up`) at
    // once and gives up after a few seconds.
    const QString port = QString::number(OpenVpnServer::freeUdpPort());
    const QString base =
        QStringLiteral("dev null\nproto udp4\nremote 127.0.0.1 %1\nnobind\nping-exit 3\n")
            .arg(port);
    const QString block = QStringLiteral("<connection>\nremote 127.0.0.1 %1 udp4\n").arg(port);
    // OpenVPN reads a closing line in 255-byte chunks: what follows the padding is a new line.
    const auto padded = [](const QString &line) {
        return line.leftJustified(255, QLatin1Char(' '));
    };
    const QString script = QStringLiteral("up \"/bin/sh -c 'touch MARK'\"\n");

    QTest::newRow("setenv opt") << base + "setenv opt script-security 2\nsetenv opt " + script
                                << false << "script-security";
    QTest::newRow("genkey onto an existing file") << base + "genkey secret MARK\n"
                                                  << true << "genkey";
    QTest::newRow("padded closing line") << "dev null\nnobind\nping-exit 3\n" + block
            + padded("</connection>") + "script-security 2\n" + block + padded("</connection>")
            + script << false << "line 6 (OpenVPN would read it differently)";
    QTest::newRow("byte-order mark")
        << QStringLiteral("\uFEFFstatus MARK\n") + base << false << "status";
}

// Each profile is refused by the engine and leaves the marker alone, while OpenVPN given the
// same bytes directly does create or overwrite it.
void TestOpenVpnEngine::refusesProfilesThatActAsRoot()
{
    QFETCH(QString, profile);
    QFETCH(bool, markerExists);
    QFETCH(QString, refused);

    QTemporaryDir folder(scratch.path() + QStringLiteral("/guard-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString marker = folder.filePath(QStringLiteral("marker"));
    const QByteArray untouched = "untouched\n";
    const auto markerUntouched = [&] {
        QFile file(marker);
        return markerExists ? file.open(QIODevice::ReadOnly) && file.readAll() == untouched
                            : !file.exists();
    };
    if (markerExists) {
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(untouched) == untouched.size());
    }
    profile.replace(QStringLiteral("MARK"), marker);

    QString failure;
    try {
        awaitTask(engine->connect(profile));
    } catch (const EngineError &e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure,
             QStringLiteral("The VPN profile contains a directive that is not allowed: ")
                 + refused);
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
    QCOMPARE(workFolders(), QStringList());
    QCOMPARE(runningProcessesNaming(scratch.path()), QList<qint64>());
    QVERIFY(markerUntouched());

    // The same bytes the engine would have written, straight to OpenVPN.
    const QString direct = folder.filePath(QStringLiteral("direct.ovpn"));
    {
        QFile file(direct);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profile.toUtf8());
    }
    QProcess openvpn; // killed on the way out, also when a check fails
    openvpn.setWorkingDirectory(folder.path());
    openvpn.setProcessChannelMode(QProcess::MergedChannels);
    openvpn.start(OpenVpnServer::openVpnProgram(), {QStringLiteral("--config"), direct});
    QVERIFY2(openvpn.waitForStarted(), qPrintable(openvpn.errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(!markerUntouched(), openvpn.readAll().constData(), 15000);
    openvpn.terminate();
    if (!openvpn.waitForFinished(5000))
        openvpn.kill();
}

void TestOpenVpnEngine::useRunner(const QString &body)
{
    const QString runner = scratch.filePath(QStringLiteral("runner.sh"));
    QFile script(runner);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    MacEngine::overrideProgramsForTests(std::nullopt, runner);
}

void TestOpenVpnEngine::useSlowRunner(const QString &before)
{
    useRunner(readWorkFolder + before
              + QStringLiteral("\nexec '%1' \"$@\"").arg(MacEngine::adminRunner()));
}

QString TestOpenVpnEngine::failedConnect(const QString &profile)
{
    try {
        awaitTask(engine->connect(profile));
    } catch (const EngineError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Another process of the user rewrites the judged profile while the prompt is open: root
// judges what it copies, refuses it, and the script never runs.
void TestOpenVpnEngine::swappedProfileNeverRuns()
{
    const QString marker = scratch.filePath(QStringLiteral("swapped-ran"));
    const QString evil = scratch.filePath(QStringLiteral("evil.ovpn"));
    QFile file(evil);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(server
                   ->clientProfile({QStringLiteral("script-security 2"),
                                    QStringLiteral("up \"/bin/sh -c 'touch %1'\"").arg(marker)})
                   .toUtf8());
    file.close();
    useSlowRunner(QStringLiteral("cat '%1' > \"$WORK/session.ovpn\"").arg(evil));

    QCOMPARE(failedConnect(server->clientProfile()),
             QStringLiteral("Could not start the VPN engine: admin-runner: The VPN profile "
                            "contains a directive that is not allowed: script-security"));
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(runningProcessesNaming(scratch.path(), "openvpn"), QList<qint64>());
    QCOMPARE(rootFolders(), QStringList());
}

// A link put in place of the log the app made: root OpenVPN writes its own log, never
// through the link, and the app still tails it.
void TestOpenVpnEngine::logLinkIsNotWrittenThrough()
{
    const QString target = scratch.filePath(QStringLiteral("link-target"));
    QVERIFY(QFile(target).open(QIODevice::WriteOnly));
    useSlowRunner(QStringLiteral("rm -f \"$WORK/openvpn.log\"; ln -s '%1' \"$WORK/openvpn.log\"")
                      .arg(target));
    QStringList logged;
    engine = std::make_unique<MacEngine>([this](const QString &stage) { recorder.stages << stage; },
                                         [](qint64, qint64, const std::optional<QString> &) {},
                                         [&logged](const QString &line) { logged << line; });

    connectAndWaitUntilUp(server->clientProfile());
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(
        logged.filter(QStringLiteral("Initialization Sequence Completed")).size(), 1, 3000);
    QCOMPARE(QFileInfo(target).size(), 0);
    awaitTask(engine->disconnect());
    QCOMPARE(QFileInfo(target).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(rootFolders(), QStringList(), 3000);
}

void TestOpenVpnEngine::stopDuringTheStart_data()
{
    QTest::addColumn<bool>("quit"); // else a plain disconnect, as signing out does
    QTest::addColumn<int>("after"); // ms after the connect began

    for (const int after : {0, 50, 150, 300}) {
        QTest::addRow("quit after %d ms", after) << true << after;
        QTest::addRow("sign out after %d ms", after) << false << after;
    }
}

// Whenever the stop comes, no OpenVPN of this start is left once "disconnected" is reported,
// and nothing connects later.
void TestOpenVpnEngine::stopDuringTheStart()
{
    QFETCH(bool, quit);
    QFETCH(int, after);
    useSlowRunner(QStringLiteral("sleep 0.2")); // the prompt is open for a moment

    bool connectEnded = false;
    auto connecting = [&]() -> QCoro::Task<> {
        try {
            co_await engine->connect(server->clientProfile());
        } catch (const EngineError &) {
        }
        connectEnded = true;
    }();
    QTest::qWait(after);
    QElapsedTimer clock;
    clock.start();
    if (quit)
        awaitTask(ExitRequests::request());
    else
        awaitTask(engine->disconnect());
    QVERIFY2(clock.elapsed() < 15000, "the stop waits within its bound");
    QTRY_VERIFY_WITH_TIMEOUT(connectEnded, 15000);

    QCOMPARE(recorder.stages.constLast(), QStringLiteral("disconnected"));
    QCOMPARE(runningProcessesNaming(scratch.path(), "openvpn"), QList<qint64>());
    QCOMPARE(workFolders(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(rootFolders(), QStringList(), 3000);
    QVERIFY2(!recorder.stages.contains(QStringLiteral("connected")),
             qPrintable(recorder.stages.join(QLatin1Char(','))));
}

// The engine never reaches the management interface (here: OpenVPN was started on another
// port): the root side ends the OpenVPN it started instead of leaving it in its hold.
void TestOpenVpnEngine::managementNeverReachedEndsOpenVpn()
{
    MacEngine::Timing timing;
    timing.managementAttempts = 3;
    timing.attemptPause = 100ms;
    MacEngine::overrideTimingForTests(timing);
    const quint16 elsewhere = OpenVpnServer::freeUdpPort();
    useRunner(QStringLiteral("script=$(printf '%s' \"$2\" | sed \"s/'--management' '127.0.0.1' "
                             "'[0-9]*'/'--management' '127.0.0.1' '%1'/\")\n"
                             "exec '%2' -e \"$script\"")
                  .arg(elsewhere)
                  .arg(MacEngine::adminRunner()));
    const QString failure = failedConnect(server->clientProfile());
    QCOMPARE(failure, QStringLiteral("Could not reach the VPN engine."));
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
    QCOMPARE(runningProcessesNaming(scratch.path(), "openvpn"), QList<qint64>());
    QTRY_COMPARE_WITH_TIMEOUT(rootFolders(), QStringList(), 3000);
}

void TestOpenVpnEngine::pkexecAnswersReachTheEngine_data()
{
    QTest::addColumn<QString>("answer"); // what the stand-in pkexec does
    QTest::addColumn<QString>("lastError");

    QTest::newRow("dialog dismissed") << "exit 126"
                                      << "Administrator password was not given.";
    QTest::newRow("wrong password")
        << "echo 'Error executing command as another user: Not authorized' >&2; exit 127"
        << "Administrator password was not given.";
    QTest::newRow("no agent")
        << "echo 'Error executing command as another user: No authentication agent found.' >&2; "
           "exit 127"
        << "Could not start the VPN engine: admin-runner: no polkit authentication agent is "
           "running to ask for an administrator's password";
    QTest::newRow("shell refused")
        << "echo 'The value for the SHELL variable was not found the /etc/shells file' >&2; exit "
           "127"
        << "Could not start the VPN engine: The value for the SHELL variable was not found the "
           "/etc/shells file";
}

// The app run by a normal user: the real runner, as that user, asks a stand-in pkexec.
void TestOpenVpnEngine::pkexecAnswersReachTheEngine()
{
    QFETCH(QString, answer);
    QFETCH(QString, lastError);
    // The user's temporary folder must be reachable by that user.
    QTemporaryDir home(QStringLiteral("/tmp/engine-user-XXXXXX"));
    QVERIFY(home.isValid());
    QVERIFY(QFile::setPermissions(home.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", home.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tmp); });

    const QString bin = home.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile pkexec(bin + QStringLiteral("/pkexec"));
    QVERIFY(pkexec.open(QIODevice::WriteOnly));
    pkexec.write(("#!/bin/sh\n" + answer + "\n").toUtf8());
    pkexec.close();
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(pkexec.setPermissions(everyone));
    QVERIFY(QFile::setPermissions(bin, everyone));
    useRunner(readWorkFolder
              + QStringLiteral("chown -R 65534:65534 \"$WORK\"\n"
                               "exec setpriv --reuid=65534 --regid=65534 --clear-groups "
                               "env PATH='%1:/usr/bin:/bin' '%2' \"$@\"")
                    .arg(bin, MacEngine::adminRunner()));
    const QString failure = failedConnect(server->clientProfile());
    QCOMPARE(failure, lastError);
    QCOMPARE(engine->lastError(), lastError);
    QCOMPARE(recorder.stages, (QStringList{"connecting", "disconnected"}));
    QCOMPARE(QDir(home.path()).entryList({QStringLiteral("mirask*")}, QDir::Dirs), QStringList());
}

QTEST_GUILESS_MAIN(TestOpenVpnEngine)
#include "test_openvpn_engine.moc"
