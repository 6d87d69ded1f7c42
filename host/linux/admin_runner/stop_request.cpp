#include "stop_request.h"

#include <csignal>
#include <initializer_list>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StopRequest {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int)
{
    stopSignal = 1;
}

} // namespace

void watch()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns with EINTR and looks at the request.
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

bool signalled()
{
    return stopSignal != 0;
}

bool asked()
{
    if (signalled())
        return true;
    struct stat input = {};
    if (fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode))
        return false;
    // The app never writes: readable means its end was closed.
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP)) != 0;
}

} // namespace StopRequest
