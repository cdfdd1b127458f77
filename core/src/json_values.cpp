/*
 * Reads values out of parsed JSON whose shape isn't known beforehand, and turns numbers into text
 * and back. Lookups by key go through `find`, which answers a missing key and a non-object alike
 * with a null pointer, so the readers built on it need no check of the map itself. Lenient readers
 * turn a wrong type into nothing, a fallback or an empty container, while the strict ones throw.
 * `readNumber` leans on `jsonText`: a value that isn't a number is written as text and parsed as a
 * decimal.
 */
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kit {

namespace {

// Built on first use and kept until the program ends, so `listAt` can return a reference even when
// there is no list to refer to.
const Json& emptyList()
{
    static const Json list = Json::array();
    return list;
}

const Json& emptyMap()
{
    static const Json map = Json::object();
    return map;
}

// The pointer leads into `map` itself. An ordered map keeps its members in a vector, so adding or
// erasing a key can leave the pointer dangling.
const Json* find(const Json& map, std::string_view key)
{
    if (!map.is_object())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Checks the whole text before `from_chars` sees it, since that function would also take "inf" and
// "nan" and would stop quietly at trailing characters. "5." and ".5" pass; "." and "1e" fail.
bool isDecimalText(std::string_view s)
{
    // [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t intDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++intDigits;
    }
    size_t fracDigits = 0;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++fracDigits;
        }
    }
    // Digits on either side of the point are enough, but a bare sign, a bare point and the empty
    // text end here.
    if (intDigits + fracDigits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Leftover characters fail the text: "12px" stops at position 2 of 4.
    return i == n;
}

} // namespace

JsonFormatError::JsonFormatError(const std::string& key, const std::string& expected)
    : std::runtime_error("\"" + key + "\" must be " + expected)
    , key_(key)
{
}

// The size is passed along, so a zero byte inside the text doesn't cut it short.
QString toQString(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::string toStdString(const QString& text) { return text.toStdString(); }

Json jsonOf(const QString& text) { return Json(text.toStdString()); }

Json parseJson(std::string_view text) { return Json::parse(text.begin(), text.end()); }

// Writes one compact line with non-ASCII characters as they are. Invalid UTF-8 is replaced by the
// replacement character; the default handler would throw.
std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<double> parseDecimal(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    if (!isDecimalText(s))
        return std::nullopt;
    const char* begin = s.data();
    // `from_chars` accepts a leading minus but no plus, so the plus is stepped over.
    if (*begin == '+')
        ++begin;
    double value = 0;
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars refuses overflow and underflow; strtod gives ±inf or 0.
        value = std::strtod(begin, nullptr);
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    // "1e400" became infinity above and is refused here, while "1e-400" became 0 and is returned
    // as a number.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> readNumber(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return std::nullopt;
    // The string "12.5" gives 12.5; `true` becomes the text "true", which is no decimal, and gives
    // nothing.
    return parseDecimal(jsonText(value));
}

std::optional<double> readNumber(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    return v ? readNumber(*v) : std::nullopt;
}

// Shifts the wanted digits before the point, rounds and shifts back: 1.25 at 1 becomes 12.5, then
// 13, then 1.3. Negative `decimals` round to a whole number, as 0 does.
double roundHalfAway(double value, int decimals)
{
    if (decimals <= 0)
        return std::round(value);
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QString formatDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero compares equal to 0, so only the sign bit tells the two apart.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits through the scientific form: [-]d[.ddd]e±XX.
    char buf[64];
    // The longest shortest-form double takes 24 characters, so the buffer can't run out and the
    // error code needs no look.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec;
    std::string sci(buf, end);
    // The sign is set aside until the end, so that the positions below count digits only.
    const bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    const size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    std::string out;
    // The bounds are on the decimal exponent: 1e-6 has exponent -6 and stays plain as "0.000001",
    // while 2.5e-8 has digits "25" and exponent -8 and is written "2.5e-8".
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += (exponent >= 0 ? "e+" : "e-") + std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        // 0.045 has digits "45" and exponent -2, so one zero goes between the point and the
        // digits.
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // 1200 has digits "12" and exponent 3, so it is padded to four digits and gives "1200.0";
        // 12.5 has digits "125" and exponent 1, so the point goes after the second digit.
        const size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen)
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
    if (negative)
        out.insert(0, "-");
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Calls itself for nested values. Strings are not quoted inside lists and maps, so the result is
// for reading and can't in general be parsed back as JSON.
QString jsonText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string&>());
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<long long>());
    // Kept apart from signed integers so that values above the signed maximum keep their digits.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<unsigned long long>());
    case Json::value_t::number_float:
        return formatDouble(value.get<double>());
    case Json::value_t::array: {
        QStringList parts;
        for (const auto& item : value)
            parts << jsonText(item);
        return "[" + parts.join(QStringLiteral(", ")) + "]";
    }
    case Json::value_t::object: {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << toQString(it.key()) + QStringLiteral(": ") + jsonText(it.value());
        return "{" + parts.join(QStringLiteral(", ")) + "}";
    }
    default:
        return {};
    }
}

std::optional<QString> readString(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_ref<const std::string&>());
}

QString textOr(const Json& map, std::string_view key, const QString& fallback)
{
    // An empty string under the key counts as present and is returned; the fallback is for a
    // missing key or another type.
    return readString(map, key).value_or(fallback);
}

std::optional<bool> readBool(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

bool flag(const Json& map, std::string_view key) { return readBool(map, key).value_or(false); }

std::optional<QString> strictString(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    // Null has to be let through before the type check, which would throw for it.
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        throw JsonFormatError(std::string(key), "a text");
    return toQString(v->get_ref<const std::string&>());
}

std::optional<double> strictNumber(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    if (!v || v->is_null())
        return std::nullopt;
    // Integers pass as well and are converted to a real.
    if (!v->is_number())
        throw JsonFormatError(std::string(key), "a number");
    return v->get<double>();
}

std::optional<long long> strictInteger(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    if (!v || v->is_null())
        return std::nullopt;
    // The test is on how the number is stored, not on its value: 3.0 is held as a real and throws.
    if (!v->is_number_integer())
        throw JsonFormatError(std::string(key), "a whole number");
    return v->get<long long>();
}

std::optional<bool> strictBool(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_boolean())
        throw JsonFormatError(std::string(key), "true or false");
    return v->get<bool>();
}

// The reference leads into `map` or to the shared empty list, so the caller must keep `map` alive
// and unchanged while using it.
const Json& listAt(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    return v && v->is_array() ? *v : emptyList();
}

const Json& mapAt(const Json& map, std::string_view key)
{
    const Json* v = find(map, key);
    return v && v->is_object() ? *v : emptyMap();
}

// The pointers lead into `list` and are good only while it lives and isn't changed.
std::vector<const Json*> objectsIn(const Json& list)
{
    std::vector<const Json*> out;
    if (!list.is_array())
        return out;
    for (const auto& item : list)
        if (item.is_object())
            out.push_back(&item);
    return out;
}

QStringList stringsIn(const Json& list)
{
    QStringList out;
    // Iterating a bare string would visit the string itself, so without this check it would come
    // back as a list of one.
    if (!list.is_array())
        return out;
    for (const auto& item : list)
        if (item.is_string())
            out << toQString(item.get_ref<const std::string&>());
    return out;
}

} // namespace kit
