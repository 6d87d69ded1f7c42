#pragma once

#include "screens/app/screen_clock.h"

#include <QList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

// A screen clock the test moves by hand: timers fire, in time order, only inside advance();
// frame waits only inside frame().
class ScriptedClock : public ScreenClock
{
public:
    enum class Kind { Once, Every, Frame };

    std::chrono::milliseconds now{0};

    Handle once(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return add(Kind::Once, delay, std::move(fire));
    }
    Handle every(std::chrono::milliseconds period, std::function<void()> fire) override
    {
        return add(Kind::Every, period, std::move(fire));
    }
    Handle afterFrame(QQuickWindow *, std::function<void()> fire) override
    {
        return add(Kind::Frame, std::chrono::milliseconds(0), std::move(fire));
    }

    // Moves the clock on by `step`, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds step)
    {
        const auto end = now + step;
        while (true) {
            std::shared_ptr<Entry> next;
            for (const auto &entry : m_entries) {
                if (entry->kind != Kind::Frame && entry->due <= end
                    && (!next || entry->due < next->due))
                    next = entry;
            }
            if (!next)
                break;
            now = next->due;
            if (next->kind == Kind::Every)
                next->due += next->period;
            else
                drop(next);
            next->fire();
        }
        now = end;
    }
    // Draws a frame: every frame wait made before it fires.
    void frame()
    {
        const QList<std::shared_ptr<Entry>> waiting = entries(Kind::Frame);
        for (const auto &entry : waiting) {
            drop(entry);
            entry->fire();
        }
    }
    // The timers still pending, of one kind.
    int pending(Kind kind) const { return int(entries(kind).size()); }
    // When the pending one-shot timers fall due, in time order.
    QList<std::chrono::milliseconds> dueTimes() const
    {
        QList<std::chrono::milliseconds> times;
        for (const auto &entry : entries(Kind::Once))
            times.append(entry->due);
        std::sort(times.begin(), times.end());
        return times;
    }

private:
    struct Entry
    {
        Kind kind;
        std::chrono::milliseconds due;
        std::chrono::milliseconds period;
        std::function<void()> fire;
    };
    class Registered : public Timer
    {
    public:
        Registered(ScriptedClock *clock, std::shared_ptr<Entry> entry)
            : m_clock(clock), m_entry(std::move(entry))
        {
        }
        ~Registered() override { m_clock->drop(m_entry); }

    private:
        ScriptedClock *m_clock;
        std::shared_ptr<Entry> m_entry;
    };

    Handle add(Kind kind, std::chrono::milliseconds delay, std::function<void()> fire)
    {
        auto entry = std::make_shared<Entry>(Entry{kind, now + delay, delay, std::move(fire)});
        m_entries.append(entry);
        return std::make_unique<Registered>(this, entry);
    }
    void drop(const std::shared_ptr<Entry> &entry) { m_entries.removeAll(entry); }
    QList<std::shared_ptr<Entry>> entries(Kind kind) const
    {
        QList<std::shared_ptr<Entry>> found;
        for (const auto &entry : m_entries) {
            if (entry->kind == kind)
                found.append(entry);
        }
        return found;
    }

    QList<std::shared_ptr<Entry>> m_entries;
};
