// The log tail: a log that grows by pieces of any size, read after each piece, only ever
// consumes whole lines, and yields the same lines and the same last error as reading all
// of it at once.
#include "core/log_tail.h"
#include "fuzz_support.h"

namespace {

struct Reading
{
    QStringList lines; // the non-empty ones, as the engine passes them on
    QString lastError;
    qint64 position = 0;
};

void handle(const LogTail::Chunk &chunk, Reading &reading)
{
    for (const QString &line : chunk.lines) {
        Fuzz::check(line == line.trimmed(), "a line that is not trimmed");
        if (line.isEmpty())
            continue;
        reading.lines << line;
        if (const auto failure = LogTail::failure(line))
            reading.lastError = *failure;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray log;
    Reading polled;
    for (const QByteArrayView piece : Fuzz::pieces(data, size)) {
        log += piece;
        const QByteArrayView fresh = QByteArrayView(log).sliced(polled.position);
        const LogTail::Chunk chunk = LogTail::take(fresh);
        Fuzz::check(chunk.consumed >= 0 && chunk.consumed <= fresh.size(),
                    "consumed more than there was");
        Fuzz::check(chunk.consumed == fresh.lastIndexOf('\n') + 1,
                    "did not consume exactly up to the last line end");
        Fuzz::check(chunk.consumed > 0 || chunk.lines.isEmpty(), "lines without a line end");
        polled.position += chunk.consumed;
        handle(chunk, polled);
    }

    Reading once;
    const LogTail::Chunk all = LogTail::take(log);
    once.position = all.consumed;
    handle(all, once);
    Fuzz::check(polled.position == once.position, "polls and one read end at other places");
    Fuzz::check(polled.lines == once.lines, "polls and one read give other lines");
    Fuzz::check(polled.lastError == once.lastError, "polls and one read give other errors");
    return 0;
}
