#include "core/errors.h"
#include "core/exit_requests.h"
#include "core/mac_engine.h"
#include "support/await_task.h"
#include "support/openvpn_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Client daemons started by this test: their command line names our temporary folder.
QList<qint64> clientProcesses(const QString &folder)
{
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        // A daemon that ended stays a zombie until init reaps it: it runs no more.
        const QByteArray state = stat.readAll().split(')').value(1).trimmed().left(1);
        if (state != "Z" && cmdline.readAll().contains(folder.toUtf8()))
            pids << pid;
    }
    return pids;
}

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

private:
    QString engineFolder() const { return scratch.path() + QStringLiteral("/tmp"); }
    QStringList workFolders() const
    {
        return QDir(engineFolder()).entryList({QStringLiteral("mirask*")}, QDir::Dirs);
    }
    void connectAndWaitUntilUp(const QString &profile);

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
    // Whatever a failed test left: no OpenVPN of ours and no working folder stays.
    for (const qint64 pid : clientProcesses(scratch.path()))
        ::kill(pid_t(pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(clientProcesses(scratch.path()), QList<qint64>(), 5000);
    QCOMPARE(workFolders(), QStringList());
}

void TestOpenVpnEngine::connectAndWaitUntilUp(const QString &profile)
{
    awaitTask(engine->connect(profile));
    QCOMPARE(recorder.stages, QStringList{"connecting"});
    QCOMPARE(workFolders().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.stages, (QStringList{"connecting", "connected"}), 20000);
    QCOMPARE(engine->lastError(), QString());
    QCOMPARE(clientProcesses(scratch.path()).size(), 1);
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
    QCOMPARE(recorder.stages, (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
    QCOMPARE(engine->lastError(), QString());
    QCOMPARE(workFolders(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(clientProcesses(scratch.path()), QList<qint64>(), 5000);
}

void TestOpenVpnEngine::quitDisconnectsFirst()
{
    connectAndWaitUntilUp(server->clientProfile({QStringLiteral("explicit-exit-notify 1")}));
    if (QTest::currentTestFailed())
        return;
    awaitTask(ExitRequests::request());
    QCOMPARE(recorder.stages, (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
    QCOMPARE(workFolders(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(clientProcesses(scratch.path()), QList<qint64>(), 5000);
}

void TestOpenVpnEngine::optionsErrorFailsTheStart()
{
    QString failure;
    try {
        awaitTask(engine->connect(server->clientProfile({QStringLiteral("no-such-directive 1")})));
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
    for (const qint64 pid : clientProcesses(scratch.path()))
        ::kill(pid_t(pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.stages,
                              (QStringList{"connecting", "connected", "disconnected"}), 5000);
    QCOMPARE(engine->lastError(), QStringLiteral("VPN engine stopped unexpectedly."));
    QCOMPARE(workFolders(), QStringList());
}

QTEST_GUILESS_MAIN(TestOpenVpnEngine)
#include "test_openvpn_engine.moc"
