/*
 * Completes the drives of a test, then derives N, the stop, the validity flag and the notation
 * from them. Typed drives are completed first; where that does not apply, the stored blows and
 * marks are used as they stand. Writing the results into a map and reading a record for display
 * share this one derivation, so both give the same N and notation. The reading path takes the
 * values directly and does not copy the map.
 */
#include "app/log/spt.h"

#include "app/log/spt_calc.h"
#include "app/log/spt_drives.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <array>
#include <cmath>

namespace drelk {
namespace {

using namespace spt_drives;
using kit::Json;

Json jsonList(const Blows& b)
{
    return Json::array({b[0], b[1], b[2]});
}

Json jsonList(const Penetrations& p)
{
    return Json::array({p[0], p[1], p[2]});
}

Json jsonList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& t : texts)
        list.push_back(kit::toStdString(t));
    return list;
}

// Rounds for the notation only; the stored penetrations keep their fractions.
QString wholeMillimetres(double value)
{
    return QString::number(static_cast<long long>(std::round(value)));
}

// The three drives as completed from what was typed.
struct Drives {
    Blows blows{};
    Penetrations penetrations{};
    QStringList observations;
};

// The drives `Spt::typedStop` writes; none when it leaves the map as it is.
std::optional<Drives> typedDrives(const Json& m)
{
    const Json& given = kit::listAt(m, "blows");
    if (given.empty() || given.size() > 3)
        return std::nullopt;
    std::array<double, 3> counts{};
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::optional<double> n = kit::readNumber(given[i]);
        // One unreadable count abandons the completion, rather than passing for zero blows.
        if (!n)
            return std::nullopt;
        counts[i] = *n;
    }
    const Json& marked = kit::listAt(m, "observations");
    // Three marks with one other than "normal" mean the stop is already set, and it wins over the
    // numbers. Completed data with a stop therefore comes back unchanged, and editing its blows
    // does not move the stop until the marks are reset. A list of another length is ignored and
    // rewritten.
    if (marked.size() == 3)
        for (const Json& o : marked)
            if (o != "normal")
                return std::nullopt;

    const int n = static_cast<int>(given.size());
    const Json& pens = kit::listAt(m, "penetrations_mm");
    Drives d;
    Blows& b = d.blows;
    Penetrations& p = d.penetrations;
    for (int i = 0; i < 3; ++i) {
        b[i] = i < n ? blowCount(counts[i]) : 0;
        // A listed penetration is kept, or read as 0 when it is not a number; defaults fill only
        // missing entries. Blows 5, 8 without penetrations give 150, 150, 0.
        if (i < static_cast<int>(pens.size()))
            p[i] = kit::readNumber(pens[i]).value_or(0);
        else
            p[i] = i < n ? 150 : 0;
    }

    // The stop is the first drive short of 150 mm that has blows or penetration and nothing after
    // it. Blows 8, 20, 0 over 150, 80, 0 mm stop at the second drive, index 1.
    std::optional<int> stopping;
    for (int i = 0; i < 3 && !stopping; ++i) {
        double later = 0;
        for (int j = i + 1; j < 3; ++j)
            later += b[j] + p[j];
        if (p[i] < 150 && (b[i] >= 1 || p[i] > 0) && later == 0)
            stopping = i;
    }
    // Typing fewer than three drives is itself a stop: 5, 8 at full penetration match no short
    // drive, so the last typed one is marked.
    if (!stopping && n < 3)
        stopping = n - 1;

    d.observations = QStringList(3, QStringLiteral("normal"));
    // Any reason other than "obstruction", including a missing one, counts as refusal.
    if (stopping)
        d.observations[*stopping] = kit::textOr(m, "stop_reason") == QLatin1String("obstruction")
            ? QStringLiteral("obstruction")
            : QStringLiteral("refusal");
    return d;
}

// What `Spt::derive` adds to the map, worked out without copying it.
struct Derived {
    Drives drives;
    int n = 0;
    double testPenetration = 0;
    bool refusal = false;
    bool validN = false;
    QString notation;
};

std::optional<Derived> derived(const Json& resultData)
{
    Derived out;
    // Completion comes first, because the stored marks may not yet show the stop that the numbers
    // imply.
    if (std::optional<Drives> typed = typedDrives(resultData)) {
        out.drives = std::move(*typed);
    } else {
        const std::optional<Blows> b = blows(resultData);
        if (!b)
            return std::nullopt;
        out.drives = {*b, penetrations(resultData), observations(resultData)};
    }
    const Blows& b = out.drives.blows;
    const Penetrations& p = out.drives.penetrations;
    const QStringList& o = out.drives.observations;
    const std::optional<int> s = stop(o);
    // The first drive is the seating drive and counts toward neither N nor the test penetration.
    out.n = b[1] + b[2];
    out.testPenetration = p[1] + p[2];
    // A stop within a drive shows that drive's blows and penetration: 20 blows over 80 mm give
    // "20/80 mm refusal".
    if (s && (b[*s] > 0 || p[*s] > 0)) {
        out.notation = QStringLiteral("%1/%2 mm %3").arg(b[*s]).arg(wholeMillimetres(p[*s]), o[*s]);
    } else if (s) {
        // The stopping drive never moved, so the depth reached is the sum of the drives before it:
        // two full ones give "Refusal at 300 mm".
        double before = 0;
        for (int i = 0; i < *s; ++i)
            before += p[i];
        out.notation = (o[*s] == QLatin1String("obstruction") ? QStringLiteral("Obstruction") : QStringLiteral("Refusal"))
            + QStringLiteral(" at ") + wholeMillimetres(before) + QStringLiteral(" mm");
    } else {
        out.notation = out.n == 0 ? QStringLiteral("N=0 (see note)") : QStringLiteral("N=") + QString::number(out.n);
    }
    out.refusal = s.has_value();
    // N is valid only without a stop, over at least 300 mm in the last two drives, and above zero.
    out.validN = !s && out.testPenetration >= 300 && out.n > 0;
    return out;
}

// Replaces the three lists together so they stay aligned by drive; the map's other keys are
// untouched.
void writeDrives(Json& m, const Drives& d)
{
    m["blows"] = jsonList(d.blows);
    m["penetrations_mm"] = jsonList(d.penetrations);
    m["observations"] = jsonList(d.observations);
}

} // namespace

Json Spt::typedStop(const Json& m)
{
    std::optional<Drives> typed = typedDrives(m);
    if (!typed)
        return m;
    Json out = m;
    writeDrives(out, *typed);
    return out;
}

Json Spt::derive(const Json& resultData)
{
    const std::optional<Derived> d = derived(resultData);
    // No derivation means completion failed as well, so this returns the map unchanged, with any N
    // stored in it.
    if (!d)
        return typedStop(resultData);
    Json m = resultData;
    writeDrives(m, d->drives);
    m["raw_n_value"] = d->n;
    m["test_penetration_mm"] = d->testPenetration;
    m["refusal"] = d->refusal;
    m["valid_n_value"] = d->validN;
    m["field_notation"] = kit::toStdString(d->notation);
    return m;
}

// Tries three sources in order: a bare result value, the derived drives, then the stored N with
// its flags.
std::optional<SptReading> SptReading::of(const Json& record)
{
    const auto type = record.find("test_type");
    if (type == record.end() || !type->is_string() || type->get_ref<const std::string&>() != "SPT")
        return std::nullopt;
    const std::optional<double> depth = kit::readNumber(record, "depth");
    if (!depth)
        return std::nullopt;
    const Json& data = kit::mapAt(record, "result_data");
    const std::optional<double> endDepth = kit::readNumber(record, "end_depth");
    const std::optional<double> resultValue = kit::readNumber(record, "result_value");

    SptReading r;
    r.uuid = kit::readString(record, "uuid");
    r.depth = *depth;
    const auto blowsAt = data.find("blows");
    // Any blows list, even an unusable one, rules out the bare result value.
    if ((blowsAt == data.end() || !blowsAt->is_array()) && resultValue) {
        // Only N was recorded.
        r.rawN = blowCount(std::round(*resultValue));
        // Three drives of 150 mm make the 0.45 m assumed here.
        r.endDepth = endDepth.value_or(*depth + 0.45);
        r.label = QStringLiteral("N=%1").arg(r.rawN);
        r.validN = true;
    } else if (std::optional<Derived> d = derived(data)) {
        r.rawN = d->n;
        const Penetrations& p = d->drives.penetrations;
        // Penetrations are in millimetres and depths in metres: a test at 3 m with three full
        // drives ends at 3.45. A recorded end depth takes precedence.
        r.endDepth = endDepth.value_or(*depth + (p[0] + p[1] + p[2]) / 1000);
        r.blows.assign(d->drives.blows.begin(), d->drives.blows.end());
        r.penetrationsMm.assign(p.begin(), p.end());
        r.observations = std::move(d->drives.observations);
        r.refusal = d->refusal;
        // Reads the marks from the reading, since the line above moved them out of the derivation.
        r.stopIndex = spt_drives::stop(r.observations);
        r.label = std::move(d->notation);
        r.validN = d->validN;
    } else {
        // Without three blows, N and its marks as stored.
        const auto raw = data.find("raw_n_value");
        // Unlike the other values, this must be stored as a number; numeric text yields no
        // reading. The blows stay empty on this path, so onlyN() holds.
        if (raw == data.end() || !raw->is_number())
            return std::nullopt;
        r.rawN = blowCount(raw->get<double>());
        const Penetrations p = spt_drives::penetrations(data);
        r.endDepth = endDepth.value_or(*depth + (p[0] + p[1] + p[2]) / 1000);
        r.refusal = kit::flag(data, "refusal");
        r.label = kit::textOr(data, "field_notation");
        r.validN = kit::flag(data, "valid_n_value");
    }
    // The derivation leaves the N60 inputs of the result data as they were.
    N60Result corrected = SptCalc::n60(r.rawN, data, *depth);
    r.n60Factors = std::move(corrected.factors);
    r.n60 = corrected.n60;
    return r;
}

} // namespace drelk
