/*
 * Turns an HTTP reply body into text in the character set its Content-Type header selects, then
 * into JSON. charsetFor parses the header with parseMediaType, which runs one HeaderScanner
 * forward over the bytes, and maps any charset parameter through charsetNamed. text() then decodes
 * UTF-8 and US-ASCII strictly and Latin-1 byte for byte. A missing header means Latin-1; a header
 * that does not parse throws DecodeError rather than being guessed at.
 */
#include "reply_decoder.h"

#include "errors.h"

#include <QHash>
#include <QStringDecoder>
#include <cstring>

namespace {

// The parsed header: type and subtype joined and lower-cased, and the charset value with its case
// kept; when charset repeats, the last one wins.
struct MediaType
{
    QString type; // "type/subtype", lower case
    std::optional<QString> charset;
};

// Refuses control bytes, DEL, space, tab and the separators; bytes from 0x80 up pass, and token()
// keeps them as Latin-1 characters.
bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x1F || u == 0x7F)
        return false;
    return !std::strchr("()<>@,;:\"\\/[]?={} \t", c);
}

// A left-to-right scan of a header with one position; each step only moves forward, so a
// header of any length costs time in proportion to it.
class HeaderScanner
{
public:
    explicit HeaderScanner(const QByteArray &header) : m_s(header) { }

    bool atEnd() const { return m_pos == m_s.size(); }

    // *( [CRLF] 1*( SP / HTAB ) )
    void skipWhiteSpace()
    {
        // A CRLF is skipped only when a space or tab follows it, so a folded line continues. A
        // bare trailing CRLF stays unread, atEnd() stays false, and parseMediaType refuses the
        // header: "a/b\r\n" is refused, "a/b\r\n ;c=d" is accepted.
        for (;;) {
            qsizetype p = m_pos;
            if (p + 1 < m_s.size() && m_s[p] == '\r' && m_s[p + 1] == '\n')
                p += 2;
            if (p >= m_s.size() || (m_s[p] != ' ' && m_s[p] != '\t'))
                return;
            while (p < m_s.size() && (m_s[p] == ' ' || m_s[p] == '\t'))
                ++p;
            m_pos = p;
        }
    }

    bool literal(char c)
    {
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    std::optional<QString> token()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && isTokenChar(m_s[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return QString::fromLatin1(m_s.constData() + start, m_pos - start);
    }

    // DQUOTE *( qdtext / "\" any byte but LF ) DQUOTE, unescaped; the position stays where
    // it was when there is none.
    std::optional<QString> quotedString()
    {
        if (m_pos >= m_s.size() || m_s[m_pos] != '"')
            return std::nullopt;
        // Builds the value on a local index and moves m_pos only at the closing quote. An
        // unterminated string, a backslash at the end or before LF, or a raw control byte (tab
        // included) returns none with the position unmoved.
        QByteArray value;
        for (qsizetype p = m_pos + 1; p < m_s.size(); ++p) {
            const char c = m_s[p];
            if (c == '"') {
                m_pos = p + 1;
                return QString::fromLatin1(value);
            }
            if (c == '\\') {
                if (p + 1 >= m_s.size() || m_s[p + 1] == '\n')
                    return std::nullopt;
                value += m_s[++p];
                continue;
            }
            const auto u = static_cast<unsigned char>(c);
            if (u <= 0x1F || u == 0x7F)
                return std::nullopt;
            value += c;
        }
        return std::nullopt;
    }

private:
    // A reference, not a copy: the scanner must not outlive the header it was given.
    const QByteArray &m_s;
    qsizetype m_pos = 0;
};

// type "/" subtype *( ";" OWS attribute "=" ( token / quoted-string ) OWS ), as in RFC 7231.
std::optional<MediaType> parseMediaType(const QByteArray &header)
{
    // Whitespace may come before the type, after the subtype and around each parameter, but not
    // around "/" or "=". Anything left after the last parameter refuses the whole header. Example:
    // "Application/JSON; Charset=\"UTF-8\"" gives type "application/json" and charset "UTF-8".
    HeaderScanner scan(header);
    scan.skipWhiteSpace();
    const auto type = scan.token();
    if (!type || !scan.literal('/'))
        return std::nullopt;
    const auto subtype = scan.token();
    if (!subtype)
        return std::nullopt;
    scan.skipWhiteSpace();

    MediaType result{(*type + QLatin1Char('/') + *subtype).toLower(), {}};
    while (scan.literal(';')) {
        scan.skipWhiteSpace();
        const auto attribute = scan.token();
        if (!attribute || !scan.literal('='))
            return std::nullopt;
        // A quote is not a token byte, so token() returns none without moving, and quotedString()
        // starts at the quote.
        auto value = scan.token();
        if (!value)
            value = scan.quotedString();
        if (!value)
            return std::nullopt;
        scan.skipWhiteSpace();
        if (attribute->compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0)
            result.charset = *value;
    }
    if (!scan.atEnd())
        return std::nullopt;
    return result;
}

enum class Charset { Utf8, Latin1, Ascii };

// Names and aliases from the IANA character-set registry, plus the plain "ascii".
std::optional<Charset> charsetNamed(const QString &name)
{
    static const QHash<QString, Charset> names{
        {QStringLiteral("utf-8"), Charset::Utf8},
        {QStringLiteral("csutf8"), Charset::Utf8},
        {QStringLiteral("iso_8859-1:1987"), Charset::Latin1},
        {QStringLiteral("iso-ir-100"), Charset::Latin1},
        {QStringLiteral("iso_8859-1"), Charset::Latin1},
        {QStringLiteral("iso-8859-1"), Charset::Latin1},
        {QStringLiteral("latin1"), Charset::Latin1},
        {QStringLiteral("l1"), Charset::Latin1},
        {QStringLiteral("ibm819"), Charset::Latin1},
        {QStringLiteral("cp819"), Charset::Latin1},
        {QStringLiteral("csisolatin1"), Charset::Latin1},
        {QStringLiteral("us-ascii"), Charset::Ascii},
        {QStringLiteral("iso-ir-6"), Charset::Ascii},
        {QStringLiteral("ansi_x3.4-1968"), Charset::Ascii},
        {QStringLiteral("ansi_x3.4-1986"), Charset::Ascii},
        {QStringLiteral("iso_646.irv:1991"), Charset::Ascii},
        {QStringLiteral("iso646-us"), Charset::Ascii},
        {QStringLiteral("us"), Charset::Ascii},
        {QStringLiteral("ibm367"), Charset::Ascii},
        {QStringLiteral("cp367"), Charset::Ascii},
        {QStringLiteral("csascii"), Charset::Ascii},
        {QStringLiteral("ascii"), Charset::Ascii},
    };
    const auto it = names.constFind(name.toLower());
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

// An unknown charset name also means Latin-1, not an error. With no charset, only application/json
// means UTF-8: "text/plain; charset=koi8-r" and "text/html" both give Latin-1.
Charset charsetFor(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return Charset::Latin1;
    const auto media = parseMediaType(*contentType);
    if (!media)
        throw DecodeError("unparseable Content-Type: " + contentType->toStdString());
    if (media->charset)
        return charsetNamed(*media->charset).value_or(Charset::Latin1);
    return media->type == QLatin1String("application/json") ? Charset::Utf8 : Charset::Latin1;
}

} // namespace

namespace ReplyDecoder {

QString text(const std::optional<QByteArray> &contentType, const QByteArray &body)
{
    switch (charsetFor(contentType)) {
    case Charset::Utf8: {
        // Decodes the whole body in one call; an invalid sequence sets hasError() and throws
        // instead of leaving replacement characters.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString out = decoder.decode(body);
        if (decoder.hasError())
            throw DecodeError("reply is not valid UTF-8");
        return out;
    }
    // Every byte must be below 128, and for those bytes fromLatin1 yields the same characters as
    // ASCII.
    case Charset::Ascii:
        for (const char c : body) {
            if (static_cast<unsigned char>(c) > 127)
                throw DecodeError("reply is not valid US-ASCII");
        }
        return QString::fromLatin1(body);
    case Charset::Latin1: break;
    }
    return QString::fromLatin1(body);
}

Json json(const std::optional<QByteArray> &contentType, const QByteArray &body)
{
    return JsonRules::parse(text(contentType, body));
}

} // namespace ReplyDecoder
