/*
 * Keeps one process-wide first-in, first-out list of jobs and a count of those running. enqueue
 * appends a job and pumps; pump starts jobs while the count is under the limit and skips entries
 * whose owner is gone; drive runs one job, then frees its slot and pumps again. resetForTests
 * bumps the round, so a job begun before a reset leaves the fresh count alone.
 */
#include "lookup_queue.h"

#include <algorithm>
#include <exception>
#include <utility>

std::deque<LookupQueue::Entry> LookupQueue::s_waiting;
int LookupQueue::s_running = 0;
int LookupQueue::s_limit = LookupQueue::defaultLimit;
int LookupQueue::s_round = 0;

void LookupQueue::enqueue(QObject *owner, Job job)
{
    s_waiting.push_back(Entry{QPointer<QObject>(owner), std::move(job)});
    pump();
}

void LookupQueue::withdraw(QObject *owner)
{
    // Entries whose owner has been destroyed are swept out too, whoever they belonged to.
    std::erase_if(s_waiting,
                  [owner](const Entry &entry) { return !entry.owner || entry.owner == owner; });
}

int LookupQueue::running()
{
    return s_running;
}

int LookupQueue::waiting()
{
    return int(s_waiting.size());
}

void LookupQueue::setLimitForTests(int limit)
{
    s_limit = limit < 1 ? defaultLimit : limit;
    pump();
}

void LookupQueue::resetForTests()
{
    s_waiting.clear();
    s_running = 0;
    s_limit = defaultLimit;
    ++s_round;
}

void LookupQueue::pump()
{
    // QCoro tasks run eagerly, so drive raises s_running before its first suspension and this loop
    // sees the slot as taken. A job that finishes at once re-enters pump from inside drive.
    while (s_running < s_limit && !s_waiting.empty()) {
        Entry next = std::move(s_waiting.front());
        s_waiting.pop_front();
        if (!next.owner)
            continue;
        drive(std::move(next.job));
    }
}

QCoro::Task<> LookupQueue::drive(Job job)
{
    const int round = s_round;
    ++s_running;
    try {
        co_await job();
    } catch (...) {
        // The jobs report their own failures; a slot is freed whatever happened.
    }
    // After a reset this job's slot is no longer counted, and decrementing would push the fresh
    // count below the real number.
    if (round != s_round)
        co_return;
    --s_running;
    pump();
}
