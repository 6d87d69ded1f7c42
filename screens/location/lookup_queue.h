#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

// The place look-ups that shown elements start: at most `limit` run at once, the others wait
// their turn in the order they were asked for. A look-up whose owner is destroyed or takes it
// back (its element left the screen) before its turn is never made. Process-wide, on the UI
// event loop.
class LookupQueue
{
public:
    using Job = std::function<QCoro::Task<>()>;

    static constexpr int defaultLimit = 3;

    // Runs `job` now when fewer than the limit run, else once one ends; at once (inside this
    // call) when a slot is free, so an answer already known arrives before it returns.
    static void enqueue(QObject *owner, Job job);
    // Drops the look-ups of `owner` that have not started; running ones go on.
    static void withdraw(QObject *owner);

    static int running();
    static int waiting();
    // Test seams: the number of look-ups at once (the default for `limit` below 1); and a
    // fresh queue, forgetting look-ups that a test left unanswered.
    static void setLimitForTests(int limit);
    static void resetForTests();

private:
    struct Entry
    {
        QPointer<QObject> owner;
        Job job;
    };
    static void pump();
    static QCoro::Task<> drive(Job job);

    static std::deque<Entry> s_waiting;
    static int s_running;
    static int s_limit;
    static int s_round; // bumped by resetForTests
};
