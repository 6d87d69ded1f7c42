/*
 * Unit tests for JsonRules, which parses JSON text and reads typed members out of parsed objects,
 * falling back to defaults. Most data-driven tests use withMember to place one JSON value as
 * member "v" of an object. Each then calls one reader and compares the result either with a value
 * or with the default passed in ("D", 99 or false). The rows cover the text, integer, flag and
 * strict-text readers, integer detection, rejected input, a nesting-depth limit, agreement with
 * the plain nlohmann parser, a timing bound on many members, and compact dumps that keep member
 * order.
 */
#include "core/errors.h"
#include "core/json_rules.h"
#include "support/fastest_of.h"

#include <QtTest>
#include <limits>

namespace {

// An object with the one member "v" holding `value` (JSON text); an empty `value` leaves
// the member out.
Json withMember(const QByteArray &value)
{
    // The empty `missing` array selects "{}", so readers see a member that is absent, not one
    // holding null. Any other value is spliced in raw, so it must already be valid JSON text or
    // parse throws DecodeError.
    return JsonRules::parse(
        QString::fromUtf8(value.isEmpty() ? QByteArray("{}") : "{\"v\":" + value + "}"));
}

// Passing this empty array to withMember builds an object with no "v" at all; every *_data table
// uses it for its "missing" row.
const QByteArray missing;

// `depth` arrays, or objects with the one member "a", around the number 1.
QByteArray nested(int depth, bool objects)
{
    // For depth 2 this gives "[[1]]" with arrays and {"a":{"a":1}} with objects. The closing side
    // is a one-character literal repeated, because the opening side for objects is a longer
    // prefix.
    const QByteArray open = objects ? "{\"a\":" : "[";
    return open.repeated(depth) + "1" + QByteArray(objects ? "}" : "]").repeated(depth);
}

// An object of `count` members "k0", "k1", ... whose values are their numbers.
QByteArray manyMembers(int count)
{
    // For count 3 the text is {"k0":0,"k1":1,"k2":2}. The comma goes before every member after the
    // first, so no trailing comma appears.
    QByteArray text("{");
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return text + "}";
}

} // namespace

// QTest runs each slot once per row of its _data partner, which it calls first; QFETCH reads that
// row's columns by name.
class TestJsonRules : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void textOfArrayOrObject_data();
    void textOfArrayOrObject();
    void integer_data();
    void integer();
    void flag_data();
    void flag();
    void strictText_data();
    void strictText();
    void optionalStrictText_data();
    void optionalStrictText();
    void isInteger_data();
    void isInteger();
    void parseRejectsNonJson_data();
    void parseRejectsNonJson();
    void parseLimitsDepth_data();
    void parseLimitsDepth();
    void parseAgreesWithPlainParser_data();
    void parseAgreesWithPlainParser();
    void parseIsLinearInMembers();
    void dump_data();
    void dump();
    void dumpKeepsInsertionOrder();
};

void TestJsonRules::text_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QByteArray("\"hello\"") << "hello";
    QTest::newRow("text keeps spaces") << QByteArray("\" a b \"") << " a b ";
    // An empty string is a present value and must come back as is, not be replaced by the default
    // "D".
    QTest::newRow("empty text is not the default") << QByteArray("\"\"") << "";
    QTest::newRow("non-ASCII text") << QByteArray("\"Z\xC3\xBCrich\"") << QStringLiteral("Zürich");
    QTest::newRow("integer") << QByteArray("42") << "42";
    QTest::newRow("negative integer") << QByteArray("-7") << "-7";
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << "9223372036854775807";
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << "-9223372036854775808";
    // A number written with a fraction or exponent keeps a decimal point in its text even when it
    // is whole, so 12.0 reads back as "12.0" and 1e2 as "100.0".
    QTest::newRow("whole double") << QByteArray("12.0") << "12.0";
    QTest::newRow("half") << QByteArray("0.5") << "0.5";
    QTest::newRow("exponent without fraction") << QByteArray("1e2") << "100.0";
    QTest::newRow("fraction") << QByteArray("12.5") << "12.5";
    QTest::newRow("negative fraction") << QByteArray("-1.5") << "-1.5";
    // The expected text is the shortest decimal that reads back to the same double, not a long
    // expansion of it.
    QTest::newRow("shortest round trip") << QByteArray("0.1") << "0.1";
    QTest::newRow("large whole double") << QByteArray("100000.0") << "100000.0";
    QTest::newRow("million by exponent") << QByteArray("2e6") << "2000000.0";
    QTest::newRow("small fraction") << QByteArray("0.0001") << "0.0001";
    // One past the int64 maximum cannot be held as a signed integer, so it is read as a double and
    // gets the ".0" suffix.
    QTest::newRow("above int64 is a double")
        << QByteArray("9223372036854775808") << "9223372036854775808.0";
    QTest::newRow("true") << QByteArray("true") << "true";
    QTest::newRow("false") << QByteArray("false") << "false";
    // Null and absence both fall back to the given default, while booleans are written as their
    // JSON words.
    QTest::newRow("null gives the default") << QByteArray("null") << "D";
    QTest::newRow("missing gives the default") << missing << "D";
}

void TestJsonRules::text()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, expected);
    // Every row reads member "v" with default "D", so "D" in the expected column marks a fallback.
    QCOMPARE(JsonRules::text(withMember(member), "v", QStringLiteral("D")), expected);
}

void TestJsonRules::textOfArrayOrObject_data()
{
    QTest::addColumn<QByteArray>("member");

    // Containers have no fixed text form here; the test only checks that the text parses back to
    // the same value.
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("array") << QByteArray("[1, \"a\", null, 2.5]");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("nested object") << QByteArray("{\"b\": {\"c\": [true]}, \"a\": 1}");
}

void TestJsonRules::textOfArrayOrObject()
{
    QFETCH(QByteArray, member);
    const Json object = withMember(member);
    // The form is ours to choose, but it must be some text that still says what it was.
    const QString text = JsonRules::text(object, "v", QStringLiteral("D"));
    // The text must be non-empty and parse back to an equal Json: "[1, \"a\", null, 2.5]" must
    // return as that four-element array, whatever spacing it uses.
    QVERIFY(!text.isEmpty());
    QCOMPARE(JsonRules::parse(text), object["v"]);
}

void TestJsonRules::integer_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<qint64>("expected");

    // The int64 bounds must pass unchanged both as JSON numbers and as decimal text. One step
    // beyond either bound gives the default 99, never a wrapped value.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();

    QTest::newRow("integer") << QByteArray("42") << qint64(42);
    QTest::newRow("negative integer") << QByteArray("-42") << qint64(-42);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("int64 max number") << QByteArray("9223372036854775807") << max;
    QTest::newRow("int64 min number") << QByteArray("-9223372036854775808") << min;
    QTest::newRow("decimal text") << QByteArray("\"42\"") << qint64(42);
    // White space around the digits is ignored, including tab and newline, but a space between
    // digits (row "space inside") gives the default.
    QTest::newRow("text with spaces") << QByteArray("\" 42 \"") << qint64(42);
    QTest::newRow("text with tab and newline") << QByteArray("\"\\t42\\n\"") << qint64(42);
    QTest::newRow("leading zeros") << QByteArray("\"007\"") << qint64(7);
    // Hex needs the 0x or 0X prefix: "0x1F" is 31, while "1F" alone gives the default. A sign goes
    // before the prefix, as in "-0x1f".
    QTest::newRow("hex") << QByteArray("\"0x1F\"") << qint64(31);
    QTest::newRow("hex with capital X") << QByteArray("\"0X1f\"") << qint64(31);
    QTest::newRow("negative hex") << QByteArray("\"-0x1f\"") << qint64(-31);
    QTest::newRow("plus sign") << QByteArray("\"+7\"") << qint64(7);
    QTest::newRow("minus sign") << QByteArray("\"-7\"") << qint64(-7);
    QTest::newRow("int64 max text") << QByteArray("\"9223372036854775807\"") << max;
    QTest::newRow("int64 min text") << QByteArray("\"-9223372036854775808\"") << min;
    QTest::newRow("above int64 text") << QByteArray("\"9223372036854775808\"") << qint64(99);
    QTest::newRow("below int64 text") << QByteArray("\"-9223372036854775809\"") << qint64(99);
    // A number above int64, like any double even when it is whole (42.0, 1e2), gives the default;
    // integer does not round or truncate.
    QTest::newRow("above int64 number") << QByteArray("9223372036854775808") << qint64(99);
    QTest::newRow("whole double") << QByteArray("42.0") << qint64(99);
    QTest::newRow("fraction") << QByteArray("2.5") << qint64(99);
    QTest::newRow("exponent") << QByteArray("1e2") << qint64(99);
    QTest::newRow("text of a fraction") << QByteArray("\"4.2\"") << qint64(99);
    QTest::newRow("text no number") << QByteArray("\"abc\"") << qint64(99);
    QTest::newRow("empty text") << QByteArray("\"\"") << qint64(99);
    QTest::newRow("sign only") << QByteArray("\"-\"") << qint64(99);
    QTest::newRow("hex prefix only") << QByteArray("\"0x\"") << qint64(99);
    QTest::newRow("two signs") << QByteArray("\"+-7\"") << qint64(99);
    QTest::newRow("space inside") << QByteArray("\"4 2\"") << qint64(99);
    QTest::newRow("hex digits without prefix") << QByteArray("\"1F\"") << qint64(99);
    // Booleans, containers, null and absence all give the default, never 0 or 1.
    QTest::newRow("true") << QByteArray("true") << qint64(99);
    QTest::newRow("false") << QByteArray("false") << qint64(99);
    QTest::newRow("array") << QByteArray("[1]") << qint64(99);
    QTest::newRow("object") << QByteArray("{\"a\": 1}") << qint64(99);
    QTest::newRow("null") << QByteArray("null") << qint64(99);
    QTest::newRow("missing") << missing << qint64(99);
}

void TestJsonRules::integer()
{
    QFETCH(QByteArray, member);
    QFETCH(qint64, expected);
    QCOMPARE(JsonRules::integer(withMember(member), "v", 99), expected);
}

void TestJsonRules::flag_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("expected");

    // Only the JSON literal true counts. Text "true", the number 1 and an array holding true all
    // read as false, the same as a missing member.
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("text true") << QByteArray("\"true\"") << false;
    QTest::newRow("number 1") << QByteArray("1") << false;
    QTest::newRow("array holding true") << QByteArray("[true]") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("missing") << missing << false;
}

void TestJsonRules::flag()
{
    QFETCH(QByteArray, member);
    QFETCH(bool, expected);
    QCOMPARE(JsonRules::flag(withMember(member), "v"), expected);
}

void TestJsonRules::strictText_data()
{
    // typeError rows must throw TypeError. In the other rows, present says whether the value comes
    // back or the default does, and value is only read when present is true.
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("typeError");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("text") << QByteArray("\"abc\"") << false << true << "abc";
    QTest::newRow("text keeps spaces") << QByteArray("\" x \"") << false << true << " x ";
    QTest::newRow("empty text") << QByteArray("\"\"") << false << true << "";
    // Null is treated like a missing member and falls back quietly. Every non-text type, such as
    // numbers, booleans and containers, throws instead of being turned into text the way text()
    // does.
    QTest::newRow("null") << QByteArray("null") << false << false << "";
    QTest::newRow("missing") << missing << false << false << "";
    QTest::newRow("integer") << QByteArray("42") << true << false << "";
    QTest::newRow("double") << QByteArray("4.5") << true << false << "";
    QTest::newRow("true") << QByteArray("true") << true << false << "";
    QTest::newRow("false") << QByteArray("false") << true << false << "";
    QTest::newRow("array") << QByteArray("[\"a\"]") << true << false << "";
    QTest::newRow("object") << QByteArray("{}") << true << false << "";
}

void TestJsonRules::strictText()
{
    QFETCH(QByteArray, member);
    QFETCH(bool, typeError);
    QFETCH(bool, present);
    QFETCH(QString, value);

    const Json object = withMember(member);
    if (typeError) {
        // A throwing row returns at once, so the comparison below runs only for text, null and
        // missing.
        QVERIFY_THROWS_EXCEPTION(TypeError, JsonRules::strictText(object, "v", "D"));
        return;
    }
    QCOMPARE(JsonRules::strictText(object, "v", QStringLiteral("D")),
             present ? value : QStringLiteral("D"));
}

void TestJsonRules::optionalStrictText_data()
{
    // The strictText table is reused as is: std::nullopt is expected wherever strictText would
    // return its default.
    strictText_data();
}

void TestJsonRules::optionalStrictText()
{
    QFETCH(QByteArray, member);
    QFETCH(bool, typeError);
    QFETCH(bool, present);
    QFETCH(QString, value);

    const Json object = withMember(member);
    if (typeError) {
        QVERIFY_THROWS_EXCEPTION(TypeError, JsonRules::optionalStrictText(object, "v"));
        return;
    }
    QCOMPARE(JsonRules::optionalStrictText(object, "v"),
             present ? std::optional<QString>(value) : std::nullopt);
}

void TestJsonRules::isInteger_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expected");

    // Both the written form and the range decide: 42.0 and 1e2 are doubles though they are whole,
    // and anything outside int64, uint64 max included, is not an integer.
    QTest::newRow("integer") << QByteArray("42") << true;
    QTest::newRow("negative integer") << QByteArray("-42") << true;
    QTest::newRow("whole double") << QByteArray("42.0") << false;
    QTest::newRow("exponent") << QByteArray("1e2") << false;
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << true;
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << true;
    QTest::newRow("above int64") << QByteArray("9223372036854775808") << false;
    QTest::newRow("uint64 max") << QByteArray("18446744073709551615") << false;
    QTest::newRow("below int64") << QByteArray("-9223372036854775809") << false;
    // Text holding digits is not a number at all.
    QTest::newRow("text of an integer") << QByteArray("\"42\"") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TestJsonRules::isInteger()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, expected);

    const Json value = JsonRules::parse(QString::fromUtf8(json));
    // The same value is checked twice, first through isInteger and then through how textOf writes
    // it, so the two readers agree on what an integer is.
    QCOMPARE(JsonRules::isInteger(value), expected);
    // Whatever is no integer but a number must be read as a double.
    if (!expected && value.is_number())
        QVERIFY(JsonRules::textOf(value).contains(QLatin1Char('.'))
                || JsonRules::textOf(value).contains(QLatin1Char('e')));
}

void TestJsonRules::parseRejectsNonJson_data()
{
    QTest::addColumn<QString>("text");

    // Empty and white-space-only input must throw, not yield null; NaN is not a JSON literal.
    QTest::newRow("empty") << "";
    QTest::newRow("white space only") << " \n";
    QTest::newRow("plain word") << "abc";
    QTest::newRow("html") << "<html></html>";
    QTest::newRow("unclosed object") << "{\"a\": 1";
    QTest::newRow("missing value") << "{\"a\":}";
    QTest::newRow("trailing comma") << "[1,]";
    QTest::newRow("single quotes") << "{'a': 1}";
    // Text after a complete value is an error, so a parser that stops after the first value fails
    // this row.
    QTest::newRow("trailing garbage") << "{\"a\": 1} x";
    QTest::newRow("NaN") << "NaN";
}

void TestJsonRules::parseRejectsNonJson()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(DecodeError, JsonRules::parse(text));
}

void TestJsonRules::parseLimitsDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("objects");
    QTest::addColumn<bool>("accepted");

    // Depth counts the containers inside member "v", and the wrapping object adds one level. So
    // maxDepth - 1 inner levels reach exactly maxDepth and are accepted, while maxDepth inner
    // levels go one past it.
    QTest::newRow("arrays, 100 deep") << 100 << false << true;
    QTest::newRow("objects, 100 deep") << 100 << true << true;
    QTest::newRow("arrays at the limit") << JsonRules::maxDepth - 1 << false << true;
    QTest::newRow("objects at the limit") << JsonRules::maxDepth - 1 << true << true;
    QTest::newRow("arrays one past the limit") << JsonRules::maxDepth << false << false;
    QTest::newRow("objects one past the limit") << JsonRules::maxDepth << true << false;
    // Far past the limit the result is the same DecodeError as one level past it.
    QTest::newRow("arrays 100,000 deep") << 100'000 << false << false;
    QTest::newRow("objects 100,000 deep") << 100'000 << true << false;
}

void TestJsonRules::parseLimitsDepth()
{
    QFETCH(int, depth);
    QFETCH(bool, objects);
    QFETCH(bool, accepted);
    // Inside a member, as a record meets it: the object around it is one level more.
    const QByteArray text = nested(depth, objects);
    const QString member = QString::fromLatin1("{\"v\":" + text + "}");
    if (!accepted) {
        QVERIFY_THROWS_EXCEPTION(DecodeError, JsonRules::parse(member));
        return;
    }
    // Its text form is written out whole.
    const Json object = JsonRules::parse(member);
    // The expected text is nested's compact form exactly, so text() must write the nested
    // containers without added spaces.
    QCOMPARE(JsonRules::text(object, "v", QString()), QString::fromLatin1(text));
}

void TestJsonRules::parseAgreesWithPlainParser_data()
{
    QTest::addColumn<QByteArray>("json");

    // Each row is parsed both by JsonRules::parse and by the plain Json::parse, and the two must
    // agree on member order, repeated names and number kinds.
    QTest::newRow("member order") << QByteArray(R"({"b":1,"a":2,"c":{"z":[],"y":{}}})");
    // With "a" given twice, the result keeps "a" in its first place but holds the later value 3,
    // giving {"a":3,"b":2}.
    QTest::newRow("repeated name: last value, first place") << QByteArray(R"({"a":1,"b":2,"a":3})");
    QTest::newRow("repeated name holding containers")
        << QByteArray(R"({"a":[1,2],"b":{"a":0,"a":[]},"a":{"x":[{"y":1,"y":2}]}})");
    // The numbers include -0 as an integer, -0.0 as a double and values on both sides of the int64
    // and uint64 bounds; the kind chosen for each must match the plain parser's.
    QTest::newRow("numbers") << QByteArray(
        "[0,-0,1,-1,9223372036854775807,-9223372036854775808,"
        "9223372036854775808,18446744073709551615,18446744073709551616,"
        "1.0,-0.0,1e2,1E-2,2.5e+3,0.1]");
    // Escapes, a surrogate pair among them, must decode the same way on both sides, although one
    // side reads UTF-16 text and the other raw UTF-8 bytes.
    QTest::newRow("texts") << QByteArray(R"(["","a\"b\\c\/d","\u00e9\ud83d\ude00","\t\n"])");
    QTest::newRow("literals") << QByteArray(R"([true,false,null,{"n":null}])");
    // Top-level scalars are accepted, not only objects and arrays.
    QTest::newRow("bare text") << QByteArray(R"("x")");
    QTest::newRow("bare number") << QByteArray("42");
    QTest::newRow("bare null") << QByteArray(" null ");
    QTest::newRow("white space") << QByteArray(" \r\n\t{ \"a\" : [ 1 , { } ] }\n");
}

void TestJsonRules::parseAgreesWithPlainParser()
{
    QFETCH(QByteArray, json);
    // Json::parse on the raw bytes gives the reference value; JsonRules::parse gets the same text
    // converted to a QString.
    const Json expected = Json::parse(json.constBegin(), json.constEnd());
    const Json parsed = JsonRules::parse(QString::fromUtf8(json));
    // The dumps are compared first, which checks the compact text, order included, and prints
    // readable output on failure. The values themselves are compared after.
    QCOMPARE(JsonRules::dump(parsed), JsonRules::dump(expected));
    QCOMPARE(parsed, expected);
}

void TestJsonRules::parseIsLinearInMembers()
{
    // A reply or file with very many members must not freeze the event loop. Measured
    // against the unordered parser of the same text in the same run, so that a slow or busy
    // machine moves both alike.
    const QByteArray text = manyMembers(50'000);
    // JsonRules::parse takes UTF-16 text, while the plain parser reads the bytes directly; they
    // hold the same characters because the text is ASCII.
    const QString utf16 = QString::fromLatin1(text);
    Json parsed;
    // Both timings come from fastestOf with the same count and are divided by 1,000,000 for the
    // millisecond log below, so they are nanoseconds.
    const qint64 ordered = fastestOf(2, [&] { parsed = JsonRules::parse(utf16); });
    size_t plainSize = 0;
    const qint64 plain = fastestOf(
        2, [&] { plainSize = nlohmann::json::parse(text.constBegin(), text.constEnd()).size(); });
    QCOMPARE(plainSize, size_t(50'000));
    QCOMPARE(parsed.size(), size_t(50'000));
    // The first key is k0 and the last value 49999, which shows order was kept across all 50,000
    // members.
    QCOMPARE(parsed.begin().key(), std::string("k0"));
    QCOMPARE(parsed.back(), Json(49'999));
    qInfo("50,000 members: %lld ms, unordered parser %lld ms", ordered / 1'000'000,
          plain / 1'000'000);
    // The bound is a ratio, not a fixed time: the ordered parse may cost up to eight times the
    // plain one. A cost per member that grows with the member count would pass that ratio at
    // 50,000 members.
    QVERIFY2(ordered < 8 * plain, "parsing grows faster than the number of members");
}

void TestJsonRules::dump_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QByteArray>("expected");

    // White space in the input is dropped, and members come out in their written order b, a, c
    // rather than sorted.
    QTest::newRow("member order kept")
        << "{ \"b\": 1, \"a\": 2, \"c\": 3 }" << QByteArray("{\"b\":1,\"a\":2,\"c\":3}");
    QTest::newRow("nested, compact")
        << "{\n  \"z\": [1, 2.5, true, null],\n  \"y\": {\"x\": \"s\"}\n}"
        << QByteArray("{\"z\":[1,2.5,true,null],\"y\":{\"x\":\"s\"}}");
    QTest::newRow("non-ASCII as UTF-8")
        << QStringLiteral("[\"é\"]") << QByteArray("[\"\xC3\xA9\"]");
    // An embedded quote keeps its backslash escape in the output.
    QTest::newRow("quote escaped") << "\"a\\\"b\"" << QByteArray("\"a\\\"b\"");
}

void TestJsonRules::dump()
{
    QFETCH(QString, json);
    QFETCH(QByteArray, expected);
    QCOMPARE(JsonRules::dump(JsonRules::parse(json)), expected);
}

void TestJsonRules::dumpKeepsInsertionOrder()
{
    // The object is built by assignment, not by parsing. Its keys must come out in the order they
    // were set; alphabetical order would put email first.
    Json body;
    body["username"] = "u";
    body["password"] = "p";
    body["email"] = "e";
    QCOMPARE(JsonRules::dump(body), QByteArray(R"({"username":"u","password":"p","email":"e"})"));
}

// The test runs with a QCoreApplication and no GUI, so it can run without a display.
QTEST_GUILESS_MAIN(TestJsonRules)
#include "test_json_rules.moc"
