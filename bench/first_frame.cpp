#include "first_frame.h"
#include "support/find_item.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <cstdio>
#include <ctime>

FirstFrame::FirstFrame(QByteArray label, QString itemName, Shown shown)
    : m_label(std::move(label)), m_itemName(std::move(itemName)), m_shown(std::move(shown))
{
    QCoreApplication::instance()->installEventFilter(this);
}

qint64 FirstFrame::monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QQuickItem *FirstFrame::visibleItem(QQuickItem *under, const QString &name)
{
    return findVisibleItem(under, name);
}

// The window gets its first events (platform surface, show) while the root QML is loaded,
// long before its first frame.
bool FirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *window = qobject_cast<QQuickWindow *>(watched); window && !m_window) {
        QCoreApplication::instance()->removeEventFilter(this);
        attach(window);
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrame::attach(QQuickWindow *window)
{
    m_window = window;
    // At each frame's sync (the GUI thread waits meanwhile, so its items hold still): is
    // the item in this frame? Sync, render and swap follow each other on one thread.
    connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] {
            if (!m_itemPresent && m_window && visibleItem(m_window->contentItem(), m_itemName))
                m_itemPresent = true;
        },
        Qt::DirectConnection);
    // Once the frame is on screen.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (m_itemPresent && !m_reported.exchange(true)) {
                const qint64 at = monotonicNs();
                QMetaObject::invokeMethod(
                    this, [this, at] { report(at); }, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
}

void FirstFrame::report(qint64 at)
{
    std::printf("%s %lld\n", m_label.constData(), static_cast<long long>(at));
    std::fflush(stdout);
    if (m_shown && m_window)
        m_shown(m_window);
}
