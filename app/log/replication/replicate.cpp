/*
 * Works out names for new holes and builds their documents from an existing one. Suggesting and
 * reading identifiers both split a name into a prefix and its trailing digits, compare the digits
 * as numbers and write them back padded with zeros. Copying starts from an empty object: top-level
 * fields are taken by name, while the nested data maps are taken whole except for the entries
 * listed here. The source is never modified.
 */
#include "app/log/replication/replicate.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <QSet>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace drelk {

using kit::Json;

namespace {

constexpr long long largest = std::numeric_limits<long long>::max();

// Pads but does not cut: with width 2, 8 becomes "08" and 100 stays "100".
QString padded(long long number, qsizetype width)
{
    return QString::number(number).rightJustified(width, u'0');
}

// Nothing when the digits exceed the range of long long, which callers must handle.
std::optional<long long> parsed(const QString& digits)
{
    bool ok = false;
    const long long number = digits.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// Entries of the source's data maps that describe the source hole alone.
const QSet<QString>& ownEntries()
{
    // Left out of every copy, whatever the caller's flags. An entry not listed here or among the
    // position entries is copied, so a new entry that belongs to one hole must be added.
    static const QSet<QString> keys{"water_observations", "termination_reason", "checked_at", "corehole_break_depth",
        "plot_top", "plot_bottom", "sheet_number", "sheet_total", "pit_number", "bore_number", "dpt_max", "plot_depth",
        "logged_by", "logged_at", "reviewed_by", "reviewed_at", "survey"};
    return keys;
}

// Entries that tell where the source hole is: copied only with its position.
const QSet<QString>& positionEntries()
{
    static const QSet<QString> keys{"hole_location", "site_location", "rl_approximate"};
    return keys;
}

// A missing or null value leaves the key out of the target instead of writing null. A source that
// is not an object has nothing to find.
void copyValue(Json& target, const Json& source, const char* key)
{
    const auto found = source.find(key);
    if (found != source.end() && !found->is_null())
        target[key] = *found;
}

} // namespace

IdentifierFormatError::IdentifierFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString IdentifierFormatError::message() const
{
    return QString::fromStdString(what());
}

QString Replicate::suggestion(const QString& identifier, const QStringList& existing)
{
    // The prefix is matched lazily, so the second group takes all the trailing digits: "A1-05"
    // splits into "A1-" and "05".
    static const QRegularExpression trailing(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch match = trailing.match(identifier);
    if (!match.hasMatch())
        return {};
    const QString prefix = match.captured(1);
    const qsizetype width = match.capturedLength(2);
    std::optional<long long> highest = parsed(match.captured(2));
    if (!highest)
        return {};
    // The prefix is escaped because it may hold characters with a meaning in patterns, such as a
    // dot.
    const QRegularExpression same(QStringLiteral("^") + QRegularExpression::escape(prefix) + QStringLiteral("(\\d+)$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& other : existing) {
        const QRegularExpressionMatch found = same.match(other.trimmed());
        // Numbers are compared by value, so "BH7" counts as 7 beside "BH03". One too long to parse
        // is skipped.
        if (const auto number = found.hasMatch() ? parsed(found.captured(1)) : std::nullopt)
            highest = std::max(*highest, *number);
    }
    // Subtracting from the limit avoids the overflow that adding 4 to the highest number could
    // cause.
    if (*highest > largest - 4)
        return {};
    return prefix + padded(*highest + 1, width) + u'-' + prefix + padded(*highest + 4, width);
}

QStringList Replicate::identifiers(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    // The second prefix may be empty, so "BH08-10" reads as BH08 to BH10.
    static const QRegularExpression range(QStringLiteral("^(.*?)(\\d+)\\s*(?:-|–|\\.\\.)\\s*(.*?)(\\d+)$"));
    QStringList result;
    for (const QString& raw : text.split(separators)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        const QRegularExpressionMatch match = range.match(piece);
        if (!match.hasMatch()) {
            // Anything that is not a range is kept as typed; it needs no digits, and repeats are
            // not removed.
            result << piece;
        } else {
            const QString prefix = match.captured(1);
            const QString secondPrefix = match.captured(3);
            // This comparison respects case, so "BH02-bh10" is refused.
            if (!secondPrefix.isEmpty() && secondPrefix != prefix)
                throw IdentifierFormatError(piece + QStringLiteral(": a range keeps one prefix, such as BH02-BH10."));
            const auto first = parsed(match.captured(2));
            const auto last = parsed(match.captured(4));
            if (!first || !last)
                throw IdentifierFormatError(piece + QStringLiteral(": the numbers are too long."));
            // Equal ends pass and give one hole. The size check that follows compares the
            // difference, one less than the count: 1 to 200 differs by 199 and passes, 1 to 201 is
            // refused.
            if (*last < *first)
                throw IdentifierFormatError(piece + QStringLiteral(": the range runs backwards."));
            // Both are at least 0, so the difference cannot overflow.
            if (*last - *first >= maxHoles)
                throw IdentifierFormatError(piece + QStringLiteral(": more than %1 holes.").arg(maxHoles));
            // The first number sets the width: "BH8-BH12" gives BH8, BH9, BH10, while "BH08-BH12"
            // gives BH08, BH09, BH10.
            const qsizetype width = match.capturedLength(2);
            // Counted from the first, so the largest number does not step past the end.
            for (long long step = 0; step <= *last - *first; ++step)
                result << prefix + padded(*first + step, width);
        }
        // Checked after each piece, so several ranges that are each within the limit cannot exceed
        // it together.
        if (result.size() > maxHoles)
            throw IdentifierFormatError(QStringLiteral("More than %1 holes at once.").arg(maxHoles));
    }
    return result;
}

Json Replicate::copy(const Json& source, const QString& identifier, bool keepDepth, bool keepPosition)
{
    Json hole = Json::object();
    hole["identifier"] = kit::toStdString(identifier);
    for (const char* key : {"location_type", "contractor", "drilling_method"})
        copyValue(hole, source, key);
    hole["status"] = "planned";
    // The key is tested first because reading a missing key of a constant object is not allowed.
    // The conditional yields a temporary, which the reference keeps alive.
    const Json& depth = source.is_object() && source.contains("final_depth") ? source["final_depth"] : Json();
    // A depth that is missing or null becomes 0 even when it should be kept.
    hole["final_depth"] = keepDepth && !depth.is_null() ? depth : Json(0);
    if (keepPosition)
        for (const char* key : {"easting", "northing", "latitude", "longitude", "ground_level"})
            copyValue(hole, source, key);
    for (const char* key : {"borehole_data", "test_pit_data"}) {
        const auto found = source.find(key);
        if (found == source.end() || !found->is_object())
            continue;
        Json data = Json::object();
        for (auto entry = found->begin(); entry != found->end(); ++entry) {
            const QString name = kit::toQString(entry.key());
            // Only the map's own keys are filtered; nested values are copied as they are.
            if (entry->is_null() || ownEntries().contains(name) || (!keepPosition && positionEntries().contains(name)))
                continue;
            data[entry.key()] = *entry;
        }
        // Written even when every entry was filtered out, so the new hole then has an empty object
        // here.
        hole[key] = std::move(data);
    }
    return hole;
}

} // namespace drelk
