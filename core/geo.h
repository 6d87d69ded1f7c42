#pragma once

#include "geo_info.h"
#include "shared_result.h"
#include "json_rules.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// Where a host or an address is: asks five outside geolocation services and keeps every
// place found in memory and, for seven days, in a small file. Process-wide and static only;
// everything runs on the UI event loop.
class Geo
{
public:
    Geo() = delete;

    // The place of a host name or address, optionally followed by ":" and a port; none for
    // "", "-" and "...", and whenever nothing was found. Never fails; equal keys asked while
    // a search runs share that search.
    static QCoro::Task<std::optional<GeoInfo>> lookup(QString query);

    // Every wait and limit. Tests may shorten them; the product uses the defaults.
    struct Timing
    {
        std::chrono::milliseconds resolveLimit{6'000};
        std::chrono::milliseconds requestLimit{5'000};
        // Before each of the three attempts.
        std::array<std::chrono::milliseconds, 3> waits{std::chrono::milliseconds(0),
                                                       std::chrono::milliseconds(1'500),
                                                       std::chrono::milliseconds(4'000)};
    };

    // Test-only seams: shorter waits, another disk file and a wall clock in milliseconds
    // since 1970 (none: the system's).
    static void overrideForTests(const Timing &timing, const QString &diskFile,
                                 std::function<qint64()> clock = {});
    // Empties both caches and the pending searches and forgets the disk load; a search still
    // running completes for its callers but no longer touches the caches or the file.
    static void resetForTests();

private:
    friend class TestGeo;
    friend struct WhiteBox; // fuzz harnesses and benchmarks

    // Insertion-ordered, as the disk file keeps that order.
    struct Cache
    {
        QList<QString> keys;
        QHash<QString, GeoInfo> places;

        const GeoInfo *find(const QString &key) const;
        void insert(const QString &key, const GeoInfo &place);
        void clear();
    };
    using Place = std::optional<GeoInfo>;
    using Pending = SharedResult<Place>;
    struct FirstOf;
    using Search = QCoro::Task<Place>;

    static Cache _cache;
    static std::map<QString, std::shared_ptr<Pending>> _pending;
    static std::shared_ptr<Completion> _diskLoad;
    static int _round; // bumped by resetForTests

    // The key of a query: trimmed, without a port; none for the texts that mean "no host".
    static std::optional<QString> _key(const QString &query);
    static Search _find(QString key);
    static QCoro::Task<> _track(QString key, std::shared_ptr<Pending> pending);
    static Search _attempt(QString address);
    static Search _firstOf(std::vector<Search> results);
    static QCoro::Task<> _deliver(Search result, std::shared_ptr<FirstOf> first);
    // Service 1 to 5 for the address.
    static Search _service(int number, QString address);
    static QCoro::Task<std::optional<Json>> _json(QString url);
    static QNetworkAccessManager *_network();
    // Each value may be null (none).
    static std::optional<GeoInfo> _info(const QString &address, const Json *code, const Json *name,
                                        const Json *city);
    static QString _countryName(const QString &code);
    static QString _diskFile();
    static void _loadDisk();
    static void _saveDisk();
    static qint64 _now();
};
