#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>
#include <chrono>

// Waits at least `duration` (Qt's default coarse timers may fire up to 5 % early).
inline QCoro::Task<> preciseSleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}
