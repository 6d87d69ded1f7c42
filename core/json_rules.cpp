#include "json_rules.h"

#include "errors.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace JsonRules {

Json parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    try {
        return Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Json::exception &e) {
        throw DecodeError(std::string("reply is not JSON: ") + e.what());
    }
}

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool isInteger(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

void typeError(std::string_view what, const Json &found, std::string_view expected)
{
    throw TypeError(std::string(what) + " is " + found.type_name() + ", expected "
                    + std::string(expected));
}

static QString doubleText(double d)
{
    char buffer[64];
    // The general shortest form would write 100000.0 as "1e+05"; keep plain digits
    // except for magnitudes that really need an exponent.
    const double magnitude = std::abs(d);
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto [end, ec] = plain
        ? std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed)
        : std::to_chars(buffer, buffer + sizeof buffer, d);
    QString out = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    // Shortest form drops the fraction of whole numbers; doubles always keep one.
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e'))
        && !out.contains(QLatin1String("inf")) && !out.contains(QLatin1String("nan")))
        out += QLatin1String(".0");
    return out;
}

QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (isInteger(value))
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return doubleText(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_null())
        return QStringLiteral("null");
    return QString::fromStdString(value.dump());
}

std::optional<qint64> parseInteger(const QString &text)
{
    const QString t = text.trimmed();
    int pos = 0;
    bool negative = false;
    if (pos < t.size() && (t[pos] == QLatin1Char('+') || t[pos] == QLatin1Char('-'))) {
        negative = t[pos] == QLatin1Char('-');
        ++pos;
    }
    int base = 10;
    if (pos + 1 < t.size() && t[pos] == QLatin1Char('0')
        && (t[pos + 1] == QLatin1Char('x') || t[pos + 1] == QLatin1Char('X'))) {
        base = 16;
        pos += 2;
    }
    if (pos >= t.size())
        return std::nullopt;
    // Accumulate as a magnitude so that the most negative value still fits.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<qint64>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<qint64>::max());
    std::uint64_t magnitude = 0;
    for (; pos < t.size(); ++pos) {
        const char16_t c = t[pos].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        if (digit >= base || magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

QString text(const Json &object, std::string_view key, const QString &fallback)
{
    const Json *value = member(object, key);
    return value ? textOf(*value) : fallback;
}

qint64 integer(const Json &object, std::string_view key, qint64 fallback)
{
    const Json *value = member(object, key);
    if (value && isInteger(*value))
        return value->get<qint64>();
    return parseInteger(value ? textOf(*value) : QStringLiteral("null")).value_or(fallback);
}

bool flag(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

QString strictText(const Json &object, std::string_view key, const QString &fallback)
{
    return optionalStrictText(object, key).value_or(fallback);
}

std::optional<QString> optionalStrictText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        typeError("member \"" + std::string(key) + "\"", *value, "a string");
    return QString::fromStdString(value->get<std::string>());
}

} // namespace JsonRules
