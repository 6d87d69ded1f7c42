#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <atomic>
#include <functional>

class QQuickItem;

// Watches the first Qt Quick window a program shows for the first frame on screen that holds
// a visible item of a given name, and prints "<label> <ns>" (CLOCK_MONOTONIC) to standard
// output when that frame has been swapped. The app's benchmark host and the floor program
// use the same watch, so both figures end at the same kind of moment.
class FirstFrame : public QObject
{
    Q_OBJECT

public:
    using Shown = std::function<void(QQuickWindow *)>;

    // Watches the first window made after this call; `shown` runs once that frame is out.
    FirstFrame(QByteArray label, QString itemName, Shown shown = {});

    // CLOCK_MONOTONIC in nanoseconds: the clock the benchmark driver reads too.
    static qint64 monotonicNs();
    // The first visible item of that name below `under`, or null.
    static QQuickItem *visibleItem(QQuickItem *under, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(QQuickWindow *window);
    void report(qint64 at);

    QByteArray m_label;
    QString m_itemName;
    Shown m_shown;
    QPointer<QQuickWindow> m_window;
    // Set at the sync of the first frame that shows the item, read when a frame is swapped.
    std::atomic<bool> m_itemPresent{false};
    std::atomic<bool> m_reported{false};
};
