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
    // Ids, not copies: a listener removed while an earlier one was awaited (its owner may be
    // gone) must not run.
    std::vector<int> ids;
    for (const auto &[id, listener] : listeners())
        ids.push_back(id);
    for (const int id : ids) {
        const auto found = listeners().find(id);
        if (found == listeners().end())
            continue;
        // Our own copy: the listener may remove itself while we wait on it.
        const Listener listener = found->second;
        try {
            co_await listener();
        } catch (const std::exception &e) {
            qWarning("An exit-request listener failed: %s", e.what());
        } catch (...) {
            qWarning("An exit-request listener failed");
        }
    }
}
