/*
 * Tests the geographic look-up of a server address against a local HTTP server that plays five
 * services, with timing, cache file path and clock injected through Geo::overrideForTests. Before
 * each test, init makes a fresh temporary folder, resets Geo, applies quick timing and clears the
 * server's replies, delays and request log, so no state carries from one test to the next. The
 * checks read Geo's cache, pending searches and disk-load flag directly, and the server's request
 * log shows which services were asked and in what order. Together they pin down how a query
 * becomes a key, how services are raced and fall back, how answers are read, and how the cache is
 * saved and loaded.
 */
#include "core/endpoints.h"
#include "core/geo.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/fastest_of.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <numeric>
#include <thread>
#include <unistd.h>

// Registers StandInReply as a metatype so it can be a QTest data column, as serviceAnswers_data
// uses it, and be read back with QFETCH.
Q_DECLARE_METATYPE(StandInReply)

namespace {

using namespace std::chrono_literals;

// The value in milliseconds that the injected clock returns; cache entries written with a "t"
// equal to it count as fresh, and loadRules measures ages against it.
constexpr qint64 startNow = 1'800'000'000'000; // the tests' wall clock
// Set only in the environment of the child that diskFullOrReadOnly starts in its own mount
// namespace; its presence tells that run to do the mounting itself instead of starting another
// child.
constexpr auto namespaceVariable = "MIRASK_TEST_IN_MOUNT_NAMESPACE";
// Seven days in milliseconds (7 × 24 × 3600 × 1000); loadRules checks that an entry exactly this
// old still loads and one a millisecond older does not.
constexpr qint64 week = 604'800'000;

// The default content type carries a UTF-8 charset; passing std::nullopt sends no type at all,
// which serviceAnswers uses to check how bodies are decoded.
StandInReply
jsonReply(const QByteArray &body, int status = 200,
          std::optional<QByteArray> type = QByteArray("application/json; charset=UTF-8"))
{
    return StandInReply{status, std::move(type), body, {}};
}

// A 404 with a JSON error body; silence() and serviceOrder give it to every service that should
// yield no place.
const StandInReply nothing = jsonReply(R"({"error":"not found"})", 404);

QString show(const std::optional<GeoInfo> &place)
{
    if (!place)
        return QStringLiteral("none");
    return place->ip + QLatin1Char('|') + place->code + QLatin1Char('|') + place->country
        + QLatin1Char('|') + place->city;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or absent file gives "<missing>", so a comparison with expected content fails
    // visibly rather than matching empty text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &content)
{
    // Makes the parent folders first, so a test can seed the cache file before Geo has made its
    // folder; a short write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// `depth` arrays around the number 1.
QByteArray nestedArrays(int depth)
{
    // For example depth 2 gives "[[1]]"; the tests put this in the city field to find how deep a
    // nested value may be before a body or cache file is refused.
    return QByteArray("[").repeated(depth) + "1" + QByteArray("]").repeated(depth);
}

// The address a look-up of "localhost" goes on with: the resolver's first answer, ::1 on
// some machines and 127.0.0.1 on others.
QString localhostAddress()
{
    const QList<QHostAddress> addresses =
        QHostInfo::fromName(QStringLiteral("localhost")).addresses();
    // A failed resolve gives "<unresolved>", which no look-up can produce, so the rows built on it
    // fail instead of passing by chance.
    return addresses.isEmpty() ? QStringLiteral("<unresolved>") : addresses.first().toString();
}

// Lists the top-level member names in the order the parsed Json keeps them; keyedLookup and
// cachedAddress compare the list with an expected order, so the saved file's member order is part
// of what they check.
QStringList memberNames(const QByteArray &json)
{
    QStringList names;
    // With exceptions turned off, text that is not JSON parses to a value that is not an object,
    // so a damaged file gives an empty list instead of throwing.
    const Json all = Json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (all.is_object()) {
        for (const auto &[name, value] : all.items())
            names << QString::fromStdString(name);
    }
    return names;
}

} // namespace

// The server lives for the whole run while the folder is remade per test; m_now is the clock
// handed to Geo, so a test moves time by assigning to it.
class TestGeo : public QObject
{
    Q_OBJECT

    StandInServer m_server;
    // Made in init and dropped in cleanup, so each test has an empty folder and a cache file path
    // of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Read through the lambda given in useTiming on each of Geo's clock reads, so saveFormat's
    // later assignment shows up in the next save's times without calling useTiming again.
    qint64 m_now = startNow;

    // The cache file lies in a "cache" subfolder, which saveFormat checks the permissions of and
    // saveFailureIsSilent blocks by putting a plain file in its place.
    QString diskFile() const { return m_dir->filePath(QStringLiteral("cache/geo.json")); }

    void useTiming(Geo::Timing timing)
    {
        // Called from init once the new folder exists, and again by tests that need other timing;
        // the lambda reads m_now at each call rather than a copy.
        Geo::overrideForTests(timing, diskFile(), [this] { return m_now; });
    }

    // A two-second limit per request and three attempts with waits of 0, 20 and 40 ms, so a
    // look-up that finds nothing ends quickly.
    static Geo::Timing quick()
    {
        Geo::Timing timing;
        timing.requestLimit = 2s;
        timing.waits = {0ms, 20ms, 40ms};
        return timing;
    }

    // The service (1 to 5) of every request received, in order.
    QList<int> asked() const
    {
        QList<int> out;
        for (const StandInRequest &request : m_server.requests()) {
            for (int service = 1; service <= 5; ++service) {
                // Matching the service path followed by a slash keeps one service's prefix from
                // matching another path that begins the same way; requests that match no service
                // are left out.
                if (request.path.startsWith(StandInServer::geo(service) + QLatin1Char('/')))
                    out << service;
            }
        }
        return out;
    }

    // Every service but `except` answers with nothing.
    void silence(int except = 0)
    {
        // Used before setting the one reply under test, so any place found can come only from
        // `except`; with no argument all five give nothing.
        for (int service = 1; service <= 5; ++service) {
            if (service != except)
                m_server.setReply(StandInServer::geo(service), nothing);
        }
    }

    static QStringList cacheEntries()
    {
        QStringList out;
        // Walks the key list rather than the places, so loadRules sees both which entries loaded
        // and in what order, each as "key=ip|code|country|city".
        for (const QString &key : std::as_const(Geo::_cache.keys))
            out << key + QLatin1Char('=') + show(Geo::_cache.places.value(key));
        return out;
    }

    static std::optional<GeoInfo> lookup(const QString &query)
    {
        // awaitTask drives Geo::lookup to its end on the event loop, so each test gets the result
        // as a plain value.
        return awaitTask(Geo::lookup(query));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // Every service address points at the one local server, whose path per service is
        // StandInServer::geo(n).
        Endpoints::overrideForTests(Endpoints::standIn(m_server.baseUrl()));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_now = startNow;
        // Geo is reset before useTiming, so the new timing and path apply to a clean state without
        // a loaded cache or pending search.
        Geo::resetForTests();
        useTiming(quick());
        m_server.clearReplies();
        // Delays go back to zero for each service, since firstPlaceWins and requestTimeLimit set
        // them.
        for (int service = 1; service <= 5; ++service)
            m_server.setDelay(StandInServer::geo(service), 0ms);
        // Cleared last, so the log holds only the requests the test itself causes.
        m_server.clearRequests();
    }

    void cleanup()
    {
        // Requests still in flight belong to this test.
        QTest::qWait(30);
        // The reset comes after the 30 ms wait, and the folder is dropped only after the reset.
        Geo::resetForTests();
        m_dir.reset();
    }

    // The key is the query trimmed, with a trailing ":port" cut off only when the text has exactly
    // one colon not at the start: "host:" becomes "host", while IPv6 addresses, the bracketed form
    // and ":443" stay whole. Blank text, "-" and "..." after trimming give no key, yet "--" is
    // kept.
    void keyRules_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("empty") << "" << none;
        QTest::newRow("white space") << " \t\n" << none;
        QTest::newRow("no server") << "-" << none;
        QTest::newRow("not fetched") << " ... " << none;
        QTest::newRow("name") << "vpn.example.org"
                              << "vpn.example.org";
        QTest::newRow("trimmed") << "  vpn.example.org\t"
                                 << "vpn.example.org";
        QTest::newRow("name and port") << "vpn.example.org:443"
                                       << "vpn.example.org";
        QTest::newRow("address and port") << " 203.0.113.5:1194 "
                                          << "203.0.113.5";
        QTest::newRow("ends in colon") << "host:"
                                       << "host";
        QTest::newRow("IPv6") << "2001:db8::1"
                              << "2001:db8::1";
        QTest::newRow("bracketed IPv6 and port") << "[2001:db8::1]:443"
                                                 << "[2001:db8::1]:443";
        QTest::newRow("leading colon") << ":443"
                                       << ":443";
        QTest::newRow("two dashes") << "--"
                                    << "--";
    }

    void keyRules()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        QCOMPARE(Geo::_key(query).value_or(QStringLiteral("<none>")), key);
    }

    void noHostAsksNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << "";
        QTest::newRow("white space") << "   ";
        QTest::newRow("no server") << "-";
        QTest::newRow("not fetched") << "...";
    }

    void noHostAsksNothing()
    {
        QFETCH(QString, query);
        // The seeded entry is keyed "-", one of the queries, so a look-up that went to the cache
        // at all would find it and the test would fail.
        QVERIFY(writeAll(diskFile(),
                         R"({"-":{"ip":"203.0.113.1","code":"DE","country":"Germany",)"
                         R"("city":"","t":1800000000000}})"));
        QCOMPARE(show(lookup(query)), QStringLiteral("none"));
        QVERIFY(!Geo::_diskLoad); // the disk cache was not even read
        QVERIFY(Geo::_cache.keys.isEmpty());
        QVERIFY(m_server.requests().isEmpty());
    }

    // For a name the request carries the address it resolves to, and both the name and that
    // address become keys, name first.
    void keyedLookup_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("path"); // of the request to service 1
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("address and port")
            << "203.0.113.5:8443"
            << "/geo1/v1/ip/geo/203.0.113.5.json" << QStringList{"203.0.113.5"};
        QTest::newRow("IPv6 address")
            << "2001:db8::1"
            << "/geo1/v1/ip/geo/2001:db8::1.json" << QStringList{"2001:db8::1"};
        const QString local = localhostAddress();
        QTest::newRow("name and port")
            << "localhost:1194"
            << "/geo1/v1/ip/geo/" + local + ".json" << QStringList{"localhost", local};
    }

    void keyedLookup()
    {
        QFETCH(QString, query);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        silence(1);
        m_server.setReply(StandInServer::geo(1),
                          jsonReply(R"({"country_code":"fr","country":"France","city":"Paris"})"));
        const QString address = path.section(QLatin1Char('/'), 5).chopped(5);
        QCOMPARE(show(lookup(query)), address + QStringLiteral("|FR|France|Paris"));
        QStringList paths;
        for (const StandInRequest &request : m_server.requests())
            paths << request.path;
        // Checked with contains, since the log also holds the requests that services 2 and 3 get
        // in the same round, in an order that varies.
        QVERIFY2(paths.contains(path), qPrintable(paths.join(QLatin1Char(' '))));
        QCOMPARE(Geo::_cache.keys, keys);
        // The saved file holds the same keys as the memory cache, in the same order.
        QCOMPARE(memberNames(readAll(diskFile())), keys);
    }

    // With services 1 to 4 giving nothing, one attempt asks all five: 1 to 3 together in any
    // order, then 4, then 5, and service 5's answer ends the search with no second attempt. Each
    // service has its own path shape, and only the first three paths are sorted before comparing.
    void servicePaths()
    {
        m_server.setReply(StandInServer::geo(1), nothing);
        m_server.setReply(StandInServer::geo(2), nothing);
        m_server.setReply(StandInServer::geo(3), nothing);
        m_server.setReply(StandInServer::geo(4), nothing);
        QCOMPARE(show(lookup(QStringLiteral("192.0.2.1"))),
                 QStringLiteral("192.0.2.1|SG|Singapore|")); // service 5 gives no city
        QStringList paths;
        for (const StandInRequest &request : m_server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            paths << request.path;
        }
        QCOMPARE(paths.size(), 5);
        QStringList together = paths.mid(0, 3);
        together.sort();
        QCOMPARE(together,
                 (QStringList{"/geo1/v1/ip/geo/192.0.2.1.json", "/geo2/192.0.2.1",
                              "/geo3/192.0.2.1/json"}));
        QCOMPARE(paths.mid(3), (QStringList{"/geo4/192.0.2.1/json/", "/geo5/192.0.2.1"}));
    }

    void sharedSearch()
    {
        std::optional<GeoInfo> first;
        std::optional<GeoInfo> second;
        size_t searches = 0;
        auto both = [&]() -> QCoro::Task<> {
            auto a = Geo::lookup(QStringLiteral(" 203.0.113.7 "));
            auto b = Geo::lookup(QStringLiteral("203.0.113.7:443"));
            // Counted right after the two calls, before any await lets the search go on; one entry
            // shows the second call joined the first.
            searches = Geo::_pending.size();
            first = co_await a;
            second = co_await b;
        };
        awaitTask(both());
        QCOMPARE(searches, size_t(1));
        QCOMPARE(show(first), QStringLiteral("203.0.113.7|DE|Germany|Frankfurt"));
        QCOMPARE(show(second), show(first));
        QVERIFY(Geo::_pending.empty());
        // The look-up may finish before all three requests of its round reach the server; the wait
        // lets them land, and the extra 100 ms shows no fourth follows.
        QTRY_COMPARE(asked().size(), 3);
        QTest::qWait(100);
        QList<int> services = asked();
        std::sort(services.begin(), services.end());
        QCOMPARE(services, (QList<int>{1, 2, 3}));
    }

    void cachedAddress_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QString local = localhostAddress();
        // A name and the address it resolves to share one place, whichever is looked up first.
        QTest::newRow("address, then a name for it") << local << "localhost";
        QTest::newRow("name, then its address") << "localhost" << local;
    }

    void cachedAddress()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        m_server.setReply(StandInServer::geo(1),
                          jsonReply(R"({"country_code":"IT","country":"Italy","city":"Rome"})"));
        const QString rome = localhostAddress() + QStringLiteral("|IT|Italy|Rome");
        QCOMPARE(show(lookup(first)), rome);
        // The file is removed so that its absence after the second look-up shows a cache hit does
        // not save.
        QVERIFY(QFile::remove(diskFile()));
        // Late requests from the first round are waited for before the log is cleared, so they
        // cannot be taken for requests of the second look-up.
        QTRY_COMPARE(asked().size(), 3);
        QTest::qWait(50);
        m_server.clearRequests();

        QCOMPARE(show(lookup(second)), rome);
        QVERIFY(m_server.requests().isEmpty());
        QVERIFY(!QFile::exists(diskFile())); // no save

        // The next search saves everything, the new name included.
        m_server.clearReplies();
        // With replies cleared the server answers with its defaults; this look-up's save writes
        // all three keys, in the order they were added, the name kept from the cache hit included.
        QCOMPARE(show(lookup(QStringLiteral("198.51.100.4"))),
                 QStringLiteral("198.51.100.4|NL|Netherlands|Amsterdam"));
        QCOMPARE(memberNames(readAll(diskFile())),
                 (QStringList{first, second, QStringLiteral("198.51.100.4")}));
    }

    // One service answers per row; the rows show which fields each service reads, which refusal
    // flag it honours, how codes become names, and how the status, shape, nesting depth and
    // content type of a body decide whether it is read.
    void serviceAnswers_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<StandInReply>("reply");
        QTest::addColumn<QString>("place"); // for 192.0.2.50
        const QString none = QStringLiteral("none");
        const QString de = QStringLiteral("192.0.2.50|DE|Germany|Berlin");
        const QByteArray plain = R"({"country_code":"DE","country":"Germany","city":"Berlin")";
        // Adds members before the closing brace of the Berlin body, e.g.
        // with(R"(,"success":true)") ends it with ,"success":true}.
        auto with = [&](const char *more) { return jsonReply(plain + more + "}"); };

        QTest::newRow("1 answers") << 1 << with("") << de;
        // Service 1 ignores success and error flags; codes are trimmed and upper-cased while the
        // city keeps its spaces.
        QTest::newRow("1 never refuses") << 1 << with(R"(,"success":false,"error":true)") << de;
        QTest::newRow("1 code trimmed, city kept")
            << 1
            << jsonReply(R"({"country_code":" de ","country":" Germany ","city":" Bad Homburg "})")
            << "192.0.2.50|DE|Germany| Bad Homburg ";
        // Service 2 refuses only on a JSON false: the text "false", 0 and null do not count.
        QTest::newRow("2 success false") << 2 << with(R"(,"success":false)") << none;
        QTest::newRow("2 success true") << 2 << with(R"(,"success":true)") << de;
        QTest::newRow("2 success text") << 2 << with(R"(,"success":"false")") << de;
        QTest::newRow("2 success number") << 2 << with(R"(,"success":0)") << de;
        QTest::newRow("2 success null") << 2 << with(R"(,"success":null)") << de;
        // Service 3 refuses on a JSON true bogon only, and reads "country" as a two-letter code
        // that is upper-cased and named from the table; a code outside it, such as BR, is used as
        // its own name.
        QTest::newRow("3 bogon true") << 3 << jsonReply(R"({"country":"DE","bogon":true})") << none;
        QTest::newRow("3 bogon text")
            << 3 << jsonReply(R"({"country":"DE","city":"Berlin","bogon":"true"})") << de;
        QTest::newRow("3 code gb") << 3 << jsonReply(R"({"country":"gb","city":"London"})")
                                   << "192.0.2.50|GB|United Kingdom|London";
        QTest::newRow("3 code outside the table")
            << 3 << jsonReply(R"({"country":"BR","city":"Rio"})") << "192.0.2.50|BR|BR|Rio";
        QTest::newRow("3 three letters") << 3 << jsonReply(R"({"country":"GBR"})") << none;
        // Service 4 refuses on error true but not on the number 1; a blank country_name falls back
        // to the code even though PT is in the name table.
        QTest::newRow("4 error true")
            << 4 << jsonReply(R"({"country_code":"DE","country_name":"Germany","error":true})")
            << none;
        QTest::newRow("4 error number")
            << 4
            << jsonReply(
                   R"({"country_code":"DE","country_name":"Germany","city":"Berlin","error":1})")
            << de;
        QTest::newRow("4 empty name gives the code")
            << 4 << jsonReply(R"({"country_code":"PT","country_name":" ","city":""})")
            << "192.0.2.50|PT|PT|";
        // Service 5 gives no city and ignores error and success, taking the name from the table.
        QTest::newRow("5 code only") << 5 << jsonReply(R"({"country":"gb","city":"London"})")
                                     << "192.0.2.50|GB|United Kingdom|";
        QTest::newRow("5 never refuses")
            << 5 << jsonReply(R"({"country":"DE","error":true,"success":false})")
            << "192.0.2.50|DE|Germany|";
        // Only status 200 is read: 201 and 500 give nothing, as do an array body and text that is
        // not JSON.
        QTest::newRow("status 201") << 1 << jsonReply(plain + "}", 201) << none;
        QTest::newRow("status 500") << 1 << jsonReply(plain + "}", 500) << none;
        QTest::newRow("array") << 1 << jsonReply("[" + plain + "}]") << none;
        QTest::newRow("not JSON") << 1 << jsonReply("country_code=DE") << none;
        // chopped(8) removes "Berlin" with its two quotes, so the nested arrays become the city's
        // value; 100 deep is kept as the city's JSON text, 100,000 deep refuses the whole body.
        QTest::newRow("city nested 100,000 deep")
            << 1 << jsonReply(plain.chopped(8) + nestedArrays(100'000) + "}") << none;
        QTest::newRow("city nested 100 deep")
            << 1 << jsonReply(plain.chopped(8) + nestedArrays(100) + "}")
            << "192.0.2.50|DE|Germany|" + QString::fromLatin1(nestedArrays(100));
        // Without a charset, application/json is read as UTF-8 and bytes that are not UTF-8 give
        // nothing; text/plain or no type is read as Latin-1, so the same bytes give München. The
        // name is the code here because these bodies have no country field.
        QTest::newRow("JSON without charset is UTF-8")
            << 1
            << jsonReply("{\"country_code\":\"DE\",\"city\":\"M\xc3\xbcnchen\"}", 200,
                         QByteArray("application/json"))
            << "192.0.2.50|DE|DE|M\u00fcnchen";
        QTest::newRow("JSON without charset, bytes not UTF-8")
            << 1
            << jsonReply("{\"country_code\":\"DE\",\"city\":\"M\xfcnchen\"}", 200,
                         QByteArray("application/json"))
            << none;
        QTest::newRow("other type without charset is Latin-1")
            << 1
            << jsonReply("{\"country_code\":\"DE\",\"city\":\"M\xfcnchen\"}", 200,
                         QByteArray("text/plain"))
            << "192.0.2.50|DE|DE|M\u00fcnchen";
        QTest::newRow("no type is Latin-1")
            << 1
            << jsonReply("{\"country_code\":\"DE\",\"city\":\"M\xfcnchen\"}", 200, std::nullopt)
            << "192.0.2.50|DE|DE|M\u00fcnchen";
    }

    void serviceAnswers()
    {
        QFETCH(int, service);
        QFETCH(StandInReply, reply);
        QFETCH(QString, place);
        silence(service);
        m_server.setReply(StandInServer::geo(service), reply);
        // A place that is never found is asked five times in each of three attempts, 15 requests,
        // and is kept neither in memory nor on disk.
        QCOMPARE(show(lookup(QStringLiteral("192.0.2.50"))), place);
        // Nothing found is asked again in each of the three attempts and never kept.
        if (place == QLatin1String("none")) {
            QCOMPARE(asked().size(), 15);
            QVERIFY(Geo::_cache.keys.isEmpty());
            QVERIFY(!QFile::exists(diskFile()));
        }
    }

    // Services 1 to 3 are asked together and any of their places is enough, so 4 and 5 are not
    // asked; 4 is asked alone next, and in the third row its IT wins over service 5's ES, which is
    // never asked.
    void serviceOrder_data()
    {
        QTest::addColumn<QList<int>>("answering");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("asked"); // how often each of the five was asked
        QTest::newRow("only 1") << QList<int>{1} << "FR" << QList<int>{1, 1, 1, 0, 0};
        QTest::newRow("only 3") << QList<int>{3} << "DE" << QList<int>{1, 1, 1, 0, 0};
        QTest::newRow("4 when 1 to 3 give nothing")
            << QList<int>{4, 5} << "IT" << QList<int>{1, 1, 1, 1, 0};
        QTest::newRow("5 last") << QList<int>{5} << "ES" << QList<int>{1, 1, 1, 1, 1};
    }

    void serviceOrder()
    {
        QFETCH(QList<int>, answering);
        QFETCH(QString, code);
        QFETCH(QList<int>, asked);
        // One body per service, all with a different code, so the code returned tells which
        // service answered.
        const QByteArray answers[] = {R"({"country_code":"FR"})", R"({"country_code":"GB"})",
                                      R"({"country":"DE"})", R"({"country_code":"IT"})",
                                      R"({"country":"ES"})"};
        for (int service = 1; service <= 5; ++service) {
            m_server.setReply(StandInServer::geo(service),
                              answering.contains(service) ? jsonReply(answers[service - 1])
                                                          : nothing);
        }
        const auto place = lookup(QStringLiteral("192.0.2.60"));
        QVERIFY(place);
        QCOMPARE(place->code, code);
        // The sum of the expected counts, e.g. {1, 1, 1, 1, 0} gives 4; once that many have
        // arrived, the 50 ms wait shows no more follow.
        QTRY_COMPARE(this->asked().size(), int(std::accumulate(asked.begin(), asked.end(), 0)));
        QTest::qWait(50);
        const QList<int> received = this->asked();
        for (int service = 1; service <= 5; ++service)
            QCOMPARE(received.count(service), asked[service - 1]);
    }

    // Service 1 answers FR after 300 ms; a quicker place from service 2 wins, but an answer with
    // success false is refused even with its code, so the round waits for FR.
    void firstPlaceWins_data()
    {
        QTest::addColumn<QByteArray>("second"); // service 2's answer; service 3 gives nothing
        QTest::addColumn<QString>("code");
        // Service 1 answers FR after 300 ms.
        QTest::newRow("a quicker place wins") << QByteArray(R"({"country_code":"GB"})") << "GB";
        QTest::newRow("quick empty answers wait for the slow place")
            << QByteArray(R"({"success":false,"country_code":"GB"})") << "FR";
    }

    void firstPlaceWins()
    {
        QFETCH(QByteArray, second);
        QFETCH(QString, code);
        silence();
        m_server.setReply(StandInServer::geo(1), jsonReply(R"({"country_code":"FR"})"));
        m_server.setDelay(StandInServer::geo(1), 300ms);
        m_server.setReply(StandInServer::geo(2), jsonReply(second));
        const auto place = lookup(QStringLiteral("192.0.2.70"));
        QVERIFY(place);
        QCOMPARE(place->code, code);
        // After the slow answer has arrived, the repeat look-up still gets the first place from
        // the cache and causes no request.
        QTest::qWait(500); // the slow answer has arrived by now

        QCOMPARE(show(lookup(QStringLiteral("192.0.2.70"))), show(place));
        QList<int> services = asked();
        std::sort(services.begin(), services.end());
        QCOMPARE(services, (QList<int>{1, 2, 3})); // 4 and 5 never asked, nothing asked again
        QCOMPARE(Geo::_cache.keys, QStringList{"192.0.2.70"});
        // The saved file holds the winning code, not a later answer.
        QVERIFY(readAll(diskFile()).contains("\"code\":\"" + code.toLatin1() + "\""));
    }

    // Waits of 0, 150 and 300 ms add up to 450 ms, the least a look-up that fails three times can
    // take. In each attempt's five requests, 1 to 3 come first in any order, then 4 and 5: the
    // second attempt is received[5..7], sorted, then received[8..9].
    void threeAttemptsThenNone()
    {
        Geo::Timing timing = quick();
        timing.waits = {0ms, 150ms, 300ms};
        useTiming(timing);
        silence();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(show(lookup(QStringLiteral("192.0.2.80"))), QStringLiteral("none"));
        QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
        QList<int> received = asked();
        QCOMPARE(received.size(), 15);
        for (int attempt = 0; attempt < 3; ++attempt) {
            QList<int> together = received.mid(attempt * 5, 3);
            std::sort(together.begin(), together.end());
            QCOMPARE(together, (QList<int>{1, 2, 3}));
            QCOMPARE(received.mid(attempt * 5 + 3, 2), (QList<int>{4, 5}));
        }
        QVERIFY(Geo::_cache.keys.isEmpty());
        QVERIFY(!QFile::exists(diskFile()));

        // Not remembered: the next look-up searches again.
        m_server.clearReplies();
        // With replies cleared the server's defaults give a place, and the new requests show the
        // earlier failure was not remembered.
        QCOMPARE(show(lookup(QStringLiteral("192.0.2.80"))),
                 QStringLiteral("192.0.2.80|SG|Singapore|Singapore"));
        QVERIFY(asked().size() > 15);
    }

    // Every service is held 1.5 s, past the 250 ms limit; each attempt runs out one limit for the
    // round of 1 to 3, one for 4 and one for 5, so 750 ms. The lower bound is 3 × 750 × 95 / 100 +
    // 40 = 2177 ms with the waits, and the 4 s upper bound shows the delayed answers were not
    // awaited.
    void requestTimeLimit()
    {
        Geo::Timing timing = quick();
        timing.requestLimit = 250ms;
        timing.waits = {0ms, 20ms, 20ms};
        useTiming(timing);
        for (int service = 1; service <= 5; ++service)
            m_server.setDelay(StandInServer::geo(service), 1500ms);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(show(lookup(QStringLiteral("203.0.113.90"))), QStringLiteral("none"));
        const qint64 elapsed = clock.elapsed();
        // Three attempts of three limits each, plus the waits; no answer was awaited. Qt's
        // coarse timers may end a limit up to 5 % early.
        QVERIFY2(elapsed >= 3 * 750 * 95 / 100 + 40 && elapsed < 4'000,
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(asked().size(), 15);
        QVERIFY(Geo::_cache.keys.isEmpty());
    }

    // The name table is checked row by row; a code is upper-cased before the look-up ("gb"), an
    // unknown or three-letter code comes back upper-cased as its own name, and an empty code gives
    // an empty name.
    void countryName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        const char *const rows[][2] = {
            {"FR", "France"},        {"GB", "United Kingdom"}, {"CA", "Canada"},
            {"US", "United States"}, {"DE", "Germany"},        {"NL", "Netherlands"},
            {"PL", "Poland"},        {"ES", "Spain"},          {"IT", "Italy"},
            {"SG", "Singapore"},     {"AU", "Australia"},      {"IN", "India"},
            {"JP", "Japan"},         {"LB", "Lebanon"},        {"AE", "United Arab Emirates"},
            {"TR", "Turkey"},        {"SE", "Sweden"},         {"CH", "Switzerland"},
            {"BE", "Belgium"},       {"FI", "Finland"},        {"IE", "Ireland"},
            {"PT", "Portugal"},      {"AT", "Austria"},
        };
        for (const auto &row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
        QTest::newRow("lower case") << "gb"
                                    << "United Kingdom";
        QTest::newRow("unknown") << "br"
                                 << "BR";
        QTest::newRow("three letters") << "deu"
                                       << "DEU";
        QTest::newRow("empty") << ""
                               << "";
    }

    void countryName()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(Geo::_countryName(code), name);
    }

    // `_info` gets the raw JSON values of code, name and city, or nullptr for an absent one. The
    // code is trimmed, upper-cased and must be two characters, with a number taken in its decimal
    // text; a blank name falls back to the code; the city is kept as is, with other values as
    // their JSON text.
    void info_data()
    {
        // JSON texts of the values; "" for none.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("city");
        QTest::addColumn<QString>("place");
        QTest::newRow("plain") << QByteArray(R"("DE")") << QByteArray(R"("Germany")")
                               << QByteArray(R"("Berlin")") << "a|DE|Germany|Berlin";
        QTest::newRow("code trimmed and upper-cased, city kept")
            << QByteArray(R"(" de ")") << QByteArray(R"(" Germany ")")
            << QByteArray(R"(" Berlin ")") << "a|DE|Germany| Berlin ";
        QTest::newRow("three letters")
            << QByteArray(R"("DEU")") << QByteArray(R"("Germany")") << QByteArray() << "none";
        QTest::newRow("one letter")
            << QByteArray(R"("D")") << QByteArray() << QByteArray() << "none";
        QTest::newRow("no code") << QByteArray() << QByteArray(R"("Germany")") << QByteArray()
                                 << "none";
        QTest::newRow("null code") << QByteArray("null") << QByteArray() << QByteArray() << "none";
        QTest::newRow("number code in decimal")
            << QByteArray("12") << QByteArray() << QByteArray() << "a|12|12|";
        QTest::newRow("empty name gives the code")
            << QByteArray(R"("nl")") << QByteArray(R"("  ")") << QByteArray() << "a|NL|NL|";
        QTest::newRow("values in text form")
            << QByteArray(R"("SE")") << QByteArray("5") << QByteArray("true") << "a|SE|5|true";
    }

    void info()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, city);
        QFETCH(QString, place);
        // Empty text gives a null Json, which `pointer` turns into nullptr; a JSON null parses to
        // the same, so "null code" and "no code" look alike to `_info`.
        auto value = [](const QByteArray &text) {
            return text.isEmpty() ? Json() : Json::parse(text.constBegin(), text.constEnd());
        };
        const Json c = value(code);
        const Json n = value(name);
        const Json t = value(city);
        auto pointer = [](const Json &v) { return v.is_null() ? nullptr : &v; };
        QCOMPARE(show(Geo::_info(QStringLiteral("a"), pointer(c), pointer(n), pointer(t))), place);
    }

    void saveFormat()
    {
        m_server.queueReplies(StandInServer::geo(1),
                              {jsonReply("{\"country_code\":\"CH\",\"country\":\"Switzerland\","
                                         "\"city\":\"Z\xc3\xbcrich\"}")});
        QVERIFY(lookup(QStringLiteral("localhost")));
        const QString folder = QFileInfo(diskFile()).absolutePath();
        // Only the owner may enter.
        const QFileDevice::Permissions permissions = QFile::permissions(folder);
        // The folder must give the owner read, write and enter rights; 0x0077 covers Qt's group
        // and other permission bits, none of which may be set.
        QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner));
        QCOMPARE(int(permissions & 0x0077), 0);
        // Nor read the file: not after the first save, nor after a save over a file others
        // could read.
        QCOMPARE(int(QFile::permissions(diskFile()) & 0x0077), 0);
        // The file is loosened before the next save, so the following check shows a save over a
        // file others could read leaves it owner-only again.
        QVERIFY(QFile::setPermissions(diskFile(),
                                      QFile::permissions(diskFile()) | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));

        // Every save writes every entry again with its own time.
        m_now = startNow + 5;
        QVERIFY(lookup(QStringLiteral("203.0.113.5:443")));
        QCOMPARE(int(QFile::permissions(diskFile()) & 0x0077), 0);
        const QByteArray local = localhostAddress().toLatin1();
        // Compact JSON in insertion order, and each entry's "t" is the clock at this save,
        // startNow + 5, even for entries found before the clock moved.
        QCOMPARE(readAll(diskFile()),
                 "{\"localhost\":{\"ip\":\"" + local
                     + "\",\"code\":\"CH\","
                       "\"country\":\"Switzerland\",\"city\":\"Z\xc3\xbcrich\","
                       "\"t\":1800000000005},"
                       "\""
                     + local + "\":{\"ip\":\"" + local
                     + "\",\"code\":\"CH\","
                       "\"country\":\"Switzerland\",\"city\":\"Z\xc3\xbcrich\","
                       "\"t\":1800000000005},"
                       "\"203.0.113.5\":{\"ip\":\"203.0.113.5\",\"code\":\"DE\","
                       "\"country\":\"Germany\",\"city\":\"Frankfurt\","
                       "\"t\":1800000000005}}");
        // Only geo.json is left, so a save leaves no temporary file beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"geo.json"});
    }

    void saveFailureIsSilent()
    {
        // The folder cannot be made: a plain file stands where it should be.
        QVERIFY(writeAll(m_dir->filePath(QStringLiteral("cache")), "not a folder"));
        // The save fails, yet the look-up still returns its place and keeps it in memory, as the
        // repeat without a request shows.
        QCOMPARE(show(lookup(QStringLiteral("203.0.113.6"))),
                 QStringLiteral("203.0.113.6|DE|Germany|Frankfurt"));
        QCOMPARE(Geo::_cache.keys, QStringList{"203.0.113.6"});
        m_server.clearRequests();
        QVERIFY(lookup(QStringLiteral("203.0.113.6")));
        QVERIFY(m_server.requests().isEmpty());
    }

    void saveIsNeverTorn()
    {
        // Five thousand entries give a file of some size, which the reader thread checks while
        // saves rewrite it.
        for (int i = 0; i < 5'000; ++i) {
            Geo::_cache.insert(QStringLiteral("host-%1.example").arg(i),
                               GeoInfo{QStringLiteral("198.51.100.%1").arg(i % 256),
                                       QStringLiteral("NL"), QStringLiteral("Netherlands"),
                                       QStringLiteral("Amsterdam")});
        }
        Geo::_saveDisk();
        const QByteArray whole = readAll(diskFile());
        QVERIFY(Json::accept(whole.constBegin(), whole.constEnd()));

        std::atomic<bool> stop = false;
        std::atomic<int> reads = 0;
        std::atomic<int> torn = 0;
        const QString path = diskFile();
        std::thread reader([&] {
            while (!stop) {
                QFile file(path);
                // A failed open is not counted, so `reads` counts only contents that were read and
                // checked for being whole JSON.
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray content = file.readAll();
                ++reads;
                if (!Json::accept(content.constBegin(), content.constEnd()))
                    ++torn;
            }
        });
        // The destructor stops and joins the reader on every exit, including a failed check's
        // early return; destroying a std::thread that is still joinable calls std::terminate.
        struct Join // also when a check below fails
        {
            std::thread &thread;
            std::atomic<bool> &stop;
            ~Join()
            {
                stop = true;
                thread.join();
            }
        } join{reader, stop};

        // Saves go on until the reader has looked often enough while they ran.
        for (int save = 0; save < 1'000 && reads < 20; ++save) {
            // Each save gets a new clock value, so every save writes different content.
            ++m_now;
            Geo::_saveDisk();
        }
        QVERIFY(reads >= 20);
        QCOMPARE(torn.load(), 0);
        QCOMPARE(QDir(QFileInfo(path).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"geo.json"});
    }

    // `entry` writes code "de" and city " Berlin ", which load as DE with the spaces kept. An
    // entry exactly seven days old, from the future or with a fractional t loads; an older one or
    // one with no or null t is dropped, and text or a boolean as t stops the load, keeping only
    // the entries before it.
    void loadRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("entries");
        auto entry = [](const char *name, const QByteArray &t, const char *more = "") {
            QByteArray out = QByteArray("\"") + name
                + "\":{\"ip\":\"203.0.113.1\",\"code\":\"de\","
                  "\"country\":\"Germany\",\"city\":\" Berlin \"";
            // A null `t` leaves the member out entirely, unlike the text "null", which writes a
            // JSON null.
            if (!t.isNull())
                out += ",\"t\":" + t;
            return out + more + "}";
        };
        const QByteArray now = QByteArray::number(startNow);
        const QString place = QStringLiteral("203.0.113.1|DE|Germany| Berlin ");
        const QString a = "a.example=" + place;
        const QString b = "b.example=" + place;

        QTest::newRow("fresh") << "{" + entry("a.example", now) + "}" << QStringList{a};
        QTest::newRow("exactly seven days")
            << "{" + entry("a.example", QByteArray::number(startNow - week)) + "}"
            << QStringList{a};
        QTest::newRow("older than seven days") << "{"
                + entry("a.example", QByteArray::number(startNow - week - 1)) + ","
                + entry("b.example", now) + "}" << QStringList{b};
        QTest::newRow("from the future")
            << "{" + entry("a.example", QByteArray::number(startNow + 1000)) + "}"
            << QStringList{a};
        QTest::newRow("fractional t")
            << "{" + entry("a.example", now + ".5") + "}" << QStringList{a};
        QTest::newRow("no t") << "{" + entry("a.example", QByteArray()) + "}" << QStringList{};
        QTest::newRow("null t") << "{" + entry("a.example", "null") + "}" << QStringList{};
        QTest::newRow("text t ends the load") << "{" + entry("a.example", now) + ","
                + entry("x.example", "\"1\"") + "," + entry("b.example", now)
                + "}" << QStringList{a};
        QTest::newRow("boolean t ends the load") << "{" + entry("x.example", "true") + ","
                + entry("b.example", now) + "}" << QStringList{};
        QTest::newRow("file order kept")
            << "{" + entry("b.example", now) + "," + entry("a.example", now) + "}"
            << QStringList{b, a};
        // A member that is not an object is skipped and loading goes on.
        QTest::newRow("not an object skipped")
            << "{\"x.example\":[1]," + entry("b.example", now) + "}" << QStringList{b};
        // With no ip, or a null one, the key serves as the address; an empty country falls back to
        // the code, NL.
        QTest::newRow("no ip: the name")
            << R"({"203.0.113.9":{"code":"NL","country":"","city":"","t":)" + now + "}}"
            << QStringList{"203.0.113.9=203.0.113.9|NL|NL|"};
        QTest::newRow("null ip: the name") << R"({"h.example":{"ip":null,"code":"NL","t":)" + now
                + "}}" << QStringList{"h.example=h.example|NL|NL|"};
        // A three-letter code drops only its own entry; the next one still loads.
        QTest::newRow("unusable code skipped") << R"({"h.example":{"ip":"1","code":"NLD","t":)"
                + now + "}," + entry("b.example", now)
                + "}" << QStringList{b};
        QTest::newRow("not JSON") << QByteArray("{\"a.example\":") << QStringList{};
        // The valid first entry is lost too: a file nested too deep loads nothing, not even the
        // entries before the deep one.
        QTest::newRow("city nested 100,000 deep: nothing at all") << "{" + entry("a.example", now)
                + R"(,"x.example":{"code":"DE","t":)" + now + R"(,"city":)" + nestedArrays(100'000)
                + "}}" << QStringList{};
        QTest::newRow("city nested 100 deep")
            << R"({"x.example":{"code":"DE","t":)" + now + R"(,"city":)" + nestedArrays(100) + "}}"
            << QStringList{"x.example=x.example|DE|DE|" + QString::fromLatin1(nestedArrays(100))};
        // A top-level array, an empty file and no file all leave the cache empty.
        QTest::newRow("an array") << "[{" + entry("a.example", now) + "}]" << QStringList{};
        QTest::newRow("empty file") << QByteArray("") << QStringList{};
        QTest::newRow("no file") << QByteArray() << QStringList{};
    }

    void loadRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        // The "no file" row holds a null array and writes nothing, while "empty file" holds an
        // empty but non-null one and writes a file of zero bytes.
        if (!file.isNull())
            QVERIFY(writeAll(diskFile(), file));
        Geo::_loadDisk();
        QCOMPARE(cacheEntries(), entries);
    }

    // fastestOf(2, …) keeps the quicker of two runs, reported in nanoseconds and divided by
    // 1,000,000 for the log. The save is compared byte for byte with the built file, so key order
    // and format survive a load and save.
    void diskCacheIsLinear()
    {
        // A cache of many entries is loaded in the first look-up, on the event loop. Both
        // ways are measured against the unordered parser of the same file in the same run,
        // so that a slow or busy machine moves both alike.
        const int count = 50'000;
        QByteArray file("{");
        for (int i = 0; i < count; ++i) {
            const QByteArray host = "host-" + QByteArray::number(i) + ".example";
            file += (i ? ",\"" : "\"") + host + "\":{\"ip\":\"198.51.100."
                + QByteArray::number(i % 256) + "\",\"code\":\"NL\",\"country\":\"Netherlands\","
                + "\"city\":\"Amsterdam\",\"t\":" + QByteArray::number(startNow) + "}";
        }
        file += "}";
        QVERIFY(writeAll(diskFile(), file));

        const qint64 load = fastestOf(2, [] {
            // Cleared before each run, so the second run starts from an empty cache like the
            // first.
            Geo::_cache.clear();
            Geo::_loadDisk();
        });
        QCOMPARE(Geo::_cache.keys.size(), count);
        QCOMPARE(Geo::_cache.keys.first(), QStringLiteral("host-0.example"));
        QCOMPARE(Geo::_cache.keys.last(), QStringLiteral("host-49999.example"));
        // Removed so the file compared next is written by the save alone.
        QVERIFY(QFile::remove(diskFile()));
        const qint64 save = fastestOf(2, [] { Geo::_saveDisk(); });
        QCOMPARE(readAll(diskFile()), file);

        size_t members = 0;
        // nlohmann::json parses the same file without keeping member order and serves as the
        // yardstick; each of load and save must stay under ten times its time.
        const qint64 plain = fastestOf(
            2, [&] { members = nlohmann::json::parse(file.constBegin(), file.constEnd()).size(); });
        QCOMPARE(members, size_t(count));
        qInfo("%d entries: load %lld ms, save %lld ms, unordered parser %lld ms", count,
              load / 1'000'000, save / 1'000'000, plain / 1'000'000);
        QVERIFY2(load < 10 * plain, "loading grows faster than the number of entries");
        QVERIFY2(save < 10 * plain, "saving grows faster than the number of entries");
    }

    void diskFullOrReadOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("disk full") << false;
        QTest::newRow("read-only") << true;
    }

    void diskFullOrReadOnly()
    {
        // The cache's folder is a small file system that already holds a cache file and then
        // is full or read-only. It is mounted in a mount namespace of a child of this test,
        // never in the host's.
        if (!qEnvironmentVariableIsSet(namespaceVariable)) {
            // The parent run needs root and a working private mount namespace; a trial unshare of
            // "true" finds out before the child is started.
            if (geteuid() != 0)
                QSKIP("mounting a file system needs root");
            // Making / private in a new mount namespace fails where / is not a mount point
            // (a plain chroot).
            if (QProcess::execute(QStringLiteral("unshare"),
                                  {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                   QStringLiteral("private"), QStringLiteral("true")})
                != 0)
                QSKIP("no private mount namespace here (is / a mount point?)");
            // What the child makes lies in a folder of ours, so it goes even if the child fails.
            QTemporaryDir childTemp;
            QVERIFY(childTemp.isValid());
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(namespaceVariable), QStringLiteral("1"));
            environment.insert(QStringLiteral("TMPDIR"), childTemp.path());
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The argument names one test function and data row, so the child, in its own mount
            // namespace and with the variable set, runs only this row.
            child.start(QStringLiteral("unshare"),
                        {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                         QStringLiteral("private"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("diskFullOrReadOnly:")
                             + QString::fromLatin1(QTest::currentDataTag())});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     output.constData());
            // Exit code 0 alone would also follow from a skipped run; the PASS line shows the
            // child really ran the checks.
            QVERIFY2(output.contains("PASS   : TestGeo::diskFullOrReadOnly("), output.constData());
            return;
        }

        QFETCH(bool, readOnly);
        const QString folder = QFileInfo(diskFile()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // A 64 KB tmpfs is mounted over the cache folder, seen only in this child's private
        // namespace.
        QCOMPARE(
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder}),
            0);
        // The unmount runs on every exit so the tmpfs does not block the removal of the test's
        // folder.
        struct Unmount // also when a check fails, so that the test's folder can go
        {
            QString folder;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {folder}); }
        } unmount{folder};

        const QByteArray disk =
            R"({"203.0.113.1":{"ip":"203.0.113.1","code":"AT","country":"Austria","city":"Disk","t":1800000000000}})";
        QVERIFY(writeAll(diskFile(), disk));
        QStringList files{QStringLiteral("geo.json")};
        if (readOnly) {
            QCOMPARE(
                QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder}),
                0);
        } else {
            QFile filler(folder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes 4 KB blocks until one fails, which fills the file system; the filler stays,
            // so it is among the files listed at the end.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            files << QStringLiteral("filler");
        }

        // The cache on disk still answers; a new place is found and kept in memory.
        QCOMPARE(show(lookup(QStringLiteral("203.0.113.1"))),
                 QStringLiteral("203.0.113.1|AT|Austria|Disk"));
        // A new place is found over the network and kept in memory, so the repeat makes no request
        // even though nothing could be saved.
        QCOMPARE(show(lookup(QStringLiteral("203.0.113.7"))),
                 QStringLiteral("203.0.113.7|DE|Germany|Frankfurt"));
        m_server.clearRequests();
        QCOMPARE(show(lookup(QStringLiteral("203.0.113.7"))),
                 QStringLiteral("203.0.113.7|DE|Germany|Frankfurt"));
        QVERIFY(m_server.requests().isEmpty());
        // The file is as it was, and nothing half-written stays beside it.
        QCOMPARE(readAll(diskFile()), disk);
        files.sort();
        // Sorted by name, the folder holds only what was there before, so a failed save leaves
        // nothing behind.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                        QDir::Name),
                 files);
    }

    void loadOnceBeforeAnyAnswer()
    {
        const QByteArray disk =
            R"({"203.0.113.1":{"ip":"203.0.113.1","code":"AT","country":"Austria","city":"Disk","t":1800000000000}})";
        QVERIFY(writeAll(diskFile(), disk));
        std::optional<GeoInfo> first;
        std::optional<GeoInfo> second;
        // Two look-ups of the same key started together both get the disk entry with no request,
        // so the disk is read before either answers.
        auto both = [&]() -> QCoro::Task<> {
            auto a = Geo::lookup(QStringLiteral("203.0.113.1"));
            auto b = Geo::lookup(QStringLiteral("203.0.113.1:80"));
            first = co_await a;
            second = co_await b;
        };
        awaitTask(both());
        QCOMPARE(show(first), QStringLiteral("203.0.113.1|AT|Austria|Disk"));
        QCOMPARE(show(second), show(first));
        QVERIFY(m_server.requests().isEmpty());

        // Read once per process: a later change of the file is not seen.
        QVERIFY(writeAll(diskFile(), QByteArray(disk).replace("203.0.113.1", "203.0.113.2")));
        // The changed file is not read again: the new address is looked up over the network and
        // gets the server's default DE place.
        QCOMPARE(show(lookup(QStringLiteral("203.0.113.2"))),
                 QStringLiteral("203.0.113.2|DE|Germany|Frankfurt"));
        QVERIFY(!m_server.requests().isEmpty());
    }
};

// A QCoreApplication without a GUI is enough for the timers, network requests and coroutines the
// tests await; the same main also parses the function and row argument the child run is given.
QTEST_GUILESS_MAIN(TestGeo)
#include "test_geo.moc"
