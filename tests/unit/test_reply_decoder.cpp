#include "core/errors.h"
#include "core/json_rules.h"
#include "core/reply_decoder.h"

#include <QtTest>

namespace {

// Table columns shared by both tests; `failure` rows expect a DecodeError.
void addColumns()
{
    QTest::addColumn<bool>("hasHeader");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<QVariant>("expected");
}

void decodes(const char *row, const char *header, const QByteArray &body, const QVariant &expected)
{
    QTest::newRow(row) << (header != nullptr) << QByteArray(header) << body << false << expected;
}

void fails(const char *row, const char *header, const QByteArray &body)
{
    QTest::newRow(row) << (header != nullptr) << QByteArray(header) << body << true << QVariant();
}

constexpr const char *noHeader = nullptr;

} // namespace

class TestReplyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void json_data();
    void json();
};

void TestReplyDecoder::text_data()
{
    addColumns();
    const QByteArray eAcuteUtf8("\xC3\xA9");
    const QByteArray eAcuteLatin1("\xE9");
    const QString eAcute = QStringLiteral("é");

    // UTF-8: application/json without a charset, or a charset that names it.
    decodes("json without charset", "application/json", eAcuteUtf8, eAcute);
    decodes("json type in upper case", "Application/JSON", eAcuteUtf8, eAcute);
    decodes("json, four-byte sequence", "application/json", "\xF0\x9F\x98\x80",
            QStringLiteral("😀"));
    decodes("charset UTF-8", "text/html; charset=UTF-8", eAcuteUtf8, eAcute);
    decodes("charset utf-8", "text/html; charset=utf-8", eAcuteUtf8, eAcute);
    decodes("charset csUTF8", "text/plain; charset=csUTF8", eAcuteUtf8, eAcute);
    decodes("quoted charset", "text/html; charset=\"utf-8\"", eAcuteUtf8, eAcute);
    decodes("parameter name in any case", "text/html; CharSet=utf-8", eAcuteUtf8, eAcute);
    decodes("no space after semicolon", "text/html;charset=utf-8", eAcuteUtf8, eAcute);
    decodes("spaces after semicolon", "text/html;   charset=utf-8", eAcuteUtf8, eAcute);
    decodes("tab after semicolon", "text/html;\tcharset=utf-8", eAcuteUtf8, eAcute);
    decodes("space before semicolon", "text/html ; charset=utf-8", eAcuteUtf8, eAcute);
    decodes("space around the whole value", "  application/json  ", eAcuteUtf8, eAcute);
    decodes("charset among other parameters",
            "text/html; q=1; charset=utf-8; format=\"flowed\"", eAcuteUtf8, eAcute);

    // Strict UTF-8.
    fails("json, Latin-1 byte", "application/json", eAcuteLatin1);
    fails("json, bad continuation byte", "application/json", "\xC3\x28");
    fails("json, sequence cut at the end", "application/json", "ab\xC3");
    fails("json, overlong form", "application/json", "\xC0\xAF");
    fails("json, encoded surrogate", "application/json", "\xED\xA0\x80");
    fails("json, beyond U+10FFFF", "application/json", "\xF4\x90\x80\x80");
    fails("charset utf-8, Latin-1 byte", "text/html; charset=utf-8", eAcuteLatin1);

    // ISO-8859-1: one character per byte.
    decodes("html without charset", "text/html", eAcuteLatin1, eAcute);
    decodes("html without charset, UTF-8 bytes", "text/html", eAcuteUtf8, QStringLiteral("Ã©"));
    decodes("json variant without charset", "application/problem+json", eAcuteLatin1, eAcute);
    decodes("no header", noHeader, eAcuteLatin1, eAcute);
    decodes("no header, high bytes", noHeader, "\x80\xFF", QStringLiteral("\u0080\u00FF"));
    decodes("charset ISO-8859-1 on json", "application/json; charset=ISO-8859-1",
            eAcuteLatin1, eAcute);
    decodes("charset latin1", "application/json; charset=latin1", eAcuteLatin1, eAcute);
    decodes("charset l1", "application/json; charset=l1", eAcuteLatin1, eAcute);
    decodes("charset IBM819", "application/json; charset=IBM819", eAcuteLatin1, eAcute);
    decodes("quoted charset iso_8859-1:1987", "application/json; charset=\"iso_8859-1:1987\"",
            eAcuteLatin1, eAcute);
    decodes("unknown charset utf-16", "application/json; charset=utf-16", eAcuteLatin1, eAcute);
    decodes("unknown charset windows-1252", "application/json; charset=windows-1252",
            "\x80", QStringLiteral("\u0080"));
    decodes("utf8 is no registered name", "application/json; charset=utf8", eAcuteUtf8,
            QStringLiteral("Ã©"));
    decodes("empty quoted charset", "application/json; charset=\"\"", eAcuteLatin1, eAcute);

    // US-ASCII, strict.
    decodes("charset US-ASCII", "application/json; charset=US-ASCII", "{}", "{}");
    decodes("charset us-ascii", "text/plain; charset=us-ascii", "abc", "abc");
    decodes("charset ascii", "text/plain; charset=ascii", "abc", "abc");
    decodes("charset ASCII", "text/plain; charset=ASCII", "abc", "abc");
    decodes("charset us", "text/plain; charset=us", "abc", "abc");
    decodes("charset csASCII", "text/plain; charset=csASCII", "abc", "abc");
    decodes("charset ANSI_X3.4-1968", "text/plain; charset=ANSI_X3.4-1968", "abc", "abc");
    decodes("ascii, byte 127", "text/plain; charset=us-ascii", "a\x7F", QStringLiteral("a\u007F"));
    fails("ascii, byte above 127", "text/plain; charset=US-ASCII", eAcuteLatin1);
    fails("ascii, byte 128", "application/json; charset=ascii", "\"\x80\"");

    // A Content-Type that cannot be parsed, whatever the body.
    fails("empty header", "", "{}");
    fails("type only", "application", "{}");
    fails("no subtype", "application/", "{}");
    fails("no type", "/json", "{}");
    fails("space instead of slash", "application json", "{}");
    fails("parameter without value", "application/json; charset", "{}");
    fails("parameter with empty value", "application/json; charset=", "{}");
    fails("semicolon without parameter", "application/json;", "{}");
    fails("trailing semicolon", "application/json; charset=utf-8;", "{}");
    fails("parameter without semicolon", "application/json charset=utf-8", "{}");
    fails("space around equals sign", "application/json; charset = utf-8", "{}");
    fails("unterminated quote", "text/html; charset=\"unterminated", "{}");
    fails("two media types", "application/json, text/html", "{}");
    fails("colon outside quotes", "application/json; charset=iso_8859-1:1987", "{}");
}

void TestReplyDecoder::text()
{
    QFETCH(bool, hasHeader);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    QFETCH(bool, failure);
    QFETCH(QVariant, expected);

    const std::optional<QByteArray> contentType =
        hasHeader ? std::optional(header) : std::nullopt;
    if (failure)
        QVERIFY_THROWS_EXCEPTION(DecodeError, ReplyDecoder::text(contentType, body));
    else
        QCOMPARE(ReplyDecoder::text(contentType, body), expected.toString());
}

void TestReplyDecoder::json_data()
{
    addColumns();

    decodes("object, UTF-8", "application/json", "{\"a\": \"\xC3\xA9\", \"b\": [1, 2.5]}",
            QByteArray("{\"a\":\"\xC3\xA9\",\"b\":[1,2.5]}"));
    decodes("object, Latin-1 without header", noHeader, "{\"a\":\"\xE9\"}",
            QByteArray("{\"a\":\"\xC3\xA9\"}"));
    decodes("array", "application/json; charset=utf-8", "[1, \"x\"]", QByteArray("[1,\"x\"]"));
    decodes("white space around", "application/json", " \r\n{\"a\": 1}\n ",
            QByteArray("{\"a\":1}"));
    decodes("null", "application/json", "null", QByteArray("null"));
    fails("html page", "text/html", "<html><body>Bad gateway</body></html>");
    fails("empty body", "application/json", "");
    fails("cut short", "application/json", "{\"a\":");
    fails("JSON followed by more", "application/json", "{} {}");
    fails("malformed UTF-8", "application/json", "{\"a\":\"\xE9\"}");
    fails("unparseable header, valid JSON", "application/", "{}");
}

void TestReplyDecoder::json()
{
    QFETCH(bool, hasHeader);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    QFETCH(bool, failure);
    QFETCH(QVariant, expected);

    const std::optional<QByteArray> contentType =
        hasHeader ? std::optional(header) : std::nullopt;
    if (failure)
        QVERIFY_THROWS_EXCEPTION(DecodeError, ReplyDecoder::json(contentType, body));
    else
        QCOMPARE(JsonRules::dump(ReplyDecoder::json(contentType, body)), expected.toByteArray());
}

QTEST_GUILESS_MAIN(TestReplyDecoder)
#include "test_reply_decoder.moc"
