#include "screen_clock.h"

#include <QObject>
#include <QQuickWindow>
#include <QTimer>

namespace {

// The handle owns its QTimer. A timer may lose its handle while it fires (a burst that
// cancels the timers of the one before), so the QTimer goes later, never inside its signal.
class QtTimer : public ScreenClock::Timer
{
public:
    QtTimer(std::chrono::milliseconds interval, bool single, std::function<void()> fire)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(single);
        m_timer->setInterval(interval);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fire));
        m_timer->start();
    }
    ~QtTimer() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

class FrameWait : public ScreenClock::Timer
{
public:
    FrameWait(QQuickWindow *window, std::function<void()> fire)
        : m_context(new QObject), m_live(std::make_shared<bool>(true))
    {
        auto once = [live = m_live, fire = std::move(fire)] {
            if (!*live)
                return;
            *live = false;
            fire();
        };
        if (window) {
            // The frame may be drawn on the render thread: the call comes back to this one.
            QObject::connect(window, &QQuickWindow::frameSwapped, m_context, once,
                             Qt::QueuedConnection);
            window->update();
        } else {
            QTimer::singleShot(0, m_context, once);
        }
    }
    ~FrameWait() override
    {
        *m_live = false;
        m_context->deleteLater();
    }

private:
    QObject *m_context;
    std::shared_ptr<bool> m_live;
};

class SystemClock : public ScreenClock
{
public:
    Handle once(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(delay, true, std::move(fire));
    }
    Handle every(std::chrono::milliseconds period, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(period, false, std::move(fire));
    }
    Handle afterFrame(QQuickWindow *window, std::function<void()> fire) override
    {
        return std::make_unique<FrameWait>(window, std::move(fire));
    }
};

} // namespace

ScreenClock &ScreenClock::system()
{
    static SystemClock clock;
    return clock;
}
