/*
 * Checks how each record type is built by its fromJson from a JSON object: which members are read,
 * which wrong types are coerced, defaulted or dropped, and which raise TypeError. Each data slot
 * fills a table of JSON text and expected values. The slot of the same name without the suffix
 * fetches one row, parses it through object(), calls fromJson and compares the fields. cell() and
 * none() turn optional texts into QVariant cells, so that an absent value and an empty text are
 * told apart. TrialLocation and GeoInfo are also checked as they appear nested inside TrialOffer
 * and Profile.
 */
#include "core/errors.h"
#include "core/geo_info.h"
#include "core/json_rules.h"
#include "core/order_status.h"
#include "core/profile.h"
#include "core/social_provider.h"
#include "core/trial_location.h"
#include "core/trial_offer.h"

#include <QtTest>

namespace {

// Through the real parser, so that 42 and 42.0 arrive as they would from the service.
Json object(const QByteArray &json)
{
    return JsonRules::parse(QString::fromUtf8(json));
}

// An optional text as a table cell: an invalid QVariant stands for none.
QVariant cell(const std::optional<QString> &value)
{
    // An absent optional and an empty text give different cells: an invalid QVariant against
    // QVariant(""). The "empty texts kept" rows rely on this difference.
    return value ? QVariant(*value) : QVariant();
}

// The expected cell for an absent optional text. It matches what cell() gives for std::nullopt.
QVariant none()
{
    return QVariant();
}

} // namespace

// QtTest runs each private slot as a test. A slot named X_data fills the table that X then reads
// row by row with QFETCH.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void profileId_data();
    void profileId();
    void profileFields_data();
    void profileFields();
    void profileTypeError_data();
    void profileTypeError();
    void profileAsScreenValue_data();
    void profileAsScreenValue();
    void geoInfo_data();
    void geoInfo();
    void orderStatus_data();
    void orderStatus();
    void orderStatusTypeError_data();
    void orderStatusTypeError();
    void trialOffer_data();
    void trialOffer();
    void trialOfferTypeError_data();
    void trialOfferTypeError();
    void trialOfferKeepsLocationOrder();
    void trialLocation_data();
    void trialLocation();
    void socialProvider_data();
    void socialProvider();
};

// Profile::id accepts a JSON integer or numeric text and yields 0 for anything else.
void TestRecords::profileId_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");

    QTest::newRow("integer") << QByteArray(R"({"id": 42})") << qint64(42);
    QTest::newRow("text") << QByteArray(R"({"id": "42"})") << qint64(42);
    // Surrounding spaces in the text are ignored, so " 42 " reads as 42.
    QTest::newRow("text with spaces") << QByteArray(R"({"id": " 42 "})") << qint64(42);
    // Text with a 0x prefix is read as hexadecimal: 0x1F is 1*16 + 15 = 31.
    QTest::newRow("hex text") << QByteArray(R"({"id": "0x1F"})") << qint64(31);
    // The parser keeps 42.0 as a double, distinct from the integer 42, and Profile then yields 0
    // rather than truncating. OrderStatus, by contrast, truncates fractional ids.
    QTest::newRow("whole double") << QByteArray(R"({"id": 42.0})") << qint64(0);
    QTest::newRow("text no number") << QByteArray(R"({"id": "abc"})") << qint64(0);
    QTest::newRow("true") << QByteArray(R"({"id": true})") << qint64(0);
    QTest::newRow("null") << QByteArray(R"({"id": null})") << qint64(0);
    QTest::newRow("missing") << QByteArray("{}") << qint64(0);
}

void TestRecords::profileId()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    // Every row expects a Profile rather than an exception, so none of these id types throws.
    QCOMPARE(Profile::fromJson(object(json)).id, id);
}

void TestRecords::profileFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expiry");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QString>("ovpn");
    QTest::addColumn<bool>("trial");
    QTest::addColumn<QVariant>("renew");
    QTest::addColumn<QString>("geoCode"); // empty: no GeoInfo

    // The lowercase country_code "de" comes out as "DE" in the nested GeoInfo. filename is read,
    // but no field of Profile is compared against it.
    QTest::newRow("every member") << QByteArray(
        R"({"id": 5, "name": "Node A", "expiry": "2025-01-31",
                          "status": "active", "ovpn": "client\ndev tun\n", "trial": true,
                          "renew": "/renew/5/", "filename": "node-a.ovpn",
                          "country_code": "de", "country": "Germany",
                          "ip": "192.0.2.7", "city": "Berlin"})")
                                  << "Node A" << QVariant("2025-01-31") << QVariant("active")
                                  << "client\ndev tun\n"
                                  << true << QVariant("/renew/5/") << "DE";
    // With no members, name defaults to "Profile", trial to false and ovpn to "". expiry, status,
    // renew and geo stay absent.
    QTest::newRow("empty object") << QByteArray("{}") << "Profile" << none() << none() << ""
                                  << false << none() << "";
    // null for each member gives the same result as the empty object, and it does not raise
    // TypeError.
    QTest::newRow("every member null")
        << QByteArray(R"({"id": null, "name": null, "expiry": null, "status": null,
                          "ovpn": null, "trial": null, "renew": null, "filename": null,
                          "country_code": null})")
        << "Profile" << none() << none() << "" << false << none() << "";
    // An empty text is kept as given: name becomes "", not the "Profile" default, and the
    // optionals hold "" rather than none.
    QTest::newRow("empty texts kept")
        << QByteArray(R"({"name": "", "expiry": "", "status": "", "renew": ""})") << ""
        << QVariant("") << QVariant("") << "" << false << QVariant("") << "";
    // trial is true only for a JSON true. The text "true" and the number 1 both leave it false.
    QTest::newRow("trial as text true") << QByteArray(R"({"trial": "true"})") << "Profile" << none()
                                        << none() << "" << false << none() << "";
    QTest::newRow("trial as number 1") << QByteArray(R"({"trial": 1})") << "Profile" << none()
                                       << none() << "" << false << none() << "";
    // A renew that is not text is dropped to none without an error. A wrong type in name or expiry
    // throws instead, as profileTypeError shows.
    QTest::newRow("renew as number") << QByteArray(R"({"renew": 12})") << "Profile" << none()
                                     << none() << "" << false << none() << "";
    QTest::newRow("renew as object") << QByteArray(R"({"renew": {"path": "/x/"}})") << "Profile"
                                     << none() << none() << "" << false << none() << "";
    // renew is not trimmed, so the leading and trailing spaces survive.
    QTest::newRow("renew text unchanged")
        << QByteArray(R"({"renew": " /my-account/view-order/9/ "})") << "Profile" << none()
        << none() << "" << false << QVariant(" /my-account/view-order/9/ ") << "";
    // A filename given as text is accepted but kept in no field that this test compares.
    QTest::newRow("filename text dropped") << QByteArray(R"({"filename": "x.ovpn"})") << "Profile"
                                           << none() << none() << "" << false << none() << "";
}

void TestRecords::profileFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(QVariant, expiry);
    QFETCH(QVariant, status);
    QFETCH(QString, ovpn);
    QFETCH(bool, trial);
    QFETCH(QVariant, renew);
    QFETCH(QString, geoCode);

    const Profile p = Profile::fromJson(object(json));
    QCOMPARE(p.name, name);
    QCOMPARE(cell(p.expiry), expiry);
    QCOMPARE(cell(p.status), status);
    QCOMPARE(p.ovpn, ovpn);
    QCOMPARE(p.trial, trial);
    QCOMPARE(cell(p.renew), renew);
    // An empty geoCode in the table means no GeoInfo is expected. Otherwise its code must match.
    QCOMPARE(p.geo.has_value(), !geoCode.isEmpty());
    if (p.geo)
        QCOMPARE(p.geo->code, geoCode);
}

void TestRecords::profileAsScreenValue_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariantMap>("properties"); // as the screens read them

    // The values that each Q_PROPERTY of Profile should read back. id is qint64, so the QVariant
    // types must match too.
    QVariantMap all{{"id", qint64(5)},
                    {"name", "Node A"},
                    {"expiry", "2025-01-31"},
                    {"status", " Expired "},
                    {"ovpn", "remote 192.0.2.7 1194\n"},
                    {"trial", true},
                    {"renew", "/renew/5/"}};
    // geo reads back as a nested QVariantMap with code, country, city and ip, not as a GeoInfo
    // value.
    all.insert(
        "geo",
        QVariantMap{
            {"code", "DE"}, {"country", "Germany"}, {"city", "Berlin"}, {"ip", "192.0.2.7"}});
    QTest::newRow("every member") << QByteArray(
        R"({"id": 5, "name": "Node A", "expiry": "2025-01-31",
                          "status": " Expired ", "ovpn": "remote 192.0.2.7 1194\n",
                          "trial": true, "renew": "/renew/5/", "country_code": "de",
                          "country": "Germany", "ip": "192.0.2.7", "city": "Berlin"})")
                                  << all;
    // Absent texts read as empty, an absent place as an empty map.
    QTest::newRow("empty object") << QByteArray(
        "{}") << QVariantMap{{"id", qint64(0)}, {"name", "Profile"},   {"expiry", ""},
                             {"status", ""},    {"ovpn", ""},          {"trial", false},
                             {"renew", ""},     {"geo", QVariantMap()}};
}

void TestRecords::profileAsScreenValue()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariantMap, properties);

    const Profile p = Profile::fromJson(object(json));
    const QMetaObject &meta = Profile::staticMetaObject;
    // The property count must equal the map size, so a property without an expected value fails
    // the test. That holds as long as Profile's meta-object has no inherited properties.
    QCOMPARE(meta.propertyCount(), properties.size());
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // The map keys are property names, so they are looked up as Latin-1 C strings. The
        // QVERIFY2 message names any key that is missing.
        const int index = meta.indexOfProperty(it.key().toLatin1().constData());
        QVERIFY2(index >= 0, qPrintable(it.key()));
        // readOnGadget reads a property straight from the Profile value, with no QObject involved.
        QCOMPARE(meta.property(index).readOnGadget(&p), it.value());
    }
    // A copy compares equal; a changed field does not.
    Profile other = p;
    // A changed status must break equality, which shows that operator== compares status and not
    // only id.
    QVERIFY(other == p);
    other.status = QStringLiteral("active");
    QVERIFY(!(other == p));
}

// Each row puts a wrong JSON type in a text member that Profile does not tolerate, so fromJson
// must throw TypeError.
void TestRecords::profileTypeError_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("name number") << QByteArray(R"({"name": 5})");
    QTest::newRow("name true") << QByteArray(R"({"name": true})");
    QTest::newRow("ovpn array") << QByteArray(R"({"ovpn": ["client"]})");
    QTest::newRow("expiry number") << QByteArray(R"({"expiry": 20250131})");
    QTest::newRow("status object") << QByteArray(R"({"status": {}})");
    // filename is type-checked even though its text is not kept: a number or false throws.
    QTest::newRow("filename number") << QByteArray(R"({"filename": 3})");
    QTest::newRow("filename false") << QByteArray(R"({"filename": false})");
}

void TestRecords::profileTypeError()
{
    QFETCH(QByteArray, json);
    // Passes only when TypeError itself, or a type derived from it, escapes fromJson.
    QVERIFY_THROWS_EXCEPTION(TypeError, Profile::fromJson(object(json)));
}

void TestRecords::geoInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("city");

    // The code is upper-cased, while ip, country and city pass through. A GeoInfo exists because
    // the code has two characters.
    QTest::newRow("every member") << QByteArray(R"({"country_code": "de", "country": "Germany",
                          "ip": "192.0.2.7", "city": "Berlin"})")
                                  << true << "192.0.2.7"
                                  << "DE"
                                  << "Germany"
                                  << "Berlin";
    // The code is trimmed before its length is checked: " us " becomes "US". With no country
    // member, country falls back to the code.
    QTest::newRow("code with spaces") << QByteArray(R"({"country_code": " us "})") << true << ""
                                      << "US"
                                      << "US"
                                      << "";
    // A GeoInfo is built only from a code of the right length. Three letters, one letter, an empty
    // or all-space code, null, or no code at all all give std::nullopt, whatever country is given.
    QTest::newRow("three-letter code")
        << QByteArray(R"({"country_code": "usa", "country": "USA"})") << false << ""
        << ""
        << ""
        << "";
    QTest::newRow("one-letter code") << QByteArray(R"({"country_code": "u"})") << false << ""
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("empty code") << QByteArray(R"({"country_code": "", "country": "Nowhere"})")
                                << false << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("code of spaces") << QByteArray(R"({"country_code": "  "})") << false << ""
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("null code") << QByteArray(R"({"country_code": null, "country": "France"})")
                               << false << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("no code") << QByteArray(R"({"country": "France", "ip": "192.0.2.7"})") << false
                             << ""
                             << ""
                             << ""
                             << "";
    // A single character outside the BMP is two UTF-16 units in a QString, and it is accepted like
    // a two-letter code. It also becomes the country, because no country member is given.
    QTest::newRow("code of one character outside the BMP")
        << QByteArray("{\"country_code\": \"\xF0\x9F\x98\x80\"}") << true << ""
        << QStringLiteral("😀") << QStringLiteral("😀") << "";
    // A country made only of spaces counts as missing, so the code "FR" is used in its place.
    QTest::newRow("country of spaces gives the code")
        << QByteArray(R"({"country_code": "fr", "country": "   "})") << true << ""
        << "FR"
        << "FR"
        << "";
    QTest::newRow("country trimmed")
        << QByteArray(R"({"country_code": "FR", "country": " France "})") << true << ""
        << "FR"
        << "France"
        << "";
    QTest::newRow("city trimmed") << QByteArray(R"({"country_code": "FR", "city": "  Paris "})")
                                  << true << ""
                                  << "FR"
                                  << "FR"
                                  << "Paris";
    // Unlike country and city, ip is not trimmed.
    QTest::newRow("ip spaces kept")
        << QByteArray(R"({"country_code": "FR", "ip": " 192.0.2.7 "})") << true << " 192.0.2.7 "
        << "FR"
        << "FR"
        << "";
}

void TestRecords::geoInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(QString, ip);
    QFETCH(QString, code);
    QFETCH(QString, country);
    QFETCH(QString, city);

    // When the table expects no GeoInfo, nothing more is compared.
    const std::optional<GeoInfo> geo = GeoInfo::fromJson(object(json));
    QCOMPARE(geo.has_value(), present);
    if (!geo)
        return;
    QCOMPARE(geo->ip, ip);
    QCOMPARE(geo->code, code);
    QCOMPARE(geo->country, country);
    QCOMPARE(geo->city, city);
}

void TestRecords::orderStatus_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QString>("total");

    // With no number member, number is the id written as text: 7 gives "7".
    QTest::newRow("only id") << QByteArray(R"({"id": 7})") << qint64(7) << "7" << false << "";
    QTest::newRow("id and number")
        << QByteArray(R"({"id": 7, "number": "A-7"})") << qint64(7) << "A-7" << false << "";
    // A null number falls back to the id just like a missing one.
    QTest::newRow("null number falls back to id")
        << QByteArray(R"({"id": 7, "number": null})") << qint64(7) << "7" << false << "";
    // A number without an id leaves id at 0 and keeps the given text.
    QTest::newRow("number without id")
        << QByteArray(R"({"number": "A-9"})") << qint64(0) << "A-9" << false << "";
    // An integer number is turned into its decimal text, "1007".
    QTest::newRow("number as integer")
        << QByteArray(R"({"id": 7, "number": 1007})") << qint64(7) << "1007" << false << "";
    // With neither member, number is "" rather than "0".
    QTest::newRow("empty object") << QByteArray("{}") << qint64(0) << "" << false << "";
    QTest::newRow("null id") << QByteArray(R"({"id": null})") << qint64(0) << "" << false << "";
    // A fractional id is truncated toward zero, 12.9 to 12, but the fallback number keeps the
    // written form "12.9".
    QTest::newRow("fractional id truncated")
        << QByteArray(R"({"id": 12.9})") << qint64(12) << "12.9" << false << "";
    // Truncation goes toward zero, so -1.5 gives -1, not -2.
    QTest::newRow("negative fractional id truncated")
        << QByteArray(R"({"id": -1.5})") << qint64(-1) << "-1.5" << false << "";
    QTest::newRow("paid") << QByteArray(R"({"paid": true})") << qint64(0) << "" << true << "";
    // As in Profile, only a JSON true sets paid. The text "true" and the number 1 do not.
    QTest::newRow("paid as text") << QByteArray(R"({"paid": "true"})") << qint64(0) << "" << false
                                  << "";
    QTest::newRow("paid as 1") << QByteArray(R"({"paid": 1})") << qint64(0) << "" << false << "";
    QTest::newRow("total fraction")
        << QByteArray(R"({"total": 12.5})") << qint64(0) << "" << false << "12.5";
    // total keeps the number as written, so 12.0 stays "12.0" and is not shortened to "12".
    QTest::newRow("total whole double")
        << QByteArray(R"({"total": 12.0})") << qint64(0) << "" << false << "12.0";
    QTest::newRow("total integer")
        << QByteArray(R"({"total": 12})") << qint64(0) << "" << false << "12";
    // A text total is copied without change, currency suffix included.
    QTest::newRow("total text unchanged")
        << QByteArray(R"({"total": "12.50 EUR"})") << qint64(0) << "" << false << "12.50 EUR";
}

void TestRecords::orderStatus()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    QFETCH(QString, number);
    QFETCH(bool, paid);
    QFETCH(QString, total);

    const OrderStatus o = OrderStatus::fromJson(object(json));
    QCOMPARE(o.id, id);
    QCOMPARE(o.number, number);
    QCOMPARE(o.paid, paid);
    QCOMPARE(o.total, total);
}

void TestRecords::orderStatusTypeError_data()
{
    QTest::addColumn<QByteArray>("json");

    // OrderStatus accepts only a number or null for id. Text throws even when it holds digits,
    // unlike Profile::id.
    QTest::newRow("id text") << QByteArray(R"({"id": "7"})");
    QTest::newRow("id text with number") << QByteArray(R"({"id": "7", "number": "A-7"})");
    QTest::newRow("id true") << QByteArray(R"({"id": true})");
    QTest::newRow("id array") << QByteArray(R"({"id": [7]})");
    QTest::newRow("id object") << QByteArray(R"({"id": {}})");
}

void TestRecords::orderStatusTypeError()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(TypeError, OrderStatus::fromJson(object(json)));
}

void TestRecords::trialOffer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qsizetype>("locations");
    QTest::addColumn<qint64>("days");
    QTest::addColumn<bool>("used");

    // days defaults to 3 when it is missing, null or unusable.
    QTest::newRow("empty object") << QByteArray("{}") << qsizetype(0) << qint64(3) << false;
    QTest::newRow("null members") << QByteArray(
        R"({"locations": null, "days": null, "used": null})")
                                  << qsizetype(0) << qint64(3) << false;
    QTest::newRow("empty list") << QByteArray(R"({"locations": []})") << qsizetype(0) << qint64(3)
                                << false;
    QTest::newRow("days integer") << QByteArray(R"({"days": 7})") << qsizetype(0) << qint64(7)
                                  << false;
    // days also accepts numeric text: "5" gives 5.
    QTest::newRow("days text") << QByteArray(R"({"days": "5"})") << qsizetype(0) << qint64(5)
                               << false;
    // A fractional days is not truncated. It falls back to the default 3, so 2.5 gives 3.
    QTest::newRow("days fraction")
        << QByteArray(R"({"days": 2.5})") << qsizetype(0) << qint64(3) << false;
    // Zero is a valid value and is kept. It does not trigger the default of 3.
    QTest::newRow("days zero") << QByteArray(R"({"days": 0})") << qsizetype(0) << qint64(0)
                               << false;
    QTest::newRow("used") << QByteArray(R"({"used": true})") << qsizetype(0) << qint64(3) << true;
    // used, like the other flags, is true only for a JSON true.
    QTest::newRow("used as text") << QByteArray(R"({"used": "true"})") << qsizetype(0) << qint64(3)
                                  << false;
    // Even an empty object counts as one location, so two objects give two entries.
    QTest::newRow("two locations") << QByteArray(R"({"locations": [{}, {"id": "x"}], "days": 1})")
                                   << qsizetype(2) << qint64(1) << false;
}

void TestRecords::trialOffer()
{
    QFETCH(QByteArray, json);
    QFETCH(qsizetype, locations);
    QFETCH(qint64, days);
    QFETCH(bool, used);

    const TrialOffer offer = TrialOffer::fromJson(object(json));
    QCOMPARE(offer.locations.size(), locations);
    QCOMPARE(offer.days, days);
    QCOMPARE(offer.used, used);
}

void TestRecords::trialOfferTypeError_data()
{
    QTest::addColumn<QByteArray>("json");

    // locations must be an array. An object or a text throws TypeError rather than being ignored.
    QTest::newRow("locations object") << QByteArray(R"({"locations": {"id": "a"}})");
    QTest::newRow("locations text") << QByteArray(R"({"locations": "a"})");
    QTest::newRow("array holding a number") << QByteArray(R"({"locations": [1]})");
    // Every element must be an object. A valid first element does not stop a later number from
    // throwing.
    QTest::newRow("number after an object") << QByteArray(R"({"locations": [{}, 1]})");
    QTest::newRow("array holding null") << QByteArray(R"({"locations": [null]})");
    QTest::newRow("array holding an array") << QByteArray(R"({"locations": [[]]})");
}

void TestRecords::trialOfferTypeError()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(TypeError, TrialOffer::fromJson(object(json)));
}

void TestRecords::trialOfferKeepsLocationOrder()
{
    // Entries keep their array order rather than being sorted by id: "zz" stays before "aa".
    const TrialOffer offer = TrialOffer::fromJson(object(R"({"locations": [
        {"id": "zz", "name": "Zurich", "country_code": "ch"},
        {"id": "aa"},
        {"id": 3, "name": "Third"}
    ]})"));

    QCOMPARE(offer.locations.size(), 3);
    QCOMPARE(offer.locations[0].id, "zz");
    QCOMPARE(offer.locations[0].name, "Zurich");
    QVERIFY(offer.locations[0].geo.has_value());
    QCOMPARE(offer.locations[1].id, "aa");
    // A location without a name gets "Trial location". Without country_code it has no GeoInfo.
    QCOMPARE(offer.locations[1].name, "Trial location");
    QVERIFY(!offer.locations[1].geo.has_value());
    // An integer id 3 is kept as the text "3".
    QCOMPARE(offer.locations[2].id, "3");
    QCOMPARE(offer.locations[2].name, "Third");
}

void TestRecords::trialLocation_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("geoCode"); // empty: no GeoInfo

    // With no members, id and ip are empty and name takes the "Trial location" default.
    QTest::newRow("empty object") << QByteArray("{}") << ""
                                  << "Trial location"
                                  << ""
                                  << "";
    QTest::newRow("null members") << QByteArray(R"({"id": null, "name": null, "ip": null})") << ""
                                  << "Trial location"
                                  << ""
                                  << "";
    QTest::newRow("integer id") << QByteArray(R"({"id": 17})") << "17"
                                << "Trial location"
                                << ""
                                << "";
    // TrialLocation converts any scalar to text rather than throwing: the number 5 gives "5" and
    // false gives "false".
    QTest::newRow("number name never fails") << QByteArray(R"({"name": 5, "ip": false})") << ""
                                             << "5"
                                             << "false"
                                             << "";
    // The nested GeoInfo is read from the same object, so its code "de" comes out as "DE".
    QTest::newRow("every member") << QByteArray(
        R"({"id": "fra-1", "name": "Frankfurt", "ip": "198.51.100.4",
                          "country_code": "de", "country": "Germany", "city": "Frankfurt"})")
                                  << "fra-1"
                                  << "Frankfurt"
                                  << "198.51.100.4"
                                  << "DE";
}

void TestRecords::trialLocation()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, ip);
    QFETCH(QString, geoCode);

    const TrialLocation l = TrialLocation::fromJson(object(json));
    QCOMPARE(l.id, id);
    QCOMPARE(l.name, name);
    QCOMPARE(l.ip, ip);
    QCOMPARE(l.geo.has_value(), !geoCode.isEmpty());
    if (l.geo) {
        QCOMPARE(l.geo->code, geoCode);
        // The GeoInfo's ip is expected to equal the location's own ip, since both are read from
        // the same object.
        QCOMPARE(l.geo->ip, ip);
    }
}

void TestRecords::socialProvider_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("start");

    QTest::newRow("every member") << QByteArray(R"({"id": "google", "label": "Google",
                          "start": "https://mirask.example/social/google"})")
                                  << "google"
                                  << "Google"
                                  << "https://mirask.example/social/google";
    // A null id gives an empty text, and a missing start also gives an empty text.
    QTest::newRow("null id") << QByteArray(R"({"id": null, "label": "X"})") << ""
                             << "X"
                             << "";
    QTest::newRow("empty object") << QByteArray("{}") << ""
                                  << ""
                                  << "";
    // A numeric id is turned into text, 5 into "5", rather than being rejected.
    QTest::newRow("number id") << QByteArray(R"({"id": 5})") << "5"
                               << ""
                               << "";
}

void TestRecords::socialProvider()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, label);
    QFETCH(QString, start);

    const SocialProvider s = SocialProvider::fromJson(object(json));
    QCOMPARE(s.id, id);
    QCOMPARE(s.label, label);
    QCOMPARE(s.start, start);
}

// Creates a QCoreApplication, not a GUI application, and runs every slot of TestRecords. The moc
// include follows because this .cpp file itself declares a Q_OBJECT class.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
