#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <chrono>

// A one-time completion signal without a value that several waiters can share. Waiters
// resume from the event loop, after the code that completed it has finished its step.
class Completion : public QObject
{
    Q_OBJECT

public:
    bool isDone() const { return m_done; }

    void complete()
    {
        if (m_done)
            return;
        m_done = true;
        QMetaObject::invokeMethod(this, &Completion::completed, Qt::QueuedConnection);
    }

    // True once completed; false when `limit` passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit)
    {
        if (m_done)
            co_return true;
        const auto result = co_await qCoro(this, &Completion::completed, limit);
        co_return result.has_value();
    }

signals:
    void completed();

private:
    bool m_done = false;
};
