#include "core/errors.h"
#include "core/json_rules.h"

#include <QtTest>
#include <limits>

namespace {

// An object with the one member "v" holding `value` (JSON text); an empty `value` leaves
// the member out.
Json withMember(const QByteArray &value)
{
    return JsonRules::parse(QString::fromUtf8(value.isEmpty() ? QByteArray("{}")
                                                              : "{\"v\":" + value + "}"));
}

const QByteArray missing;

} // namespace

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
    QTest::newRow("empty text is not the default") << QByteArray("\"\"") << "";
    QTest::newRow("non-ASCII text") << QByteArray("\"Z\xC3\xBCrich\"") << QStringLiteral("Zürich");
    QTest::newRow("integer") << QByteArray("42") << "42";
    QTest::newRow("negative integer") << QByteArray("-7") << "-7";
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << "9223372036854775807";
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << "-9223372036854775808";
    QTest::newRow("whole double") << QByteArray("12.0") << "12.0";
    QTest::newRow("half") << QByteArray("0.5") << "0.5";
    QTest::newRow("exponent without fraction") << QByteArray("1e2") << "100.0";
    QTest::newRow("fraction") << QByteArray("12.5") << "12.5";
    QTest::newRow("negative fraction") << QByteArray("-1.5") << "-1.5";
    QTest::newRow("shortest round trip") << QByteArray("0.1") << "0.1";
    QTest::newRow("large whole double") << QByteArray("100000.0") << "100000.0";
    QTest::newRow("million by exponent") << QByteArray("2e6") << "2000000.0";
    QTest::newRow("small fraction") << QByteArray("0.0001") << "0.0001";
    QTest::newRow("above int64 is a double")
        << QByteArray("9223372036854775808") << "9223372036854775808.0";
    QTest::newRow("true") << QByteArray("true") << "true";
    QTest::newRow("false") << QByteArray("false") << "false";
    QTest::newRow("null gives the default") << QByteArray("null") << "D";
    QTest::newRow("missing gives the default") << missing << "D";
}

void TestJsonRules::text()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, expected);
    QCOMPARE(JsonRules::text(withMember(member), "v", QStringLiteral("D")), expected);
}

void TestJsonRules::textOfArrayOrObject_data()
{
    QTest::addColumn<QByteArray>("member");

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
    QVERIFY(!text.isEmpty());
    QCOMPARE(JsonRules::parse(text), object["v"]);
}

void TestJsonRules::integer_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<qint64>("expected");

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();

    QTest::newRow("integer") << QByteArray("42") << qint64(42);
    QTest::newRow("negative integer") << QByteArray("-42") << qint64(-42);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("int64 max number") << QByteArray("9223372036854775807") << max;
    QTest::newRow("int64 min number") << QByteArray("-9223372036854775808") << min;
    QTest::newRow("decimal text") << QByteArray("\"42\"") << qint64(42);
    QTest::newRow("text with spaces") << QByteArray("\" 42 \"") << qint64(42);
    QTest::newRow("text with tab and newline") << QByteArray("\"\\t42\\n\"") << qint64(42);
    QTest::newRow("leading zeros") << QByteArray("\"007\"") << qint64(7);
    QTest::newRow("hex") << QByteArray("\"0x1F\"") << qint64(31);
    QTest::newRow("hex with capital X") << QByteArray("\"0X1f\"") << qint64(31);
    QTest::newRow("negative hex") << QByteArray("\"-0x1f\"") << qint64(-31);
    QTest::newRow("plus sign") << QByteArray("\"+7\"") << qint64(7);
    QTest::newRow("minus sign") << QByteArray("\"-7\"") << qint64(-7);
    QTest::newRow("int64 max text") << QByteArray("\"9223372036854775807\"") << max;
    QTest::newRow("int64 min text") << QByteArray("\"-9223372036854775808\"") << min;
    QTest::newRow("above int64 text") << QByteArray("\"9223372036854775808\"") << qint64(99);
    QTest::newRow("below int64 text") << QByteArray("\"-9223372036854775809\"") << qint64(99);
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
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("typeError");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("text") << QByteArray("\"abc\"") << false << true << "abc";
    QTest::newRow("text keeps spaces") << QByteArray("\" x \"") << false << true << " x ";
    QTest::newRow("empty text") << QByteArray("\"\"") << false << true << "";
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
        QVERIFY_THROWS_EXCEPTION(TypeError, JsonRules::strictText(object, "v", "D"));
        return;
    }
    QCOMPARE(JsonRules::strictText(object, "v", QStringLiteral("D")),
             present ? value : QStringLiteral("D"));
}

void TestJsonRules::optionalStrictText_data()
{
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

    QTest::newRow("integer") << QByteArray("42") << true;
    QTest::newRow("negative integer") << QByteArray("-42") << true;
    QTest::newRow("whole double") << QByteArray("42.0") << false;
    QTest::newRow("exponent") << QByteArray("1e2") << false;
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << true;
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << true;
    QTest::newRow("above int64") << QByteArray("9223372036854775808") << false;
    QTest::newRow("uint64 max") << QByteArray("18446744073709551615") << false;
    QTest::newRow("below int64") << QByteArray("-9223372036854775809") << false;
    QTest::newRow("text of an integer") << QByteArray("\"42\"") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TestJsonRules::isInteger()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, expected);

    const Json value = JsonRules::parse(QString::fromUtf8(json));
    QCOMPARE(JsonRules::isInteger(value), expected);
    // Whatever is no integer but a number must be read as a double.
    if (!expected && value.is_number())
        QVERIFY(JsonRules::textOf(value).contains(QLatin1Char('.'))
                || JsonRules::textOf(value).contains(QLatin1Char('e')));
}

void TestJsonRules::parseRejectsNonJson_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("white space only") << " \n";
    QTest::newRow("plain word") << "abc";
    QTest::newRow("html") << "<html></html>";
    QTest::newRow("unclosed object") << "{\"a\": 1";
    QTest::newRow("missing value") << "{\"a\":}";
    QTest::newRow("trailing comma") << "[1,]";
    QTest::newRow("single quotes") << "{'a': 1}";
    QTest::newRow("trailing garbage") << "{\"a\": 1} x";
    QTest::newRow("NaN") << "NaN";
}

void TestJsonRules::parseRejectsNonJson()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(DecodeError, JsonRules::parse(text));
}

void TestJsonRules::dump_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("member order kept")
        << "{ \"b\": 1, \"a\": 2, \"c\": 3 }" << QByteArray("{\"b\":1,\"a\":2,\"c\":3}");
    QTest::newRow("nested, compact")
        << "{\n  \"z\": [1, 2.5, true, null],\n  \"y\": {\"x\": \"s\"}\n}"
        << QByteArray("{\"z\":[1,2.5,true,null],\"y\":{\"x\":\"s\"}}");
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("[\"é\"]") << QByteArray("[\"\xC3\xA9\"]");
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
    Json body;
    body["username"] = "u";
    body["password"] = "p";
    body["email"] = "e";
    QCOMPARE(JsonRules::dump(body), QByteArray(R"({"username":"u","password":"p","email":"e"})"));
}

QTEST_GUILESS_MAIN(TestJsonRules)
#include "test_json_rules.moc"
