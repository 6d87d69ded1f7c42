#pragma once

#include "completion.h"

#include <QCoroTask>
#include <chrono>

// A result that several waiters share: set once, and every waiter gets its own copy.
template<typename T>
class SharedResult
{
public:
    void set(T value)
    {
        m_value = std::move(value);
        m_done.complete();
    }
    bool isSet() const { return m_done.isDone(); }

    QCoro::Task<T> get()
    {
        co_await m_done.wait(std::chrono::milliseconds(-1));
        // A copy: returning the member itself would move it away from the other waiters.
        co_return T(m_value);
    }

private:
    Completion m_done;
    T m_value{};
};
