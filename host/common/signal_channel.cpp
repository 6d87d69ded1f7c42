/*
 * Bridges Unix signals to the raised Qt signal through a socket pair held in file-level storage.
 * The handler writes a byte into the first end, and a QSocketNotifier on the second end drains it
 * and emits raised on the event loop. The constructor makes both ends close-on-exec and
 * non-blocking before installing any handler, and the destructor restores default handling and
 * closes the pair.
 */
#include "signal_channel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int channel[2] = {-1, -1};

// Async-signal-safe only. A full pair already holds a wake-up, so a lost byte loses nothing.
void onUnixSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(channel[0], &byte, 1);
    errno = saved;
}

bool makePrivateAndNonBlocking(int fd)
{
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    return fdFlags != -1 && statusFlags != -1 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0
        && ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) == 0;
}

} // namespace

SignalChannel::SignalChannel(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent), m_signals(signalNumbers)
{
    // macOS has no SOCK_CLOEXEC for socketpair: set the flags before any handler exists.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, channel) != 0)
        return;
    if (!makePrivateAndNonBlocking(channel[0]) || !makePrivateAndNonBlocking(channel[1])) {
        ::close(channel[0]);
        ::close(channel[1]);
        channel[0] = channel[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(channel[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        // Drains until the non-blocking read returns nothing, so several signals arriving together
        // give one raised.
        while (::read(channel[1], bytes, sizeof bytes) > 0) {
        }
        emit raised();
    });
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : m_signals)
        sigaction(signalNumber, &action, nullptr);
}

SignalChannel::~SignalChannel()
{
    if (!isOpen())
        return;
    for (const int signalNumber : m_signals)
        std::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(channel[0]);
    ::close(channel[1]);
    channel[0] = channel[1] = -1;
}

std::pair<int, int> SignalChannel::descriptors() const
{
    return {channel[0], channel[1]};
}
