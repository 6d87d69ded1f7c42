// The geolocation disk cache: any file loads without harm, gives only usable places, and
// what a save writes of them loads back as the same places in the same order.
#include "core/geo.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

struct WhiteBox
{
    static void load() { Geo::_loadDisk(); }
    static void save() { Geo::_saveDisk(); }
    static QList<std::pair<QString, GeoInfo>> entries()
    {
        QList<std::pair<QString, GeoInfo>> out;
        for (const QString &key : Geo::_cache.keys)
            out.append({key, Geo::_cache.places.value(key)});
        return out;
    }
};

namespace {

// Every stamp in the inputs is measured against this "now".
constexpr qint64 now = 1'700'000'000'000;

QString diskFile()
{
    static QTemporaryDir folder; // below TMPDIR, which tools/fuzz.sh points into the build
    return folder.filePath(QStringLiteral("geo.json"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUp();
    Geo::overrideForTests(Geo::Timing(), diskFile(), [] { return now; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        QFile file(diskFile());
        Fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Geo::resetForTests();
    WhiteBox::load();
    const auto loaded = WhiteBox::entries();
    for (const auto &[key, place] : loaded) {
        Fuzz::check(place.code.size() == 2, "a place whose code is not two characters");
        Fuzz::check(!place.country.isEmpty(), "a place without a country");
    }

    WhiteBox::save();
    Geo::resetForTests();
    WhiteBox::load();
    Fuzz::check(WhiteBox::entries() == loaded, "a saved cache loads back otherwise");
    Geo::resetForTests();
    return 0;
}
