// The geolocation disk cache: loading and saving 1,000, 10,000 and 100,000 entries, each
// beside a plain parse of the same file (read it, parse it with nlohmann::json, no ordering
// and no checks). Loading happens once per process, on the event loop, before the first
// look-up is answered.
#include "bench_table.h"
#include "core/geo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

// Reaches Geo's underscore members directly, so that a disk load or save can be timed alone,
// without a look-up around it.
struct WhiteBox
{
    static void fill(int count)
    {
        Geo::resetForTests();
        for (int i = 0; i < count; ++i)
            Geo::_cache.insert(
                QStringLiteral("host-%1.example").arg(i),
                GeoInfo{QStringLiteral("198.51.%1.%2").arg(i / 256 % 256).arg(i % 256),
                        QStringLiteral("NL"), QStringLiteral("Netherlands"),
                        QStringLiteral("Amsterdam")});
    }
    // Returns how many keys the disk load put in the cache; main checks this count against the
    // number written.
    static qsizetype load()
    {
        Geo::resetForTests();
        Geo::_loadDisk();
        return Geo::_cache.keys.size();
    }
    static void save() { Geo::_saveDisk(); }
};

namespace {

constexpr int runs = 12;
// A fixed clock handed to Geo below, so every load and save sees the same time.
constexpr qint64 now = 1'800'000'000'000;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        Bench::print(Bench::missing(QStringLiteral("geolocation cache"),
                                    QStringLiteral("no temporary folder")));
        return 1;
    }
    const QString file = folder.filePath(QStringLiteral("geo.json"));
    // Points Geo's disk file at the temporary folder and its clock at the fixed value.
    Geo::overrideForTests(Geo::Timing(), file, [] { return now; });

    for (const int count : {1'000, 10'000, 100'000}) {
        const QString entries = QLocale(QLocale::English).toString(count);
        WhiteBox::fill(count);
        // The file is written once before timing, so load, save and parse all see the same bytes,
        // and its size can go into the load figure's name.
        WhiteBox::save();
        QFile saved(file);
        saved.open(QIODevice::ReadOnly);
        const qint64 bytes = saved.size();
        saved.close();

        Bench::Series load(
            QStringLiteral("geo cache load, %1 entries (%2 KB)").arg(entries).arg(bytes / 1024),
            QStringLiteral("ms"));
        Bench::Series save(QStringLiteral("geo cache save, %1 entries").arg(entries),
                           QStringLiteral("ms"));
        Bench::Series parse(QStringLiteral("floor: read and plain parse, %1 entries").arg(entries),
                            QStringLiteral("ms"));
        qsizetype loaded = 0;
        for (int run = 0; run < runs; ++run) {
            load.time([&] { loaded = WhiteBox::load(); });
            save.time([] { WhiteBox::save(); });
            parse.time([&] {
                QFile in(file);
                in.open(QIODevice::ReadOnly);
                const QByteArray text = in.readAll();
                const auto value = nlohmann::json::parse(text.constBegin(), text.constEnd());
                // After the last run, loaded is the smaller of what the last load found and the
                // size of the file's top-level JSON value, so the check below fails if either
                // falls short of count.
                loaded = std::min(loaded, qsizetype(value.size()));
            });
        }
        if (loaded != count) {
            Bench::print(
                Bench::missing(load.figure(), QStringLiteral("loaded %1 entries").arg(loaded)));
            return 1;
        }
        // Both load and save are set against the plain parse as their floor.
        Bench::print(load.row(&parse));
        Bench::print(save.row(&parse));
        Bench::print(parse.row());
    }
    Geo::resetForTests();
    return 0;
}
