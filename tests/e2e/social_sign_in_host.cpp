// The host program pointed at a stand-in (MIRASK_TEST_STANDIN), with a hand that taps the
// first social sign-in button once it shows, and notes in MIRASK_TEST_PROGRESS what the
// window shows: "tapped" and "home".
#include "common/host_main.h"
#include "core/endpoints.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

void note(const QByteArray &line)
{
    // Each note opens the file named by MIRASK_TEST_PROGRESS in append mode and adds one line; a
    // failed open drops the note.
    QFile file(qEnvironmentVariable("MIRASK_TEST_PROGRESS"));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

// Depth-first search for the first visible item whose objectName starts with prefix. An invisible
// item's children are skipped along with it, so a hidden screen's items never match.
QQuickItem *shown(QQuickItem *under, const QString &prefix)
{
    for (QQuickItem *child : under->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName().startsWith(prefix))
            return child;
        if (QQuickItem *found = shown(child, prefix))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    return runHost(argc, argv, [] {
        Endpoints::overrideForTests(
            Endpoints::standIn(qEnvironmentVariable("MIRASK_TEST_STANDIN")));
        // Parented to the application object, the timer polls every 100 ms for the life of the
        // program.
        auto *hand = new QTimer(qGuiApp);
        // Shared flags outlive each call of the lambda, so each note is written at most once.
        auto tapped = std::make_shared<bool>(false);
        auto home = std::make_shared<bool>(false);
        QObject::connect(hand, &QTimer::timeout, [tapped, home] {
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                auto *quick = qobject_cast<QQuickWindow *>(window);
                // Only the window whose objectName is "root" is searched.
                if (!quick || quick->objectName() != QLatin1String("root"))
                    continue;
                QQuickItem *button = shown(quick->contentItem(), QStringLiteral("socialButton_"));
                if (!*tapped && button && button->isEnabled()) {
                    *tapped = true;
                    // Calls the button's clicked member by name instead of sending input events.
                    QMetaObject::invokeMethod(button, "clicked");
                    note("tapped");
                }
                if (!*home && shown(quick->contentItem(), QStringLiteral("homeShell"))) {
                    *home = true;
                    note("home");
                }
            }
        });
        hand->start(100);
    });
}
