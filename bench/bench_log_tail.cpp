// The log tail on a 200 MB OpenVPN log (in the page cache, in a temporary folder that is
// removed at the end): the cost of a poll that finds nothing new, beside a plain stat of the
// file; and the cost per MB of new log, for 1 MB and for all 200 MB new at once, beside a
// plain read of the same bytes.
#include "bench_table.h"
#include "core/mac_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

// Sets and reads MacEngine's underscore members, so that one read of the log can be timed from a
// chosen position.
struct WhiteBox
{
    // Makes the engine follow path as if it had already read up to position, so the next poll
    // reads from there.
    static void follow(MacEngine &engine, const QString &path, qint64 position)
    {
        engine._logFile = path;
        engine._logPos = position;
    }
    static void poll(MacEngine &engine) { engine._readLog(); }
    static qint64 position(const MacEngine &engine) { return engine._logPos; }
    // Stops the engine following the log before it is destroyed.
    static void forget(MacEngine &engine) { engine._logFile.reset(); }
};

namespace {

constexpr int runs = 12;
constexpr qint64 megabyte = 1024 * 1024;
constexpr qint64 logSize = 200 * megabyte;
// One poll with nothing new is too short to time alone, so each sample is the mean over this many
// polls.
constexpr int emptyPolls = 1'000; // per sample

// Lines as a client at verb 3 writes them, repeated with changing numbers.
QByteArray logLines(int round)
{
    // The round number goes into every line, so the lines are not all identical.
    const QByteArray n = QByteArray::number(round);
    return "2026-01-01 10:00:00 us=" + n
        + " OpenVPN 2.6.14 x86_64-pc-linux-gnu [SSL (OpenSSL)] [LZO] [LZ4] [EPOLL]\n"
          "2026-01-01 10:00:00 us="
        + n
        + " TCP/UDP: Preserving recently used remote address: [AF_INET]203.0.113.5:1194\n"
          "2026-01-01 10:00:00 us="
        + n
        + " UDPv4 link remote: [AF_INET]203.0.113.5:1194\n"
          "2026-01-01 10:00:01 us="
        + n + " VERIFY OK: depth=0, CN=server-" + n
        + "\n"
          "2026-01-01 10:00:01 us="
        + n
        + " Control Channel: TLSv1.3, cipher TLSv1.3 TLS_AES_256_GCM_SHA384, peer certificate: 256 "
          "bits ECprime256v1\n"
          "2026-01-01 10:00:01 us="
        + n + " Initialization Sequence Completed\n";
}

// Builds a block of whole lines just over 1 MB, writes it as often as a whole block still fits,
// then fills the rest so the file is exactly logSize bytes and ends with a newline.
bool writeLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    // The block grows by whole rounds, so it ends with a newline and is a little over 1 MB.
    for (int round = 0; block.size() < megabyte; ++round)
        block += logLines(round);
    qint64 written = 0;
    while (written + block.size() <= logSize) {
        if (file.write(block) != block.size())
            return false;
        written += block.size();
    }
    const qint64 rest = logSize - written;
    // cut is the length of the block's whole lines within the first rest bytes; searching back
    // from rest - 1 counts a newline at exactly rest - 1.
    const qint64 cut = block.lastIndexOf('\n', rest - 1) + 1;
    file.write(block.left(cut));
    // For example, with rest = 5,000 and the last newline at 4,900, cut is 4,901 and 98 x's plus a
    // newline bring the total to exactly 5,000.
    file.write(QByteArray(rest - cut - 1, 'x') + '\n'); // exactly 200 MB, ending a line
    return file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("openvpn.log"));
    // The size check confirms the log is exactly logSize, which the positions below rely on.
    if (!folder.isValid() || !writeLog(path) || QFileInfo(path).size() != logSize) {
        Bench::print(Bench::missing(QStringLiteral("log tail"),
                                    QStringLiteral("cannot write a 200 MB log")));
        return 1;
    }
    // Every callback is empty, so whatever the engine reads is discarded and only the reading is
    // measured.
    MacEngine engine([](const QString &) {}, [](qint64, qint64, const std::optional<QString> &) {},
                     [](const QString &) {});

    Bench::Series idle(QStringLiteral("log poll, nothing new (200 MB log)"), QStringLiteral("µs"));
    Bench::Series stat(QStringLiteral("floor: stat() of the log"), QStringLiteral("µs"));
    for (int run = 0; run < runs; ++run) {
        // Following from the end means every poll in this loop finds nothing new.
        WhiteBox::follow(engine, path, logSize);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < emptyPolls; ++i)
            WhiteBox::poll(engine);
        idle.add(double(clock.nsecsElapsed()) / 1e3 / emptyPolls);
        // The file name is converted before the clock restarts, so the conversion is not part of
        // the stat figure.
        const QByteArray name = path.toLocal8Bit();
        clock.restart();
        struct stat info;
        for (int i = 0; i < emptyPolls; ++i)
            ::stat(name.constData(), &info);
        stat.add(double(clock.nsecsElapsed()) / 1e3 / emptyPolls);
    }
    Bench::print(idle.row(&stat));
    Bench::print(stat.row());

    for (const qint64 fresh : {megabyte, logSize}) {
        const QString size =
            fresh == logSize ? QStringLiteral("all 200 MB new") : QStringLiteral("1 MB new");
        Bench::Series tail(QStringLiteral("log poll, %1, per MB").arg(size), QStringLiteral("ms"));
        Bench::Series read(QStringLiteral("floor: plain read, %1, per MB").arg(size),
                           QStringLiteral("ms"));
        const int times = fresh == logSize ? 10 : runs;
        for (int run = 0; run < times; ++run) {
            // Starting fresh bytes before the end leaves exactly fresh bytes for the poll to read.
            WhiteBox::follow(engine, path, logSize - fresh);
            QElapsedTimer clock;
            clock.start();
            WhiteBox::poll(engine);
            // Divides by the megabytes read, 1 or 200; for example, a 400 ms poll of 200 MB
            // records 2 ms per MB.
            tail.add(double(clock.nsecsElapsed()) / 1e6 / double(fresh / megabyte));
            // The position must reach the end, which confirms that one poll read all the new
            // bytes.
            if (WhiteBox::position(engine) != logSize) {
                Bench::print(
                    Bench::missing(tail.figure(), QStringLiteral("the poll stopped short")));
                return 1;
            }
            // The plain read takes the same bytes from the same position, as the floor for the
            // poll.
            clock.restart();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            file.seek(logSize - fresh);
            const QByteArray bytes = file.read(fresh);
            read.add(double(clock.nsecsElapsed()) / 1e6 / double(fresh / megabyte));
            if (bytes.size() != fresh)
                return 1;
        }
        Bench::print(tail.row(&read));
        Bench::print(read.row());
    }
    WhiteBox::forget(engine);
    return 0;
}
