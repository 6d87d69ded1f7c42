#include "exit_requests.h"

#include <QDebug>
#include <exception>
#include <vector>

std::map<int, ExitRequests::Listener> &ExitRequests::listeners()
{
    static std::map<int, Listener> all;
    return all;
}

int ExitRequests::listen(Listener listener)
{
    static int nextId = 0;
    listeners().emplace(++nextId, std::move(listener));
    return nextId;
}

void ExitRequests::remove(int id)
{
    listeners().erase(id);
}

QCoro::Task<> ExitRequests::request()
{
    // A copy: a listener may remove itself (or others) while we wait on it.
    std::vector<Listener> pending;
    for (const auto &[id, listener] : listeners())
        pending.push_back(listener);
    for (const Listener &listener : pending) {
        try {
            co_await listener();
        } catch (const std::exception &e) {
            qWarning("An exit-request listener failed: %s", e.what());
        }
    }
}
