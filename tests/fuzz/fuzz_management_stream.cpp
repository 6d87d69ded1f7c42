// The management stream: bytes cut into any pieces go through the line splitter into the
// engine's line handling, then the stream ends. The same bytes in one piece must leave the
// engine exactly as the pieces did.
#include "core/completion.h"
#include "core/mac_engine.h"
#include "fuzz_support.h"

#include <QTcpSocket>

// Reaches into `MacEngine`'s members so the test can drive the management stream directly, without
// starting OpenVPN.
struct WhiteBox
{
    // A running connection whose management socket never connects: what the engine writes
    // to it is dropped.
    static void start(MacEngine &engine)
    {
        engine._running = true;
        // A new completion and an unconnected socket make the engine look mid-connection. Whatever
        // it writes back is dropped.
        engine._exited = std::make_shared<Completion>();
        engine._mgmt = std::make_unique<QTcpSocket>();
    }
    static void feed(MacEngine &engine, QByteArrayView bytes) { engine.onManagementData(bytes); }
    static void end(MacEngine &engine) { engine.onManagementEnd(); }
    static qint64 bytesIn(const MacEngine &engine) { return engine._bytesIn; }
    static qint64 bytesOut(const MacEngine &engine) { return engine._bytesOut; }
    static bool running(const MacEngine &engine) { return engine._running; }
    // Bytes the line splitter holds back while it waits for a line end.
    static qsizetype pending(const MacEngine &engine) { return engine.m_mgmtLines.pending(); }
};

namespace {

// Everything the run can observe from outside. The defaulted `==` compares all five fields.
struct Outcome
{
    QStringList stages;
    QStringList logs;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    QString lastError;

    bool operator==(const Outcome &) const = default;
};

Outcome run(const QList<QByteArrayView> &pieces)
{
    Outcome outcome;
    {
        // Stage changes and log lines are collected; the traffic callback ignores what it gets.
        MacEngine engine([&](const QString &stage) { outcome.stages << stage; },
                         [](qint64, qint64, const std::optional<QString> &) {},
                         [&](const QString &line) { outcome.logs << line; });
        WhiteBox::start(engine);
        for (const QByteArrayView piece : pieces) {
            WhiteBox::feed(engine, piece);
            // Checked after every piece, so a line with no end cannot grow past `defaultMaxLine`.
            Fuzz::check(WhiteBox::pending(engine) <= LineSplitter::defaultMaxLine,
                        "the engine holds more than one bounded line");
        }
        // Ends the stream without a quit request, which must stop the engine and leave an error.
        WhiteBox::end(engine);
        Fuzz::check(!WhiteBox::running(engine), "the end of the stream left the engine running");
        outcome.bytesIn = WhiteBox::bytesIn(engine);
        outcome.bytesOut = WhiteBox::bytesOut(engine);
        outcome.lastError = engine.lastError();
    }
    // Runs after the engine's scope has closed, so that work left behind by its destruction is
    // processed.
    Fuzz::settle();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArrayView> pieces = Fuzz::pieces(data, size);
    QByteArray whole;
    for (const QByteArrayView piece : pieces)
        whole += piece;

    const Outcome cut = run(pieces);
    Fuzz::check(!cut.stages.isEmpty() && cut.stages.last() == QLatin1String("disconnected"),
                "the end of the stream did not report \"disconnected\"");
    Fuzz::check(!cut.lastError.isEmpty(), "an unasked end left no error");
    for (const QString &line : cut.logs)
        Fuzz::check(line.startsWith(QLatin1String("MGMT >")), "a log line that is no notification");
    // Feeds the same bytes in one piece to a fresh engine. It must end with the same stages, logs,
    // byte counts and error as the cut run.
    Fuzz::check(run({QByteArrayView(whole)}) == cut, "the same bytes in one piece end otherwise");
    return 0;
}
