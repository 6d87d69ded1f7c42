#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// Member order matters for what we write (request bodies, the geolocation cache).
using Json = nlohmann::ordered_json;

// How the records read members out of a decoded JSON object. A missing member and a null
// member are the same everywhere.
namespace JsonRules {

// Far deeper than any real reply or file, far short of the end of the stack: everything
// that walks a parsed value (writing it, copying it) recurses once per level.
constexpr int maxDepth = 512;

// Parses JSON text; throws DecodeError when it is not JSON or nests deeper than maxDepth.
Json parse(const QString &text);
// Compact JSON text, UTF-8.
QByteArray dump(const Json &value);

// The member's value, or nullptr when it is missing, null, or `object` is no object.
const Json *member(const Json &object, std::string_view key);

// A number written without fraction or exponent that fits in 64 signed bits.
bool isInteger(const Json &value);

// Throws TypeError naming what was found where `expected` was wanted.
[[noreturn]] void typeError(std::string_view what, const Json &found, std::string_view expected);

// Text form of any JSON value: texts unchanged, integers in decimal, doubles in their
// shortest round-trip form with a fractional part, "true"/"false", "null".
QString textOf(const Json &value);
// Parses like a lenient integer reader: white space, optional sign, decimal or 0x hex.
std::optional<qint64> parseInteger(const QString &text);

QString text(const Json &object, std::string_view key, const QString &fallback);
qint64 integer(const Json &object, std::string_view key, qint64 fallback);
bool flag(const Json &object, std::string_view key);
// Throws TypeError when the member is present but not a JSON text.
QString strictText(const Json &object, std::string_view key, const QString &fallback);
std::optional<QString> optionalStrictText(const Json &object, std::string_view key);

} // namespace JsonRules
