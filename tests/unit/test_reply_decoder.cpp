/*
 * Table-driven Qt tests for ReplyDecoder::text and ReplyDecoder::json, plus one timing test of
 * Content-Type parsing. Each *_data slot fills the same five-column table through the decodes and
 * fails helpers, and Qt Test then runs the matching slot once per row. That slot turns hasHeader
 * into an optional Content-Type and then either expects a DecodeError or compares the result. Text
 * results are compared as QString. JSON results are first rendered with JsonRules::dump and
 * compared as compact bytes. The timing test measures with fastestOf and checks that one long
 * header costs about as much as many short headers holding the same bytes.
 */
#include "core/errors.h"
#include "core/json_rules.h"
#include "core/reply_decoder.h"
#include "support/fastest_of.h"

#include <QtTest>

namespace {

// Table columns shared by both tests; `failure` rows expect a DecodeError.
void addColumns()
{
    // Kept separate from header because QByteArray(nullptr) and QByteArray("") are both empty, so
    // only this flag tells "no header" apart from the empty header that must fail.
    QTest::addColumn<bool>("hasHeader");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("failure");
    // A QVariant lets text rows hold a QString and json rows hold compact JSON bytes; failure rows
    // hold an invalid QVariant that is never read.
    QTest::addColumn<QVariant>("expected");
}

void decodes(const char *row, const char *header, const QByteArray &body, const QVariant &expected)
{
    // The header pointer is tested before conversion, because the conversion loses the difference
    // between null and empty.
    QTest::newRow(row) << (header != nullptr) << QByteArray(header) << body << false << expected;
}

void fails(const char *row, const char *header, const QByteArray &body)
{
    QTest::newRow(row) << (header != nullptr) << QByteArray(header) << body << true << QVariant();
}

constexpr const char *noHeader = nullptr;

// A Content-Type of about `size` bytes: many parameters, the charset last.
QByteArray longContentType(int size)
{
    QByteArray header("text/plain");
    // Even i appends a quoted value with an escaped quote and odd i a bare token, so both value
    // paths are exercised; i=0 adds `; p0="v\"w"` and i=1 adds `; p1=v`. The loop stops only after
    // passing size, so the result ends up slightly longer than asked.
    for (int i = 0; header.size() < size; ++i)
        header += "; p" + QByteArray::number(i) + (i % 2 ? "=v" : "=\"v\\\"w\"");
    // The charset comes last, so a decoder only finds UTF-8, and turns the two-byte body into é,
    // after scanning every earlier parameter.
    return header + "; charset=utf-8";
}

} // namespace

class TestReplyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void json_data();
    void json();
    void longContentTypeIsQuick();
};

void TestReplyDecoder::text_data()
{
    addColumns();
    // The same character as UTF-8 bytes, as a Latin-1 byte and as a QString, so each row's
    // expected text shows which decoding was chosen.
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
    decodes("charset among other parameters", "text/html; q=1; charset=utf-8; format=\"flowed\"",
            eAcuteUtf8, eAcute);
    decodes("escapes in a quoted charset", "text/html; charset=\"u\\tf\\-8\"", eAcuteUtf8, eAcute);
    decodes("escaped quote in another parameter",
            "text/html; title=\"a \\\"b\\\" c\"; charset=utf-8", eAcuteUtf8, eAcute);
    decodes("folded white space", "text/html;\r\n charset=utf-8\r\n\t", eAcuteUtf8, eAcute);
    // The Latin-1 byte decodes to é only if the later latin1 parameter wins; under the earlier
    // utf-8 it would be rejected.
    decodes("the last charset counts", "text/html; charset=utf-8; charset=latin1", eAcuteLatin1,
            eAcute);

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
    // UTF-8 bytes under a Latin-1 type give two characters, so the body itself is never used to
    // guess the encoding.
    decodes("html without charset, UTF-8 bytes", "text/html", eAcuteUtf8, QStringLiteral("Ã©"));
    decodes("json variant without charset", "application/problem+json", eAcuteLatin1, eAcute);
    // With no header at all the fallback is Latin-1, not UTF-8.
    decodes("no header", noHeader, eAcuteLatin1, eAcute);
    decodes("no header, high bytes", noHeader, "\x80\xFF", QStringLiteral("\u0080\u00FF"));
    decodes("charset ISO-8859-1 on json", "application/json; charset=ISO-8859-1", eAcuteLatin1,
            eAcute);
    decodes("charset latin1", "application/json; charset=latin1", eAcuteLatin1, eAcute);
    decodes("charset l1", "application/json; charset=l1", eAcuteLatin1, eAcute);
    decodes("charset IBM819", "application/json; charset=IBM819", eAcuteLatin1, eAcute);
    decodes("quoted charset iso_8859-1:1987", "application/json; charset=\"iso_8859-1:1987\"",
            eAcuteLatin1, eAcute);
    // Charsets outside the accepted names fall back to Latin-1 instead of failing; the
    // windows-1252 row shows byte 0x80 becoming U+0080, one character per byte.
    decodes("unknown charset utf-16", "application/json; charset=utf-16", eAcuteLatin1, eAcute);
    decodes("unknown charset windows-1252", "application/json; charset=windows-1252", "\x80",
            QStringLiteral("\u0080"));
    // Spelled without the hyphen, this name falls back to Latin-1 like any unknown charset.
    decodes("utf8 is no registered name", "application/json; charset=utf8", eAcuteUtf8,
            QStringLiteral("Ã©"));
    // An empty quoted charset is accepted and falls back, while an empty unquoted value fails
    // further down.
    decodes("empty quoted charset", "application/json; charset=\"\"", eAcuteLatin1, eAcute);

    // US-ASCII, strict.
    decodes("charset US-ASCII", "application/json; charset=US-ASCII", "{}", "{}");
    decodes("charset us-ascii", "text/plain; charset=us-ascii", "abc", "abc");
    decodes("charset ascii", "text/plain; charset=ascii", "abc", "abc");
    decodes("charset ASCII", "text/plain; charset=ASCII", "abc", "abc");
    decodes("charset us", "text/plain; charset=us", "abc", "abc");
    decodes("charset csASCII", "text/plain; charset=csASCII", "abc", "abc");
    decodes("charset ANSI_X3.4-1968", "text/plain; charset=ANSI_X3.4-1968", "abc", "abc");
    // The US-ASCII boundary: byte 127 is accepted and bytes from 128 up throw.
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
    // The same value is accepted when quoted, as in the iso_8859-1:1987 row above.
    fails("colon outside quotes", "application/json; charset=iso_8859-1:1987", "{}");
    // A CRLF counts as folding only when white space follows it.
    fails("line break without a fold", "text/html;\r\ncharset=utf-8", "{}");
    fails("bare line feed", "text/html;\n charset=utf-8", "{}");
    fails("control character in quotes", "text/html; charset=\"utf-8\x01\"", "{}");
    fails("escaped line feed in quotes", "text/html; charset=\"utf\\\n-8\"", "{}");
    fails("quote left open by an escape", "text/html; charset=\"utf-8\\\"", "{}");
    fails("text after the closing quote", "text/html; charset=\"utf-8\"x", "{}");
}

void TestReplyDecoder::text()
{
    QFETCH(bool, hasHeader);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    QFETCH(bool, failure);
    QFETCH(QVariant, expected);

    // An empty but present header reaches the decoder as a present empty value, which the "empty
    // header" row expects to fail.
    const std::optional<QByteArray> contentType = hasHeader ? std::optional(header) : std::nullopt;
    if (failure)
        QVERIFY_THROWS_EXCEPTION(DecodeError, ReplyDecoder::text(contentType, body));
    else
        QCOMPARE(ReplyDecoder::text(contentType, body), expected.toString());
}

void TestReplyDecoder::json_data()
{
    addColumns();

    // Expected values are in dump's compact form, so one comparison checks the parse, the numbers
    // and the charset handling together.
    decodes("object, UTF-8", "application/json", "{\"a\": \"\xC3\xA9\", \"b\": [1, 2.5]}",
            QByteArray("{\"a\":\"\xC3\xA9\",\"b\":[1,2.5]}"));
    // With no header the body is read as Latin-1, and dump then writes é back out as UTF-8 bytes.
    decodes("object, Latin-1 without header", noHeader, "{\"a\":\"\xE9\"}",
            QByteArray("{\"a\":\"\xC3\xA9\"}"));
    decodes("array", "application/json; charset=utf-8", "[1, \"x\"]", QByteArray("[1,\"x\"]"));
    decodes("white space around", "application/json", " \r\n{\"a\": 1}\n ",
            QByteArray("{\"a\":1}"));
    decodes("null", "application/json", "null", QByteArray("null"));
    // The html page fails because its body is not JSON; its Content-Type is not named as the
    // cause.
    fails("html page", "text/html", "<html><body>Bad gateway</body></html>");
    fails("empty body", "application/json", "");
    fails("cut short", "application/json", "{\"a\":");
    fails("JSON followed by more", "application/json", "{} {}");
    // Invalid UTF-8 inside a string must throw rather than be replaced.
    fails("malformed UTF-8", "application/json", "{\"a\":\"\xE9\"}");
    // The header error wins even though the body is valid JSON.
    fails("unparseable header, valid JSON", "application/", "{}");
}

void TestReplyDecoder::json()
{
    QFETCH(bool, hasHeader);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    QFETCH(bool, failure);
    QFETCH(QVariant, expected);

    const std::optional<QByteArray> contentType = hasHeader ? std::optional(header) : std::nullopt;
    if (failure)
        QVERIFY_THROWS_EXCEPTION(DecodeError, ReplyDecoder::json(contentType, body));
    else
        QCOMPARE(JsonRules::dump(ReplyDecoder::json(contentType, body)), expected.toByteArray());
}

void TestReplyDecoder::longContentTypeIsQuick()
{
    // A hostile header must not block the event loop: one 80 KB header costs about what the
    // same bytes cost in headers of 1 KB, measured in the same run.
    const QByteArray body("\xC3\xA9");
    const QByteArray longHeader = longContentType(80 * 1024);
    const QByteArray shortHeader = longContentType(1024);
    // Integer division keeps the short runs from together parsing more bytes than the long header
    // holds.
    const int shortRuns = int(longHeader.size() / shortHeader.size());
    QString decoded;
    // The time is later divided by 1000 and printed as microseconds.
    const qint64 once = fastestOf(3, [&] { decoded = ReplyDecoder::text(longHeader, body); });
    // Checking the decoded value keeps an early exit from passing as fast parsing.
    QCOMPARE(decoded, QStringLiteral("é"));
    const qint64 inPieces = fastestOf(3, [&] {
        for (int run = 0; run < shortRuns; ++run)
            decoded = ReplyDecoder::text(shortHeader, body);
    });
    QCOMPARE(decoded, QStringLiteral("é"));
    qInfo("%lld KB at once: %lld us; in %d headers: %lld us", qlonglong(longHeader.size() / 1024),
          once / 1000, shortRuns, inPieces / 1000);
    // Linear parsing keeps the ratio near 1. A parser quadratic in length would cost L² once
    // against shortRuns·(L/shortRuns)², about 80 times more, so a factor of 8 leaves room for
    // timing noise but still catches that growth.
    QVERIFY2(once < 8 * inPieces, "Content-Type parsing grows faster than its length");
}

QTEST_GUILESS_MAIN(TestReplyDecoder)
#include "test_reply_decoder.moc"
