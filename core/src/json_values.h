#pragma once
// Shared readers of JSON records and documents, and number texts.
//
// Number reader: a JSON number is taken as a real; any other value is turned into
// text (null gives the empty text) and parsed, trimmed, as a decimal number; text that
// does not parse gives no number. Non-finite texts ("NaN", "Infinity") never parse.
//
// Lenient lists and strict scalars: `listAt` reads a non-list as empty and
// `objectsIn` skips entries that are not objects; the `strict…` readers return
// nothing for an absent or null key and throw `JsonFormatError` for a value of the
// wrong type, so a caller's whole parse fails.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A value of the wrong type under a key; what() names the key.
class JsonFormatError : public std::runtime_error {
public:
    explicit JsonFormatError(const std::string& key, const std::string& expected);
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// --- conversions at the JSON boundary ---
QString toQString(const std::string& utf8);
std::string toStdString(const QString& text);
Json jsonOf(const QString& text);

// Parses a whole text as JSON; throws nlohmann::json::parse_error on bad input.
Json parseJson(std::string_view text);
std::string dumpJson(const Json& value);

// --- numbers ---
std::optional<double> parseDecimal(const QString& text);
std::optional<double> readNumber(const Json& value);
std::optional<double> readNumber(const Json& map, std::string_view key);

// Rounds to `decimals` places, halves away from zero (2.345 at 2 gives 2.35 only when
// the double is at or above the half; no nudging).
double roundHalfAway(double value, int decimals = 0);

// The shortest text that reads back as the same double, with a fractional part
// ("1.0", "0.45", "-0.0") and the exponent form for magnitudes of 1e21 and more or
// below 1e-6 ("1e+21", "1.5e-7"); "NaN", "Infinity", "-Infinity".
QString formatDouble(double value);

// The standard text form of any value: a string as it is, null "null", flags
// "true"/"false", integers their digits, reals `formatDouble`, lists "[a, b]" and maps
// "{k: v}" in their order.
QString jsonText(const Json& value);

// --- texts and flags ---
// The string under `key`, or nothing when absent or not a string.
std::optional<QString> readString(const Json& map, std::string_view key);
// The string under `key`, or `fallback`.
QString textOr(const Json& map, std::string_view key, const QString& fallback = {});
// The flag under `key`, or nothing when absent or not a boolean.
std::optional<bool> readBool(const Json& map, std::string_view key);
// True only when the key holds `true`.
bool flag(const Json& map, std::string_view key);

// --- strict scalars ---
std::optional<QString> strictString(const Json& map, std::string_view key);
std::optional<double> strictNumber(const Json& map, std::string_view key);
std::optional<long long> strictInteger(const Json& map, std::string_view key);
std::optional<bool> strictBool(const Json& map, std::string_view key);

// --- lenient lists and maps ---
// The list under `key`, or an empty list.
const Json& listAt(const Json& map, std::string_view key);
// The map under `key`, or an empty map.
const Json& mapAt(const Json& map, std::string_view key);
// The entries of a list that are objects, in order.
std::vector<const Json*> objectsIn(const Json& list);
// The entries of a list that are strings, in order.
QStringList stringsIn(const Json& list);

} // namespace kit
