#pragma once

#include <QCoroTask>
#include <functional>
#include <map>

// The application's exit request: the host asks once the user or the system wants to quit,
// and exits only after every listener has answered (each may take an asynchronous wait).
class ExitRequests
{
public:
    using Listener = std::function<QCoro::Task<>()>;

    // Returns an id for remove().
    static int listen(Listener listener);
    static void remove(int id);
    // Runs every listener in the order they were added and completes when all have
    // answered; one removed before its turn is skipped. A listener's failure, whatever it
    // throws, does not keep the application from exiting.
    static QCoro::Task<> request();

private:
    static std::map<int, Listener> &listeners();
};
