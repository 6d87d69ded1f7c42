#include "common/signal_channel.h"

#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>

// Signals reach the event loop through a socket pair that no started program inherits and
// that never blocks the handler.
class TestSignalChannel : public QObject
{
    Q_OBJECT

private slots:
    void bothEndsArePrivateAndNonBlocking();
    void signalReachesTheLoop();
    void fullChannelNeitherBlocksNorTouchesErrno();
};

void TestSignalChannel::bothEndsArePrivateAndNonBlocking()
{
    SignalChannel channel({SIGUSR2});
    QVERIFY(channel.isOpen());
    const auto [writeEnd, readEnd] = channel.descriptors();
    for (const int fd : {writeEnd, readEnd}) {
        QVERIFY2(::fcntl(fd, F_GETFD) & FD_CLOEXEC, "close-on-exec");
        QVERIFY2(::fcntl(fd, F_GETFL) & O_NONBLOCK, "non-blocking");
    }
}

void TestSignalChannel::signalReachesTheLoop()
{
    SignalChannel channel({SIGUSR2});
    QSignalSpy raised(&channel, &SignalChannel::raised);
    ::raise(SIGUSR2);
    QTRY_COMPARE(raised.size(), 1);
}

void TestSignalChannel::fullChannelNeitherBlocksNorTouchesErrno()
{
    SignalChannel channel({SIGUSR2});
    QSignalSpy raised(&channel, &SignalChannel::raised);
    // Far more than a socket pair buffers: a blocking write would hang here for good.
    for (int i = 0; i < 100'000; ++i) {
        errno = EDOM;
        ::raise(SIGUSR2);
        QCOMPARE(errno, EDOM);
    }
    QTRY_VERIFY(raised.size() >= 1);
}

QTEST_GUILESS_MAIN(TestSignalChannel)
#include "test_signal_channel.moc"
