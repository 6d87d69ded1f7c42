// The screens' figures, each beside the floor program (a minimal Qt Quick window that also
// initialises the web engine), all against the stand-in on loopback:
// - cold start to the first frame of the sign-in screen and of the home shell: the program
//   started by this driver, to the first frame on screen that shows that screen; and the
//   first start on a new machine (a new HOME and XDG folders, so every cache is empty: the
//   graphics driver's shader cache, Qt's and the web engine's) against a later start;
// - memory (resident set of the program and of the web engine's helper processes) once the
//   sign-in screen, the home shell, or the home shell with its shop tab loaded has settled;
// - memory at the home shell with three cards and on the statistics screen of one of them;
// - CPU (one sample a second for 30 s, per cent of one core) idle on the home shell, and
//   connected to a loopback OpenVPN server and idle on the home shell and on the statistics
//   screen, beside a window whose one label changes once a second (what a connected screen
//   must draw).
// Runs alternate: floor, sign-in, home shell, shop, then again. The app runs as the Mirask
// host runs it (bench_screens_host) with the real keychain of the session.
#include "bench_table.h"
#include "common/keychain_store.h"
#include "first_frame.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/openvpn_server.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <csignal>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// --quick (a check of this program, not a figure): 2 rounds, 5 CPU samples.
// --cpu: the CPU figures only (no start or memory rounds).
int rounds = 10;
constexpr auto frameLimit = 30s;
constexpr auto readyLimit = 60s;
constexpr auto stopLimit = 20s;
// What a screen does right after it shows (the provider list, the first profile load,
// flags, the public-address check) is over by then.
constexpr auto settleMemory = 3s;
constexpr auto settleCpu = 10s;
int cpuSamples = 30;

QString logPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_screens.log");
}

// The process and every process below it (the web engine's helpers).
QList<pid_t> processTree(pid_t root)
{
    QHash<pid_t, QList<pid_t>> children;
    for (const RunningProcess &process : runningProcesses())
        children[pid_t(process.parent)] << pid_t(process.pid);
    QList<pid_t> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree << children.value(tree[i]);
    return tree;
}

double residentMb(pid_t root)
{
    qint64 kb = 0;
    for (pid_t pid : processTree(root)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                kb += line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return double(kb) / 1024;
}

// Nanoseconds each thread of the tree has been on a CPU (schedstat's first field), by thread.
QHash<QString, qint64> cpuNs(pid_t root)
{
    QHash<QString, qint64> threads;
    for (pid_t pid : processTree(root)) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
            if (schedstat.open(QIODevice::ReadOnly))
                threads.insert(QStringLiteral("%1/%2").arg(pid).arg(tid),
                               schedstat.readAll().split(' ').value(0).toLongLong());
        }
    }
    return threads;
}

// What the threads used between two readings; a thread that ended meanwhile loses only its
// last part, and nothing is counted twice.
qint64 cpuUsedNs(const QHash<QString, qint64> &before, const QHash<QString, qint64> &after)
{
    qint64 used = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        used += it.value() - before.value(it.key(), 0);
    return used;
}

// Where the CPU went, for the log: each process and thread of the tree (by name) with what it
// used between the two readings, the largest first.
void logCpuShare(const QString &figure, const QHash<QString, qint64> &before,
                 const QHash<QString, qint64> &after, qint64 spanNs)
{
    auto name = [](const QString &path) {
        QFile comm(QStringLiteral("/proc/") + path + QStringLiteral("/comm"));
        return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed())
                                              : QStringLiteral("?");
    };
    QList<std::pair<qint64, QString>> shares;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QStringList ids = it.key().split(QLatin1Char('/'));
        shares.append(
            {it.value() - before.value(it.key(), 0),
             name(ids[0]) + QLatin1Char('/') + name(ids[0] + QStringLiteral("/task/") + ids[1])});
    }
    std::sort(shares.begin(), shares.end(), std::greater<>());
    QFile log(logPath());
    if (!log.open(QIODevice::Append))
        return;
    log.write(QStringLiteral("cpu of %1, per cent of one core by thread:\n").arg(figure).toUtf8());
    for (const auto &[ns, thread] : shares) {
        if (ns > 0)
            log.write(QStringLiteral("  %1 %2\n")
                          .arg(100.0 * double(ns) / double(spanNs), 6, 'f', 3)
                          .arg(thread)
                          .toUtf8());
    }
}

// Serves the event loop (the stand-in answers on it) for a while, or until `done` holds.
bool serveUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void serveFor(std::chrono::milliseconds span)
{
    serveUntil([] { return false; }, span);
}

// One started program and what it has said.
class Child
{
public:
    Child(const QString &program, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(logPath(), QIODevice::Append);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("gate ")) {
                    m_gateNs = line.mid(5).toLongLong();
                } else if (line.startsWith("frames ")) {
                    const QList<QByteArray> fields = line.split(' ');
                    m_frameReports
                        << std::pair(fields.value(1).toLongLong(), fields.value(2).toLongLong());
                } else if (line.startsWith("frame ")) {
                    m_frameNs = line.mid(6).toLongLong();
                    m_framed = true;
                } else if (line == "connected")
                    m_connected = true;
                else if (line == "ready")
                    m_ready = true;
                else if (line.startsWith("failed: "))
                    m_failure = QString::fromUtf8(line.mid(8));
            }
        });
        m_startNs = FirstFrame::monotonicNs();
        m_process.start(program, QStringList{});
    }
    ~Child() { stop(); }

    pid_t pid() const { return pid_t(m_process.processId()); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    bool connected() const { return m_connected; }

    // Empty when it got there; else why not.
    QString waitFor(bool Child::*flag, std::chrono::milliseconds limit, const char *what)
    {
        serveUntil([&] { return this->*flag || !m_failure.isEmpty() || !running(); }, limit);
        if (this->*flag)
            return {};
        if (!m_failure.isEmpty())
            return m_failure;
        return QStringLiteral("%1 %2").arg(
            running() ? QStringLiteral("no") : QStringLiteral("ended before"), QLatin1String(what));
    }
    QString waitFrame() { return waitFor(&Child::m_framed, frameLimit, "first frame"); }
    QString waitReady() { return waitFor(&Child::m_ready, readyLimit, "ready"); }
    double startMs() const { return double(m_frameNs - m_startNs) / 1e6; }
    // To the first frame of the root's first route (0 when it did not say).
    double gateMs() const { return m_gateNs ? double(m_gateNs - m_startNs) / 1e6 : 0; }
    // How many reports of frames drawn it has made so far.
    qsizetype frameReports() const { return m_frameReports.size(); }
    // Frames drawn per second between its report `from` and its latest one; -1 if unknown.
    double framesPerSecond(qsizetype from) const
    {
        if (from < 0 || from + 1 >= m_frameReports.size())
            return -1;
        const auto [firstCount, firstAt] = m_frameReports[from];
        const auto [lastCount, lastAt] = m_frameReports.last();
        return double(lastCount - firstCount) * 1e9 / double(lastAt - firstAt);
    }

    // SIGTERM: the app's exit request, which disconnects the VPN first.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.terminate();
        const bool ended =
            serveUntil([&] { return m_process.state() == QProcess::NotRunning; }, stopLimit);
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        return ended;
    }

private:
    QProcess m_process;
    qint64 m_startNs = 0;
    qint64 m_frameNs = 0;
    qint64 m_gateNs = 0;
    QList<std::pair<qint64, qint64>> m_frameReports; // frames drawn so far, when
    bool m_framed = false;
    bool m_connected = false;
    bool m_ready = false;
    QString m_failure;
};

// The app's keychain, as the host reads it: a stored token opens the home shell. Empty when
// done; else why not.
QString storeToken(KeychainStore &keychain, bool stored)
{
    try {
        if (stored)
            awaitTask(
                keychain.write(QStringLiteral("token"), QLatin1String(StandInServer::demoToken)));
        else
            awaitTask(keychain.remove(QStringLiteral("token")));
    } catch (const std::exception &error) {
        return QStringLiteral("the session's keychain failed: ") + QString::fromUtf8(error.what());
    }
    return {};
}

// What one start gave: the time to its first frame and its memory once settled.
struct Start
{
    QString failure;
    double startMs = 0;
    double gateMs = 0;
    double residentMb = 0;
};

Start startOnce(const QString &program, const QProcessEnvironment &environment)
{
    Start outcome;
    Child child(program, environment);
    outcome.failure = child.waitFrame();
    if (outcome.failure.isEmpty())
        outcome.failure = child.waitReady();
    if (!outcome.failure.isEmpty())
        return outcome;
    outcome.startMs = child.startMs();
    outcome.gateMs = child.gateMs();
    serveFor(settleMemory);
    outcome.residentMb = residentMb(child.pid());
    if (!child.stop())
        outcome.failure = QStringLiteral("did not end on SIGTERM");
    return outcome;
}

// One sample a second of the CPU the program's tree used, once it is ready and settled.
QString sampleCpu(const QString &program, const QProcessEnvironment &environment,
                  Bench::Series &series, const std::function<void()> &onConnected,
                  double *framesPerSecond = nullptr)
{
    Child child(program, environment);
    QString failure = child.waitFrame();
    if (failure.isEmpty())
        failure = child.waitReady();
    if (!failure.isEmpty())
        return failure;
    if (child.connected())
        onConnected();
    serveFor(settleCpu);
    QElapsedTimer clock;
    clock.start();
    const qsizetype reportsBefore = child.frameReports();
    QHash<QString, qint64> last = cpuNs(child.pid());
    const QHash<QString, qint64> first = last;
    qint64 lastAt = clock.nsecsElapsed();
    const qint64 firstAt = lastAt;
    for (int sample = 0; sample < cpuSamples && child.running(); ++sample) {
        serveFor(1s);
        const QHash<QString, qint64> now = cpuNs(child.pid());
        const qint64 at = clock.nsecsElapsed();
        series.add(100.0 * double(cpuUsedNs(last, now)) / double(at - lastAt));
        last = now;
        lastAt = at;
    }
    if (!child.running())
        return QStringLiteral("ended while sampled");
    logCpuShare(series.figure(), first, last, lastAt - firstAt);
    if (framesPerSecond)
        *framesPerSecond = child.framesPerSecond(reportsBefore);
    if (!child.stop())
        return QStringLiteral("did not end on SIGTERM");
    return {};
}

// Three nodes, as a small account has.
QByteArray threeProfiles()
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= 3; ++i)
        list.push_back(
            {{"id", i},
             {"name", "Node-" + std::to_string(i)},
             {"status", "active"},
             {"expiry", "2099-01-01"},
             {"ovpn", "client\ndev tun\nremote 203.0.113." + std::to_string(i) + " 1194\n"}});
    return QByteArray::fromStdString(list.dump());
}

// A new machine's start: a HOME and XDG folders of its own, empty.
QProcessEnvironment emptyCaches(QProcessEnvironment environment, const QString &home)
{
    QDir().mkpath(home);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    return environment;
}

QString memoryNote(const Bench::Series &figure, const Bench::Series &floor)
{
    return QStringLiteral("%1%2 MB")
        .arg(figure.median() >= floor.median() ? QStringLiteral("+") : QString())
        .arg(figure.median() - floor.median(), 0, 'f', 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--quick"))) {
        rounds = 2;
        cpuSamples = 5;
    }
    const bool cpuOnly = app.arguments().contains(QStringLiteral("--cpu"));
    if (cpuOnly)
        rounds = -1;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString host = dir + QStringLiteral("/bench_screens_host");
    const QString floorProgram = dir + QStringLiteral("/bench_screens_floor");
    QFile::remove(logPath());

    StandInServer standIn;
    QTemporaryDir scratch;
    if (!standIn.listen() || !scratch.isValid()) {
        Bench::print(Bench::missing(QStringLiteral("screens"),
                                    QStringLiteral("no stand-in or no scratch folder")));
        return 1;
    }
    const QString ownAddress = QStringLiteral("198.51.100.23");
    // The app's working folders and its web profile's files go to the scratch folder.
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("MIRASK_BENCH_STANDIN"), standIn.baseUrl());
    base.insert(QStringLiteral("TMPDIR"), scratch.path());
    auto showing = [&](const char *show) {
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("MIRASK_BENCH_SHOW"), QLatin1String(show));
        return environment;
    };
    KeychainStore keychain;

    Bench::Series startFloor(
        QStringLiteral("floor: Qt Quick window + web engine, start to first frame"),
        QStringLiteral("ms"));
    Bench::Series startSignIn(QStringLiteral("cold start to the first frame of the sign-in screen"),
                              QStringLiteral("ms"));
    Bench::Series startGate(
        QStringLiteral("cold start to the app's first frame (the gate, before the token is read)"),
        QStringLiteral("ms"));
    Bench::Series startHome(QStringLiteral("cold start to the first frame of the home shell"),
                            QStringLiteral("ms"));
    Bench::Series memFloor(QStringLiteral("floor: RSS of the Qt Quick window + web engine"),
                           QStringLiteral("MB"));
    Bench::Series memSignIn(QStringLiteral("RSS at the sign-in screen"), QStringLiteral("MB"));
    Bench::Series memHome(QStringLiteral("RSS at the home shell, no web tab"),
                          QStringLiteral("MB"));
    Bench::Series memShop(QStringLiteral("RSS with the shop tab open (with web engine helpers)"),
                          QStringLiteral("MB"));
    Bench::Series firstSignIn(
        QStringLiteral(
            "first start, empty caches (new HOME and XDG folders), to the sign-in screen"),
        QStringLiteral("ms"));
    Bench::Series firstFloor(
        QStringLiteral("floor: Qt Quick window + web engine, first start with empty caches"),
        QStringLiteral("ms"));
    Bench::Series memHome3(QStringLiteral("RSS at the home shell with 3 cards"),
                           QStringLiteral("MB"));
    Bench::Series memStats(
        QStringLiteral("RSS on the statistics screen (from the home shell with 3 cards)"),
        QStringLiteral("MB"));

    QHash<QString, QString> failures; // figure -> why it was not measured
    auto note = [&](std::initializer_list<const Bench::Series *> series, const Start &start) {
        for (const Bench::Series *figure : series) {
            if (!start.failure.isEmpty() && !failures.contains(figure->figure()))
                failures.insert(figure->figure(), start.failure);
        }
    };
    // The first round warms the disk cache up and is not counted.
    for (int round = -1; round < rounds; ++round) {
        const bool counted = round >= 0;
        const Start floor = startOnce(floorProgram, base);
        note({&startFloor, &memFloor}, floor);
        if (counted && floor.failure.isEmpty()) {
            startFloor.add(floor.startMs);
            memFloor.add(floor.residentMb);
        }
        Start signIn;
        signIn.failure = storeToken(keychain, false);
        if (signIn.failure.isEmpty())
            signIn = startOnce(host, showing("signin"));
        note({&startSignIn, &startGate, &memSignIn}, signIn);
        if (counted && signIn.failure.isEmpty()) {
            startSignIn.add(signIn.startMs);
            startGate.add(signIn.gateMs);
            memSignIn.add(signIn.residentMb);
        }
        Start home;
        home.failure = storeToken(keychain, true);
        if (home.failure.isEmpty())
            home = startOnce(host, showing("home"));
        note({&startHome, &memHome}, home);
        if (counted && home.failure.isEmpty()) {
            startHome.add(home.startMs);
            memHome.add(home.residentMb);
        }
        const Start shop = home.failure.isEmpty() ? startOnce(host, showing("shop")) : home;
        note({&memShop}, shop);
        if (counted && shop.failure.isEmpty())
            memShop.add(shop.residentMb);

        // A new machine: the floor and the app each in a HOME of their own, never used.
        const QString fresh = scratch.filePath(QStringLiteral("home-%1").arg(round + 1));
        const Start newFloor =
            startOnce(floorProgram, emptyCaches(base, fresh + QStringLiteral("-floor")));
        note({&firstFloor}, newFloor);
        if (counted && newFloor.failure.isEmpty())
            firstFloor.add(newFloor.startMs);
        Start newSignIn;
        newSignIn.failure = storeToken(keychain, false);
        if (newSignIn.failure.isEmpty())
            newSignIn =
                startOnce(host, emptyCaches(showing("signin"), fresh + QStringLiteral("-app")));
        note({&firstSignIn}, newSignIn);
        if (counted && newSignIn.failure.isEmpty())
            firstSignIn.add(newSignIn.startMs);

        // Three cards, then the statistics screen of the first.
        standIn.setReply(QStringLiteral("/profiles"),
                         StandInReply{200, QByteArray("application/json"), threeProfiles(), {}});
        Start home3;
        home3.failure = storeToken(keychain, true);
        if (home3.failure.isEmpty())
            home3 = startOnce(host, showing("home"));
        note({&memHome3}, home3);
        if (counted && home3.failure.isEmpty())
            memHome3.add(home3.residentMb);
        const Start stats = home3.failure.isEmpty() ? startOnce(host, showing("stats")) : home3;
        note({&memStats}, stats);
        if (counted && stats.failure.isEmpty())
            memStats.add(stats.residentMb);
        standIn.clearReplies();
    }
    killProcessesNaming(scratch.path());

    auto print = [&](const Bench::Series &series, const Bench::Series *floor,
                     const QString &extra = {}) {
        if (std::isnan(series.median()) || (floor && std::isnan(floor->median())))
            Bench::print(Bench::missing(
                series.figure(),
                failures.value(series.figure(), QStringLiteral("its floor failed"))));
        else
            Bench::print(series.row(floor, extra));
    };
    if (!cpuOnly) {
        print(startGate, &startFloor);
        print(startSignIn, &startFloor);
        print(startHome, &startFloor);
        print(startFloor, nullptr);
        print(firstSignIn, &startSignIn, QStringLiteral("against a later start; target 1.5"));
        print(firstFloor, &startFloor, QStringLiteral("against its later start"));
        print(memSignIn, &memFloor, memoryNote(memSignIn, memFloor));
        print(memHome, &memFloor, memoryNote(memHome, memFloor));
        print(memShop, &memFloor, memoryNote(memShop, memFloor));
        print(memHome3, &memFloor,
              memoryNote(memHome3, memFloor) + QStringLiteral("; target +50 MB"));
        print(memStats, &memHome3,
              memoryNote(memStats, memHome3) + QStringLiteral(" on the home shell; target +20 MB"));
        print(memFloor, nullptr);
    }

    // CPU: idle on the home shell, then connected and idle on the home shell and on the
    // statistics screen; the floor idling for comparison.
    const QString cpuTarget = QStringLiteral("target < 1 %");
    Bench::Series cpuFloor(QStringLiteral("floor: CPU of the idle Qt Quick window, % of one core"),
                           QStringLiteral("%"));
    Bench::Series cpuLabel(
        QStringLiteral("floor: CPU of the window whose one label changes once a second"),
        QStringLiteral("%"));
    Bench::Series cpuHome(QStringLiteral("CPU idle on the home shell, % of one core"),
                          QStringLiteral("%"));
    Bench::Series cpuConnectedHome(QStringLiteral("CPU connected, idle on the home shell"),
                                   QStringLiteral("%"));
    Bench::Series cpuConnectedStats(QStringLiteral("CPU connected, idle on the statistics screen"),
                                    QStringLiteral("%"));
    auto cpuRow = [&](Bench::Series &series, const QString &failure, const QString &extra,
                      double frames = -1, const Bench::Series *floor = nullptr) {
        const QString drawn =
            frames < 0 ? QString() : QStringLiteral("; %1 frames/s drawn").arg(frames, 0, 'f', 1);
        Bench::print(failure.isEmpty() ? series.row(floor, extra + drawn)
                                       : Bench::missing(series.figure(), failure));
    };
    const QString tokenFailure = storeToken(keychain, true);
    const QString floorFailure = sampleCpu(floorProgram, base, cpuFloor, [] {});
    cpuRow(cpuFloor, floorFailure, QStringLiteral("(floor)"));
    QProcessEnvironment labelling = base;
    labelling.insert(QStringLiteral("MIRASK_BENCH_FLOOR"), QStringLiteral("label"));
    double labelFrames = -1;
    const QString labelFailure = sampleCpu(
        floorProgram, labelling, cpuLabel, [] {}, &labelFrames);
    cpuRow(cpuLabel, labelFailure, QStringLiteral("(floor)"), labelFrames);
    standIn.setEchoAddress(ownAddress);
    double frames = -1;
    const QString homeFailure = tokenFailure.isEmpty() ? sampleCpu(
                                    host, showing("home"), cpuHome, [] {}, &frames)
                                                       : tokenFailure;
    cpuRow(cpuHome, homeFailure, cpuTarget, frames);

    OpenVpnServer vpn;
    QString vpnFailure;
    if (!tokenFailure.isEmpty())
        vpnFailure = tokenFailure;
    else if (geteuid() != 0)
        vpnFailure = QStringLiteral("needs root");
    else if (!vpn.start())
        vpnFailure = QStringLiteral("no loopback OpenVPN server: ") + vpn.errorString();
    if (vpnFailure.isEmpty()) {
        // The account's one node is the loopback server.
        nlohmann::json node = {
            {"id", 1},
            {"name", "Bench"},
            {"status", "active"},
            {"expiry", "2099-01-01"},
            {"ovpn", vpn.clientProfile({QStringLiteral("explicit-exit-notify 1")}).toStdString()}};
        standIn.setReply(
            QStringLiteral("/profiles"),
            StandInReply{200,
                         QByteArray("application/json"),
                         QByteArray::fromStdString(nlohmann::json::array({node}).dump()),
                         {}});
    }
    // Through the tunnel the public address changes, which ends the app's address checks.
    auto tunnelUp = [&] { standIn.setEchoAddress(QStringLiteral("203.0.113.9")); };
    for (auto [series, show] : {std::pair{&cpuConnectedHome, "connected-home"},
                                std::pair{&cpuConnectedStats, "connected-stats"}}) {
        standIn.setEchoAddress(ownAddress);
        frames = -1;
        const QString failure = vpnFailure.isEmpty()
            ? sampleCpu(host, showing(show), *series, tunnelUp, &frames)
            : vpnFailure;
        cpuRow(*series, failure, QStringLiteral("target 2 against the label window"), frames,
               labelFailure.isEmpty() ? &cpuLabel : nullptr);
    }
    (void)storeToken(keychain, false);
    killProcessesNaming(scratch.path());
    return 0;
}
