#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QQuickWindow;

// Where a screen's state gets its timers: the system's clock, or a clock a test moves by
// hand. A timer runs until its handle is destroyed, so a state that owns its handles leaves
// no timer behind when it goes.
class ScreenClock
{
public:
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };
    using Handle = std::unique_ptr<Timer>;

    virtual ~ScreenClock() = default;

    // `fire` once, `delay` from now.
    virtual Handle once(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // `fire` every `period`, the first time one period from now.
    virtual Handle every(std::chrono::milliseconds period, std::function<void()> fire) = 0;
    // `fire` once the next frame of `window` has been drawn (a frame is asked for); without
    // a window, at the next turn of the event loop.
    virtual Handle afterFrame(QQuickWindow *window, std::function<void()> fire) = 0;

    // The clock of the running application.
    static ScreenClock &system();
};
