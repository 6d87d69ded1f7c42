/*
 * Decodes JSON text into an ordered value and reads single members of decoded objects. parse feeds
 * the UTF-8 bytes through nlohmann's SAX parser into OrderedBuilder, which keeps a stack of open
 * containers and writes each value straight into its place. The first callback that returns false
 * stops the parse, and the builder's error text becomes the DecodeError. Each member reader goes
 * through member, so a missing and a null member act alike; text and integer convert other types
 * through textOf, while flag and the strict readers accept only their own type.
 */
#include "json_rules.h"

#include "errors.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// Builds the value that Json::parse would (a repeated name keeps its first place and takes
// the last value), with two differences: a name is found through a hash instead of a walk
// over the members before it, which made a large object quadratic, and nesting deeper than
// maxDepth is refused.
class OrderedBuilder
{
public:
    // Each scalar callback writes one finished value into the place slot() picks; returning true
    // lets the parse go on.
    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &)
    {
        return put(Json(value));
    }
    bool string(Json::string_t &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    // Only records the name; the member itself is created when its value arrives, in slot().
    bool key(Json::string_t &name)
    {
        m_open.back().name = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }
    // Keeps the library's message for parse() and returns false, which makes sax_parse return
    // false.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        m_error = e.what();
        return false;
    }

    const std::string &error() const { return m_error; }
    Json take() { return std::move(m_root); }

private:
    using Members = Json::object_t::Container;

    struct Open
    {
        Json *value;
        std::unordered_map<std::string, std::size_t> places; // of an object's members
        std::string name;                                    // of the member that comes next
    };

    // Where the next value goes. A parent gets no new element while a child is open, so
    // the pointers held in m_open stay valid.
    Json *slot()
    {
        if (m_open.empty())
            return &m_root;
        Open &top = m_open.back();
        if (top.value->is_array()) {
            auto &elements = top.value->get_ref<Json::array_t &>();
            elements.emplace_back();
            return &elements.back();
        }
        // Appends through the underlying vector directly; places gives the index of a name already
        // seen.
        auto &members = static_cast<Members &>(top.value->get_ref<Json::object_t &>());
        // try_emplace copies the name before the member takes it by move. E.g. {"a":1,"b":2,"a":3}
        // finds "a" at index 0 the second time, so 3 overwrites 1 and "a" stays first.
        const auto [place, fresh] = top.places.try_emplace(top.name, members.size());
        if (!fresh)
            return &members[place->second].second;
        members.emplace_back(std::move(top.name), nullptr);
        return &members.back().second;
    }

    bool put(Json &&value)
    {
        *slot() = std::move(value);
        return true;
    }

    bool open(Json::value_t type)
    {
        // m_open holds the containers still open, so with 512 open the next one is refused; the
        // false return stops the parse and m_error becomes the DecodeError text.
        if (m_open.size() >= std::size_t(JsonRules::maxDepth)) {
            m_error = "nested deeper than " + std::to_string(JsonRules::maxDepth) + " levels";
            return false;
        }
        Json *value = slot();
        *value = Json(type);
        m_open.push_back(Open{value, {}, {}});
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Json m_root;
    std::vector<Open> m_open;
    std::string m_error;
};

} // namespace

namespace JsonRules {

Json parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    OrderedBuilder builder;
    if (!Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder))
        throw DecodeError("reply is not JSON: " + builder.error());
    return builder.take();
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
    // nlohmann stores non-negative integers as unsigned, and is_number_integer is true for those
    // too, so the range is checked first: 9223372036854775807 passes, 9223372036854775808 does
    // not.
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
    // E.g. 100000.0 gives "100000", then "100000.0" below; 1e21 takes the general shortest form
    // "1e+21" and gets no added fraction; -0.0 is plain and ends as "-0.0".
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
    // Integers are tried before other numbers so that 5 prints as "5", not "5.0"; an unsigned
    // value past the signed range falls through to the double form.
    if (isInteger(value))
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return doubleText(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_null())
        return QStringLiteral("null");
    // Arrays and objects come out as compact JSON text.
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
    // E.g. " -0x1F " reads a minus sign and a hex prefix and gives -31; "0x", "-" and an empty
    // text leave no digits and give none.
    if (pos >= t.size())
        return std::nullopt;
    // Accumulate as a magnitude so that the most negative value still fits.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<qint64>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<qint64>::max());
    std::uint64_t magnitude = 0;
    for (; pos < t.size(); ++pos) {
        const char16_t c = t[pos].unicode();
        int digit;
        // Any other character, such as a dot, an exponent or an inner space, makes the whole text
        // invalid.
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // Checked before multiplying, so magnitude * base + digit never passes limit and the sum
        // cannot wrap.
        if (digit >= base || magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    // "-9223372036854775808" reaches limit exactly, 2^63, which no positive qint64 holds, so the
    // minimum is returned directly.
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
    // Values that are not JSON integers go through their text: "42" gives 42 and "0x10" gives 16,
    // while 3.5 reads as "3.5" and true as "true", both giving the fallback; a missing member
    // reads as "null", also the fallback.
    return parseInteger(value ? textOf(*value) : QStringLiteral("null")).value_or(fallback);
}

bool flag(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    // Only a JSON true counts; the string "true" or the number 1 gives false.
    return value && value->is_boolean() && value->get<bool>();
}

QString strictText(const Json &object, std::string_view key, const QString &fallback)
{
    // The fallback stands in only for a missing or null member; any other non-string throws.
    return optionalStrictText(object, key).value_or(fallback);
}

std::optional<QString> optionalStrictText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // E.g. key "port" holding 8080 throws with the text: member "port" is number, expected a
    // string.
    if (!value->is_string())
        typeError("member \"" + std::string(key) + "\"", *value, "a string");
    return QString::fromStdString(value->get<std::string>());
}

} // namespace JsonRules
