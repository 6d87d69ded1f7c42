// The Mirask host program as it starts (runHost, the real keychain and platform services),
// pointed at the stand-in named by MIRASK_BENCH_STANDIN, with a watch that prints what the
// screens benchmark waits for. MIRASK_BENCH_SHOW says what to reach:
//   signin           the first frame of the sign-in screen
//   home             the first frame of the home shell (a stored token)
//   shop             then the shop tab, once its page has loaded
//   connected-home   then the account's first profile connected, on the home shell
//   connected-stats  the same, on that profile's statistics screen
//   stats            the account's first profile's statistics screen, not connected
// It prints "gate <ns>" and "frame <ns>" (see FirstFrame: the first frame of the root's first
// route, and of the screen named), "connected" when the VPN is up, and "ready" once the state
// to measure is reached; then, every 5 s, "frames <swapped so far> <ns>". It idles until it
// is stopped (SIGTERM: the exit request, which disconnects first).
#include "common/host_main.h"
#include "core/api.h"
#include "core/connector.h"
#include "core/endpoints.h"
#include "first_frame.h"
#include "screens/app/navigator.h"
#include "screens/home/home_shell.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <optional>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::atomic<qint64> framesSwapped{0};

// From now on, how many frames the window has drawn, for the CPU figures' "why".
void reportFrames(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { ++framesSwapped; }, Qt::DirectConnection);
    auto *every = new QTimer(window);
    QObject::connect(every, &QTimer::timeout, [] {
        std::printf("frames %lld %lld\n", static_cast<long long>(framesSwapped.load()),
                    static_cast<long long>(FirstFrame::monotonicNs()));
        std::fflush(stdout);
    });
    every->start(5000);
}

void ready(QQuickWindow *window)
{
    say("ready");
    if (window)
        reportFrames(window);
}

// Runs `check` every 50 ms until it holds, then `then`. The poll stops before anything is
// measured.
void whenHolds(std::function<bool()> check, std::function<void()> then)
{
    auto *poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check, then] {
        if (!check())
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start();
}

bool settled(QQuickWindow *window)
{
    QObject *stack = window->findChild<QObject *>(QStringLiteral("navigator"));
    return stack && !stack->property("busy").toBool();
}

void openStatistics(QPointer<QQuickWindow> window, const Profile &profile)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("profile"), QVariant::fromValue(profile));
    Navigator::instance()->open(
        QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/connection/StatsScreen.qml")), properties);
    whenHolds(
        [window] {
            return window && settled(window)
                && FirstFrame::visibleItem(window->contentItem(), QStringLiteral("statsScreen"));
        },
        [window] { ready(window); });
}

// The account's first profile; none (said as a failure) when there is none.
QCoro::Task<std::optional<Profile>> firstProfile()
{
    QList<Profile> profiles;
    try {
        profiles = co_await Api::profiles();
    } catch (...) {
    }
    if (profiles.isEmpty()) {
        say("failed: no profile in the account");
        co_return std::nullopt;
    }
    co_return profiles.first();
}

QCoro::Task<> showFirstStatistics(QPointer<QQuickWindow> window)
{
    const std::optional<Profile> profile = co_await firstProfile();
    if (profile && window)
        openStatistics(window, *profile);
}

QCoro::Task<> connectFirstProfile(QPointer<QQuickWindow> window, bool statistics)
{
    const std::optional<Profile> first = co_await firstProfile();
    if (!first)
        co_return;
    const Profile profile = *first;
    Connector::init();
    QObject::connect(Connector::instance(), &Connector::stageChanged,
                     [window, statistics, profile](const QString &stage) {
                         if (stage != QLatin1String("connected") || !window)
                             return;
                         say("connected");
                         if (!statistics) {
                             ready(window);
                             return;
                         }
                         openStatistics(window, profile);
                     });
    co_await Connector::connect(profile);
}

bool shopLoaded(QQuickWindow *window)
{
    QQuickItem *view = FirstFrame::visibleItem(window->contentItem(), QStringLiteral("webView"));
    return view && !view->property("loading").toBool()
        && view->property("loadProgress").toInt() == 100
        && !view->property("url").toUrl().isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    const QString show = qEnvironmentVariable("MIRASK_BENCH_SHOW", QStringLiteral("signin"));
    Endpoints::overrideForTests(Endpoints::standIn(qEnvironmentVariable("MIRASK_BENCH_STANDIN")));
    std::unique_ptr<FirstFrame> gate;
    std::unique_ptr<FirstFrame> watch;
    return runHost(argc, argv, [&] {
        gate = std::make_unique<FirstFrame>("gate", QStringLiteral("gate"));
        const QString item = show == QLatin1String("signin") ? QStringLiteral("loginScreen")
                                                             : QStringLiteral("homeShell");
        watch = std::make_unique<FirstFrame>("frame", item, [show](QQuickWindow *window) {
            if (show == QLatin1String("shop")) {
                HomeShell::showTab();
                QPointer<QQuickWindow> shown(window);
                whenHolds([shown] { return shown && settled(shown) && shopLoaded(shown); },
                          [shown] { ready(shown); });
            } else if (show == QLatin1String("stats")) {
                showFirstStatistics(window);
            } else if (show.startsWith(QLatin1String("connected-"))) {
                connectFirstProfile(window, show == QLatin1String("connected-stats"));
            } else {
                ready(window);
            }
        });
    });
}
