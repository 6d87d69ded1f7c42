#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz harnesses: the application object the core expects, quiet Qt messages,
// and a way to cut an input into the pieces a peer or a writer would deliver.
namespace Fuzz {

// Timers, sockets and deferred deletes need it; made once per process. Qt's warnings (a
// write to a closed socket and the like) would drown the fuzzer's own output.
inline void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "fatal: %s\n", qPrintable(text));
            std::abort();
        }
    });
}

// Deletes what deleteLater() left, as the event loop would between two events.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A broken expectation: stops the run like a crash, with the input saved by libFuzzer.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "broken expectation: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

// The input as pieces: each starts with a length byte (0 to 255), the last takes what is
// left. Lets the fuzzer choose every way of cutting the same bytes.
inline QList<QByteArrayView> pieces(const std::uint8_t *data, std::size_t size)
{
    QList<QByteArrayView> out;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t want = data[pos++];
        const std::size_t take = want < size - pos ? want : size - pos;
        out.append(QByteArrayView(data + pos, qsizetype(take)));
        pos += take;
    }
    return out;
}

} // namespace Fuzz
