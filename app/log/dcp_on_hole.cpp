/*
 * Presents a stored penetrometer test as typed values, converting millimetres to metres and
 * shifting penetration by the pre-drill depth. The getters keep no cache: readings() sorts and
 * filters the entries on each call, and endDepth() calls it in turn. A caller that needs several
 * results should therefore hold on to the list. Missing or unusable fields become defaults, empty
 * optionals or skipped entries.
 */
#include "app/log/dcp_on_hole.h"

#include "app/log/iso_time.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <algorithm>

namespace drelk {

using kit::Json;

DcpOnHole::DcpOnHole(Json document)
    : document(std::move(document))
{
}

QString DcpOnHole::uuid() const { return kit::jsonText(valueAt(document, "uuid")); }

QString DcpOnHole::number() const { return textAt(document, "number").value_or(QStringLiteral("DCP")); }

std::optional<QString> DcpOnHole::method() const { return textAt(document, "method_code"); }

std::optional<QString> DcpOnHole::status() const { return textAt(document, "status"); }

std::optional<QDateTime> DcpOnHole::testedAt() const
{
    return parseIsoMoment(textAt(document, "tested_at").value_or(QString()));
}

// Stored in millimetres and returned in metres: 450 gives 0.45.
double DcpOnHole::startDepth() const { return kit::readNumber(valueAt(document, "pre_drill_depth_mm")).value_or(0) / 1000; }

double DcpOnHole::endDepth() const
{
    const auto list = readings();
    // Takes the last reading by sequence, not the deepest one. Entries that readings() skips do
    // not count towards the end.
    return list.empty() ? startDepth() : list.back().bottom;
}

std::vector<DcpReading> DcpOnHole::readings() const
{
    std::vector<const Json*> entries = kit::objectsIn(kit::listAt(document, "readings"));
    // An entry without a usable sequence number counts as 0 and so sorts ahead of those numbered
    // from 1.
    const auto sequence = [](const Json* entry) { return kit::readNumber(valueAt(*entry, "sequence")).value_or(0); };
    // The stable sort keeps the stored order among entries with equal or missing numbers. Only
    // pointers into the document move, so the document itself is unchanged.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Json* a, const Json* b) { return sequence(a) < sequence(b); });
    const double start = startDepth();
    std::vector<DcpReading> out;
    for (const Json* entry : entries) {
        const auto cumulative = kit::readNumber(valueAt(*entry, "cumulative_penetration_mm"));
        const auto increment = kit::readNumber(valueAt(*entry, "penetration_increment_mm"));
        // Both values are dereferenced below, so this check must stay ahead of them.
        if (!cumulative || !increment || *increment <= 0)
            continue;
        const Json& note = valueAt(*entry, "field_note");
        // A note counts only when it is text with something besides blanks. The blanks around it
        // are kept in the reading.
        const bool hasNote = note.is_string() && !valueText(note).trimmed().isEmpty();
        // Penetration is counted from the pre-drill depth. With a start of 0.5 m, a cumulative 300
        // mm and an increment of 100 mm, the interval runs from 0.7 to 0.8 m. The top comes from
        // the entry's own increment, not from the bottom of the reading before it, so gaps in the
        // data stay visible.
        out.push_back({.top = start + (*cumulative - *increment) / 1000,
                       .bottom = start + *cumulative / 1000,
                       .penetrationMm = *increment,
                       .blows = int(kit::roundHalfAway(kit::readNumber(valueAt(*entry, "blow_increment")).value_or(0))),
                       .dcpiMmPerBlow = kit::readNumber(valueAt(*entry, "dcpi_mm_per_blow")),
                       .estimatedCbrPercent = kit::readNumber(valueAt(*entry, "estimated_cbr_percent")),
                       .fieldNote = hasNote ? std::optional<QString>(valueText(note)) : std::nullopt,
                       .refusal = valueAt(*entry, "observation_type") == "refusal"});
    }
    return out;
}

QStringList DcpOnHole::warnings() const
{
    QStringList out;
    for (const auto& item : kit::listAt(document, "warnings"))
        out << valueText(item);
    return out;
}

std::optional<double> DcpOnHole::designCbr() const { return kit::readNumber(valueAt(document, "design_cbr_percent")); }

std::optional<double> DcpOnHole::averageCbr() const { return kit::readNumber(valueAt(document, "average_cbr_percent")); }

} // namespace drelk
