#include "reply_decoder.h"

#include "errors.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

struct MediaType
{
    QString type;    // "type/subtype", lower case
    std::optional<QString> charset;
};

// type "/" subtype *( ";" OWS attribute "=" ( token / quoted-string ) OWS ), as in RFC 7231.
std::optional<MediaType> parseMediaType(const QByteArray &header)
{
    static const QRegularExpression ws(QStringLiteral(R"(\G(?:(?:\r\n)?[ \t]+)*)"));
    static const QRegularExpression token(QStringLiteral(R"(\G[^()<>@,;:"\\/\[\]?={} \t\x00-\x1F\x7F]+)"));
    static const QRegularExpression quoted(QStringLiteral(R"re(\G"((?:[^"\x00-\x1F\x7F\\]|\\.)*)")re"));
    static const QRegularExpression escape(QStringLiteral(R"(\\(.))"));

    const QString s = QString::fromLatin1(header);
    qsizetype pos = 0;
    auto scan = [&](const QRegularExpression &re) -> std::optional<QRegularExpressionMatch> {
        auto m = re.match(s, pos, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            return std::nullopt;
        pos = m.capturedEnd();
        return m;
    };
    auto literal = [&](QChar c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };

    scan(ws);
    const auto type = scan(token);
    if (!type || !literal(QLatin1Char('/')))
        return std::nullopt;
    const auto subtype = scan(token);
    if (!subtype)
        return std::nullopt;
    scan(ws);

    MediaType result{(type->captured() + QLatin1Char('/') + subtype->captured()).toLower(), {}};
    while (literal(QLatin1Char(';'))) {
        scan(ws);
        const auto attribute = scan(token);
        if (!attribute || !literal(QLatin1Char('=')))
            return std::nullopt;
        QString value;
        if (const auto t = scan(token)) {
            value = t->captured();
        } else if (const auto q = scan(quoted)) {
            value = q->captured(1).replace(escape, QStringLiteral("\\1"));
        } else {
            return std::nullopt;
        }
        scan(ws);
        if (attribute->captured().compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0)
            result.charset = value;
    }
    if (pos != s.size())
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
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString out = decoder.decode(body);
        if (decoder.hasError())
            throw DecodeError("reply is not valid UTF-8");
        return out;
    }
    case Charset::Ascii:
        for (const char c : body) {
            if (static_cast<unsigned char>(c) > 127)
                throw DecodeError("reply is not valid US-ASCII");
        }
        return QString::fromLatin1(body);
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(body);
}

Json json(const std::optional<QByteArray> &contentType, const QByteArray &body)
{
    return JsonRules::parse(text(contentType, body));
}

} // namespace ReplyDecoder
