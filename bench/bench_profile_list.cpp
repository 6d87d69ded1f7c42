// The profile list with 3, 100 and 1,000 profiles, the 3-profile list being the floor of the
// others: from the service's reply (Api.profiles completed, against the stand-in on
// loopback) to the first frame on screen that shows the list's cards; the resident memory
// once the list has settled; and, while the profiles arrive and are drawn, the longest time
// the UI thread did not come back to its event loop (a window that cannot draw or take input
// meanwhile). Each run is a fresh process (this program with --child N), sizes alternating.
#include "bench_table.h"
#include "core/api.h"
#include "core/endpoints.h"
#include "core/platform_services.h"
#include "first_frame.h"
#include "screens/home/profiles_screen_state.h"
#include "standin/standin_server.h"
#include "support/memory_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// Not constant, because --quick lowers it to 2.
int runs = 10;
// How long the child keeps running after the list is drawn before it reads RSS, and until then the
// longest block is still tracked.
constexpr auto settle = 3s;
// The child's bound on waiting for the drawn list; the parent waits 30 s longer before it gives up
// on a child.
constexpr auto drawLimit = 120s;

// Profile i gets id i + 1 and an address built from i; for example i = 300 gives Node-301 with
// remote 10.1.44.1.
QByteArray profilesJson(int count)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const std::string address =
            "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1";
        list.push_back({{"id", i + 1},
                        {"name", "Node-" + std::to_string(i + 1)},
                        {"status", "active"},
                        {"expiry", "2099-01-01"},
                        {"ovpn", "client\ndev tun\nremote " + address + " 1194\n"}});
    }
    return QByteArray::fromStdString(list.dump());
}

// VmRSS is given in kB, so "VmRSS: 204800 kB" gives 200.0 MB; 0 if the file cannot be read or has
// no such line.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// One list of `count` profiles in a window of the app's size; prints "drawn <ms>",
// "blocked <ms>" and "rss <MB>".
int child(int argc, char *argv[], int count)
{
    // Each child builds its own GUI application, which is why main hands over to child before it
    // creates any application object.
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    StandInServer standIn;
    // Exit code 2 makes the parent count the run as failed.
    if (!standIn.listen())
        return 2;
    Endpoints::overrideForTests(Endpoints::standIn(standIn.baseUrl()));
    auto store = std::make_shared<MemoryStore>();
    store->values.insert(QStringLiteral("token"), QLatin1String(StandInServer::demoToken));
    PlatformServices::setSecureStore(store);
    standIn.setReply(QStringLiteral("/profiles"),
                     StandInReply{200, QByteArray("application/json"), profilesJson(count), {}});

    // The UI thread's longest absence from its event loop, from the reply on.
    QElapsedTimer clock;
    clock.start();
    // Atomic because it is also read in the beforeSynchronizing handler, which runs directly on
    // the emitting thread, the render thread under a threaded render loop.
    std::atomic<qint64> replyAt{-1};
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    // A 2 ms precise timer on the UI thread: the gap between two of its timeouts is how long the
    // thread stayed away from its event loop.
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The first timeout is measured from the reply, because lastTick is set to replyAt; for
        // example, a reply at 100 ms and a first timeout at 160 ms give a 60 ms gap.
        if (lastTick >= 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    // The second argument replaces the profile load with one that calls Api::profiles and notes
    // when its reply has arrived.
    ProfilesScreenState::setDefaultsForTests(nullptr,
                                             [&]() -> QCoro::Task<QList<Profile>> {
                                                 QList<Profile> profiles = co_await Api::profiles();
                                                 replyAt = clock.nsecsElapsed();
                                                 lastTick = replyAt;
                                                 // The timer starts only once the reply is in, so the
                                                 // longest block covers handling and drawing the
                                                 // profiles, not the start-up.
                                                 ticks.start();
                                                 co_return profiles;
                                             },
                                             {});

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // A window of the app's size holding only the profiles screen, from the Mirask QML module
    // found under the import path above.
    engine.loadData(R"(
        import QtQuick
        import Mirask
        Window {
            width: 420
            height: 760
            visible: true
            color: "#0A0A12"
            ProfilesScreen { anchors.fill: parent }
        }
    )");
    // QML that failed to load leaves no root object; exit code 2 marks the run as failed.
    if (engine.rootObjects().isEmpty())
        return 2;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());

    // At each frame's sync: does this frame hold the list with its cards?
    std::atomic<bool> listInFrame{false};
    // Atomic because it is written in frameSwapped, which runs directly on the render thread.
    std::atomic<qint64> drawnAt{-1};
    // During beforeSynchronizing the GUI thread waits for the render thread, so the items can be
    // read here while the frame is built from them.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            // Does nothing before the reply or once the list has been seen.
            if (listInFrame || replyAt < 0)
                return;
            QQuickItem *list =
                FirstFrame::visibleItem(window->contentItem(), QStringLiteral("profilesScroll"));
            // The list counts as shown only when its count equals the profiles served and a card
            // is visible.
            if (list && list->property("count").toInt() == count
                && FirstFrame::visibleItem(window->contentItem(),
                                           QStringLiteral("miniConnectCard")))
                listInFrame = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            // The first swap after a sync that saw the list marks when the list reached the
            // screen.
            if (listInFrame && drawnAt < 0)
                drawnAt = clock.nsecsElapsed();
        },
        Qt::DirectConnection);

    QElapsedTimer limit;
    limit.start();
    while (drawnAt < 0 && limit.elapsed() < std::chrono::milliseconds(drawLimit).count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (drawnAt < 0) {
        // The parent puts the child's stdout into its failure message.
        std::printf("failed: no list drawn\n");
        return 1;
    }
    // The ticks keep running during the settling time, so a block after the first frame is still
    // counted.
    const qint64 settleEnd = clock.nsecsElapsed() + std::chrono::nanoseconds(settle).count();
    while (clock.nsecsElapsed() < settleEnd)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ticks.stop();
    // Three "name value" lines, which main parses: drawn is measured from the reply, not from the
    // child's start.
    std::printf("drawn %.3f\nblocked %.3f\nrss %.1f\n", double(drawnAt - replyAt) / 1e6,
                double(longestGap) / 1e6, residentMb());
    return 0;
}

struct Figures
{
    Bench::Series drawn;
    Bench::Series memory;
    Bench::Series blocked;
};

} // namespace

// With --child N this process is one run of N profiles; otherwise it starts those runs and prints
// the figures.
int main(int argc, char *argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QByteArray(argv[2]).toInt());

    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--quick")))
        runs = 2;
    const QList<int> sizes{3, 100, 1000};
    QHash<int, Figures *> figures;
    for (int size : sizes) {
        const QString n = size == 1000 ? QStringLiteral("1,000") : QString::number(size);
        figures.insert(
            size,
            new Figures{
                Bench::Series(
                    QStringLiteral("profile list, %1 profiles: reply to list drawn").arg(n),
                    QStringLiteral("ms")),
                Bench::Series(QStringLiteral("profile list, %1 profiles: RSS once settled").arg(n),
                              QStringLiteral("MB")),
                Bench::Series(
                    QStringLiteral(
                        "profile list, %1 profiles: longest UI-thread block from the reply")
                        .arg(n),
                    QStringLiteral("ms"))});
    }
    QString failure;
    // One warm-up round, not counted.
    for (int round = -1; round < runs && failure.isEmpty(); ++round) {
        for (int size : sizes) {
            QProcess run;
            // The child's stderr goes straight to this process's stderr; its stdout is kept for
            // the figures.
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), QString::number(size)});
            // Fails on a timeout of drawLimit + 30 s, that is 150 s, or on any non-zero exit code.
            if (!run.waitForFinished(int(std::chrono::milliseconds(drawLimit + 30s).count()))
                || run.exitCode() != 0) {
                failure = QStringLiteral("%1 profiles: %2")
                              .arg(size)
                              .arg(QString::fromUtf8(run.readAllStandardOutput()).trimmed());
                run.kill();
                run.waitForFinished();
                // Leaves the sizes loop; the outer loop stops too, because failure is no longer
                // empty.
                break;
            }
            if (round < 0)
                continue;
            QHash<QByteArray, double> values;
            // Lines with exactly two fields become name and value; a name that never appears adds
            // 0 to its series.
            for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() == 2)
                    values.insert(fields[0], fields[1].toDouble());
            }
            Figures *f = figures.value(size);
            f->drawn.add(values.value("drawn"));
            f->memory.add(values.value("rss"));
            f->blocked.add(values.value("blocked"));
        }
    }
    if (!failure.isEmpty()) {
        Bench::print(Bench::missing(QStringLiteral("profile list"), failure));
        return 1;
    }
    // The 3-profile list is the floor for the larger sizes and is printed against nothing itself.
    const Figures *floor = figures.value(3);
    for (int size : sizes) {
        const Figures *f = figures.value(size);
        const bool isFloor = size == 3;
        const QString target =
            size == 100 ? QStringLiteral("target 2") : QStringLiteral("target 3");
        Bench::print(f->drawn.row(isFloor ? nullptr : &floor->drawn,
                                  isFloor ? QStringLiteral("(floor)") : target));
        // The difference of the median RSS values; for example, 180 MB against 140 MB gives "+40
        // MB", and a negative difference carries its own minus sign.
        const double extra = f->memory.median() - floor->memory.median();
        Bench::print(f->memory.row(isFloor ? nullptr : &floor->memory,
                                   isFloor ? QStringLiteral("(floor)")
                                           : QStringLiteral("%1%2 MB; target +60 MB at 1,000")
                                                 .arg(extra >= 0 ? QStringLiteral("+") : QString())
                                                 .arg(extra, 0, 'f', 0)));
        // The blocking rows have no floor; only the 1,000-profile row carries a target.
        Bench::print(
            f->blocked.row(nullptr, size == 1000 ? QStringLiteral("target < 100 ms") : QString()));
    }
    // The Figures were allocated with new when the hash was filled.
    qDeleteAll(figures);
    return 0;
}
