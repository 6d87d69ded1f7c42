/*
 * Finds the country and city of a host or address. lookup turns the query into a key, loads the
 * disk file once, and answers from the memory cache. Otherwise it starts one _track per key, and
 * every concurrent caller of that key awaits the same Pending. _find resolves a name to an address
 * and makes up to three attempts spaced by Timing::waits. Each attempt races services 1 to 3, then
 * falls back to 4 and then 5. A found place is cached under both key and address and the whole
 * cache is rewritten to disk. _round keeps searches started before resetForTests away from the
 * caches.
 */
#include "geo.h"

#include "completion.h"
#include "endpoints.h"
#include "http_client.h"
#include "name_resolver.h"
#include "precise_sleep.h"
#include "reply_decoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

namespace {

// Seven days in milliseconds: 7 × 24 × 60 × 60 × 1000 = 604,800,000; entries with an older stamp
// are skipped on load.
constexpr qint64 diskLifetime = 7LL * 24 * 60 * 60 * 1000;

struct Seams
{
    Geo::Timing timing;
    QString diskFile; // empty: the product's place
    std::function<qint64()> clock;
};

// Shared by every function here; default-constructed it means product timing, the product's file
// place and the system clock.
Seams &seams()
{
    static Seams current;
    return current;
}

bool isFalse(const Json *value)
{
    // Only a JSON boolean counts: a missing member, the string "false" or 0 are not false, so such
    // replies are still read.
    return value && value->is_boolean() && !value->get<bool>();
}

bool isTrue(const Json *value)
{
    return value && value->is_boolean() && value->get<bool>();
}

QString textOf(const Json *value)
{
    return value ? JsonRules::textOf(*value) : QString();
}

// The folder and any missing parents; the last one only its owner may enter.
bool makeFolder(const QString &path)
{
    QDir dir;
    if (dir.exists(path))
        return true;
    // The parents are made with default rights; only the last folder is created owner-only below.
    if (!dir.mkpath(QFileInfo(path).absolutePath()))
        return false;
    // If the folder appears between the check and mkdir, mkdir fails but the exists test still
    // counts it as made.
    return dir.mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || dir.exists(path);
}

} // namespace

// The state of one _firstOf: the first place to arrive, and how many results are still out.
struct Geo::FirstOf
{
    // Set once, either by the first result holding a place or, when none does, by the last result.
    SharedResult<Place> first;
    int remaining = 0;
};

Geo::Cache Geo::_cache;
std::map<QString, std::shared_ptr<Geo::Pending>> Geo::_pending;
std::shared_ptr<Completion> Geo::_diskLoad;
int Geo::_round = 0;

// ---- cache -----------------------------------------------------------------------------

const GeoInfo *Geo::Cache::find(const QString &key) const
{
    const auto it = places.constFind(key);
    // The pointer is valid only until the next insert or clear; each caller copies the place
    // before inserting or awaiting.
    return it == places.constEnd() ? nullptr : &*it;
}

void Geo::Cache::insert(const QString &key, const GeoInfo &place)
{
    // A key seen before keeps its first position in keys and only its place is replaced, so keys
    // holds no duplicates.
    if (!places.contains(key))
        keys.append(key);
    places.insert(key, place);
}

void Geo::Cache::clear()
{
    keys.clear();
    places.clear();
}

// ---- look-up ---------------------------------------------------------------------------

std::optional<QString> Geo::_key(const QString &query)
{
    const QString text = query.trimmed();
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("..."))
        return std::nullopt;
    // One ":" after something is a port; several are an IPv6 address.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Example: "example.com:443" gives "example.com"; "2001:db8::1" has several colons and stays
    // whole; ":80" has its colon at index 0 and stays whole.
    if (colon > 0 && text.count(QLatin1Char(':')) == 1)
        return text.left(colon);
    return text;
}

QCoro::Task<std::optional<GeoInfo>> Geo::lookup(QString query)
{
    const std::optional<QString> key = _key(query);
    if (!key)
        co_return std::nullopt;

    // Only the first lookup after start or after resetForTests reads the file, synchronously, so
    // the completion is done before anyone waits on it.
    if (!_diskLoad) {
        _diskLoad = std::make_shared<Completion>();
        _loadDisk();
        _diskLoad->complete();
    }
    // A local copy keeps the completion alive even if resetForTests drops _diskLoad during the
    // wait.
    const std::shared_ptr<Completion> load = _diskLoad;
    co_await load->wait(std::chrono::milliseconds(-1));

    if (const GeoInfo *place = _cache.find(*key))
        co_return GeoInfo(*place);

    std::shared_ptr<Pending> pending;
    // A search already running for this key is joined instead of started again.
    if (const auto it = _pending.find(*key); it != _pending.end()) {
        pending = it->second;
    } else {
        pending = std::make_shared<Pending>();
        _pending.emplace(*key, pending);
        // Not awaited here: the search runs on its own and hands its result to every caller
        // through pending.
        _track(*key, pending);
    }
    co_return co_await pending->get();
}

QCoro::Task<> Geo::_track(QString key, std::shared_ptr<Pending> pending)
{
    Place place = co_await _find(key);
    const auto it = _pending.find(key);
    // Erased only if the entry is still this search's: after resetForTests a newer search may own
    // the key and must stay findable.
    if (it != _pending.end() && it->second == pending)
        _pending.erase(it);
    // The entry is gone before callers wake, so asking again after a failed search starts a fresh
    // one.
    pending->set(std::move(place));
}

QCoro::Task<std::optional<GeoInfo>> Geo::_find(QString key)
{
    // Read before any await; a different value later means resetForTests ran meanwhile.
    const int round = _round;
    std::optional<QString> address;
    if (NameResolver::isAddress(key))
        address = key;
    else
        address = co_await NameResolver::firstAddress(key, seams().timing.resolveLimit);
    if (!address || round != _round)
        co_return std::nullopt;

    // Another host already mapped to this address; its place is reused under this key too, without
    // a request or a disk write.
    if (const GeoInfo *known = _cache.find(*address)) {
        const GeoInfo place = *known;
        _cache.insert(key, place);
        co_return place;
    }

    std::optional<GeoInfo> place;
    // With the default waits of 0, 1.5 and 4 seconds, a place that never comes costs three
    // attempts and 5.5 seconds of pauses plus request time.
    for (const std::chrono::milliseconds wait : seams().timing.waits) {
        co_await preciseSleep(wait);
        place = co_await _attempt(*address);
        if (place)
            break;
    }
    // A reset since the start: the caches belong to another test now.
    if (!place || round != _round)
        co_return place;
    // Stored under both names so a later host resolving to the same address takes the shortcut
    // above.
    _cache.insert(key, *place);
    _cache.insert(*address, *place);
    // The whole cache is rewritten on every new place.
    _saveDisk();
    co_return place;
}

QCoro::Task<std::optional<GeoInfo>> Geo::_attempt(QString address)
{
    std::vector<Search> together;
    for (int number = 1; number <= 3; ++number)
        together.push_back(_service(number, address));
    if (auto place = co_await _firstOf(std::move(together)))
        co_return place;
    if (auto place = co_await _service(4, address))
        co_return place;
    co_return co_await _service(5, address);
}

QCoro::Task<std::optional<GeoInfo>> Geo::_firstOf(std::vector<Search> results)
{
    auto first = std::make_shared<FirstOf>();
    first->remaining = int(results.size());
    if (results.empty())
        co_return std::nullopt;
    // Each _deliver holds first through its shared_ptr, so the state lives until the last result
    // arrives, after the winner has already been returned.
    for (Search &result : results)
        _deliver(std::move(result), first);
    co_return co_await first->first.get();
}

QCoro::Task<> Geo::_deliver(Search result, std::shared_ptr<FirstOf> first)
{
    std::optional<GeoInfo> place = co_await result;
    --first->remaining;
    // Later places are dropped; their requests ran to their end anyway.
    if (!first->first.isSet() && (place || first->remaining == 0))
        first->first.set(std::move(place));
}

// ---- services --------------------------------------------------------------------------

QCoro::Task<std::optional<GeoInfo>> Geo::_service(int number, QString address)
{
    // A table with fewer entries than number gives an empty base, leaving the bare path as the
    // URL.
    const QString base = Endpoints::current().geoServices.value(number - 1);
    QString path;
    switch (number) {
    case 1: path = QStringLiteral("/v1/ip/geo/") + address + QStringLiteral(".json"); break;
    case 2: path = QLatin1Char('/') + address; break;
    case 3: path = QLatin1Char('/') + address + QStringLiteral("/json"); break;
    case 4: path = QLatin1Char('/') + address + QStringLiteral("/json/"); break;
    default: path = QLatin1Char('/') + address; break;
    }
    const std::optional<Json> answer = co_await _json(base + path);
    if (!answer)
        co_return std::nullopt;
    const Json &o = *answer;
    const auto m = [&o](const char *name) { return JsonRules::member(o, name); };
    // The services differ: 1 and 4 name the code country_code; 2 marks failure with success false,
    // 3 with bogon true, 4 with error true; 3 and 5 give only a code in country, so the name comes
    // from _countryName.
    switch (number) {
    case 1: co_return _info(address, m("country_code"), m("country"), m("city"));
    case 2:
        if (isFalse(m("success")))
            co_return std::nullopt;
        co_return _info(address, m("country_code"), m("country"), m("city"));
    case 3: {
        if (isTrue(m("bogon")))
            co_return std::nullopt;
        // Kept in a local Json so _info can take its address; it lives until that call returns.
        const Json name = _countryName(textOf(m("country"))).toStdString();
        co_return _info(address, m("country"), &name, m("city"));
    }
    case 4:
        if (isTrue(m("error")))
            co_return std::nullopt;
        co_return _info(address, m("country_code"), m("country_name"), m("city"));
    default: {
        const Json name = _countryName(textOf(m("country"))).toStdString();
        co_return _info(address, m("country"), &name, nullptr);
    }
    }
}

QCoro::Task<std::optional<Json>> Geo::_json(QString url)
{
    try {
        const HttpReply reply =
            co_await HttpClient::get(_network(), QUrl(url), seams().timing.requestLimit);
        // Any status but 200, a body that is not an object, or anything thrown gives no answer, so
        // a service never fails the look-up.
        if (reply.status != 200)
            co_return std::nullopt;
        Json body = ReplyDecoder::json(reply.contentType, reply.body);
        if (!body.is_object())
            co_return std::nullopt;
        co_return body;
    } catch (...) {
        co_return std::nullopt;
    }
}

QNetworkAccessManager *Geo::_network()
{
    // One manager for every service request: one thread and one connection pool, not one
    // per request. It goes with the application.
    static QPointer<QNetworkAccessManager> network;
    // QPointer turns null if the manager is deleted, and the next call makes a new one.
    if (!network)
        network = new QNetworkAccessManager(QCoreApplication::instance());
    return network;
}

std::optional<GeoInfo> Geo::_info(const QString &address, const Json *code, const Json *name,
                                  const Json *city)
{
    const QString countryCode = textOf(code).trimmed().toUpper();
    // Example: " fr " becomes "FR" and is kept; "FRA" or an empty value is not two characters and
    // gives no place.
    if (countryCode.size() != 2)
        return std::nullopt;
    const QString country = textOf(name).trimmed();
    // Without a name the code is used as the country as well, e.g. code "FR", country "FR".
    return GeoInfo{address, countryCode, country.isEmpty() ? countryCode : country, textOf(city)};
}

QString Geo::_countryName(const QString &code)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("FR"), QStringLiteral("France")},
        {QStringLiteral("GB"), QStringLiteral("United Kingdom")},
        {QStringLiteral("CA"), QStringLiteral("Canada")},
        {QStringLiteral("US"), QStringLiteral("United States")},
        {QStringLiteral("DE"), QStringLiteral("Germany")},
        {QStringLiteral("NL"), QStringLiteral("Netherlands")},
        {QStringLiteral("PL"), QStringLiteral("Poland")},
        {QStringLiteral("ES"), QStringLiteral("Spain")},
        {QStringLiteral("IT"), QStringLiteral("Italy")},
        {QStringLiteral("SG"), QStringLiteral("Singapore")},
        {QStringLiteral("AU"), QStringLiteral("Australia")},
        {QStringLiteral("IN"), QStringLiteral("India")},
        {QStringLiteral("JP"), QStringLiteral("Japan")},
        {QStringLiteral("LB"), QStringLiteral("Lebanon")},
        {QStringLiteral("AE"), QStringLiteral("United Arab Emirates")},
        {QStringLiteral("TR"), QStringLiteral("Turkey")},
        {QStringLiteral("SE"), QStringLiteral("Sweden")},
        {QStringLiteral("CH"), QStringLiteral("Switzerland")},
        {QStringLiteral("BE"), QStringLiteral("Belgium")},
        {QStringLiteral("FI"), QStringLiteral("Finland")},
        {QStringLiteral("IE"), QStringLiteral("Ireland")},
        {QStringLiteral("PT"), QStringLiteral("Portugal")},
        {QStringLiteral("AT"), QStringLiteral("Austria")},
    };
    const QString upper = code.toUpper();
    // Codes missing from the table come back upper-cased as their own name, e.g. "nz" gives "NZ".
    return names.value(upper, upper);
}

// ---- disk cache ------------------------------------------------------------------------

QString Geo::_diskFile()
{
    if (!seams().diskFile.isEmpty())
        return seams().diskFile;
#ifdef Q_OS_MACOS
    // The system temporary folder is private to the user here.
    return QDir::tempPath() + QStringLiteral("/geo.json");
#else
    // Elsewhere that folder is shared by every user, who could plant or link a fixed name.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // With no cache folder the path is empty, and load and save then do nothing.
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/mirask/geo.json");
#endif
}

qint64 Geo::_now()
{
    return seams().clock ? seams().clock() : QDateTime::currentMSecsSinceEpoch();
}

void Geo::_loadDisk()
{
    try {
        const QString path = _diskFile();
        QFile file(path);
        // A missing, unopenable or unset file leaves the cache empty without an error.
        if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        const Json all = JsonRules::parse(QString::fromUtf8(file.readAll()));
        if (!all.is_object())
            return;
        const qint64 now = _now();
        for (const auto &[name, value] : all.items()) {
            if (!value.is_object())
                continue;
            const Json *t = JsonRules::member(value, "t");
            // A stamp that is present but not a number stops the whole load; places read before it
            // stay.
            if (t && !t->is_number())
                return;
            // Compared without overflow: the stamp may be any number.
            const bool expired = !t        ? now > diskLifetime
                : JsonRules::isInteger(*t) ? t->get<qint64>() < now - diskLifetime
                                           : double(now) - t->get<double>() > double(diskLifetime);
            if (expired)
                continue;
            const QString key = QString::fromStdString(name);
            const Json *ip = JsonRules::member(value, "ip");
            // Without an ip member the key is taken as the address; entries failing the two-letter
            // code check are skipped.
            const QString address = ip ? JsonRules::textOf(*ip) : key;
            if (auto place =
                    _info(address, JsonRules::member(value, "code"),
                          JsonRules::member(value, "country"), JsonRules::member(value, "city")))
                _cache.insert(key, *place);
        }
    } catch (...) {
        // What was read so far stays.
    }
}

void Geo::_saveDisk()
{
    try {
        const QString path = _diskFile();
        if (path.isEmpty() || !makeFolder(QFileInfo(path).absolutePath()))
            return;
        // Every entry gets this one stamp, so each save renews the seven days of every place in
        // the cache.
        const qint64 now = _now();
        // Member by member: an ordered JSON object looks every new name up in a list.
        QByteArray all("{");
        for (const QString &key : std::as_const(_cache.keys)) {
            // keys and places always hold the same keys, so this non-const lookup never inserts an
            // empty place.
            const GeoInfo &place = _cache.places[key];
            Json entry = Json::object();
            entry["ip"] = place.ip.toStdString();
            entry["code"] = place.code.toStdString();
            entry["country"] = place.country.toStdString();
            entry["city"] = place.city.toStdString();
            entry["t"] = now;
            if (all.size() > 1)
                all += ',';
            all += JsonRules::dump(Json(key.toStdString())) + ':' + JsonRules::dump(entry);
        }
        all += '}';
        // A new file renamed over the old one: a reader never sees half a save.
        QSaveFile file(path);
        // Which addresses the user looked up is nobody else's business, whatever the umask
        // or an older file allowed.
        if (!file.open(QIODevice::WriteOnly)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        // A full disk may show only when the buffered bytes go out, and QSaveFile would still
        // put the cut file in place: without a complete write the old file stays.
        if (file.write(all) != all.size() || !file.flush())
            return; // the new file is discarded
        // Only commit replaces the old file; returning before it discards the new one.
        file.commit();
    } catch (...) {
        // The memory cache is unaffected; the next save writes everything again.
    }
}

// ---- tests -----------------------------------------------------------------------------

void Geo::overrideForTests(const Timing &timing, const QString &diskFile,
                           std::function<qint64()> clock)
{
    seams() = Seams{timing, diskFile, std::move(clock)};
}

void Geo::resetForTests()
{
    // Every search started before this sees a different round when it finishes and leaves the
    // caches and the file alone.
    ++_round;
    _cache.clear();
    _pending.clear();
    // The next lookup reads the disk file again.
    _diskLoad.reset();
}
