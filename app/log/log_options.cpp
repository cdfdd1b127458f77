/*
 * Gives typed access to an options object whose content is checked on reading, not on
 * construction. The static tables list the accepted choice keys, and the choice readers fall back
 * to a default for anything outside them. `forHole` lays a hole's values over a copy, so the
 * project's options stay unchanged and the same readers serve both. The unit weights and
 * groundwater depth feed `n160`, which hands them to SptCalc.
 */
#include "app/log/log_options.h"

#include "app/log/spt_calc.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::Json;

namespace {

// The fallback is returned unchecked and need not be in the table: `ppAsFor` passes an empty one
// to learn that no valid choice was made.
QString choiceOr(const Json& values, const char* key, const OptionChoices& choices, const char* fallback)
{
    if (auto text = kit::readString(values, key))
        for (const auto& choice : choices)
            if (choice.first == *text)
                return *text;
    return QString::fromLatin1(fallback);
}

} // namespace

// Inside the parentheses `values` is the parameter, not the member. Anything but an object becomes
// an empty one; writing a key in `forHole` would fail on a list.
LogOptions::LogOptions(Json values)
    : values(values.is_object() ? std::move(values) : Json::object())
{
}

const OptionChoices& LogOptions::refusalStyles()
{
    static const OptionChoices choices = {
        {"mm", "N=##/##mm"}, {"R", "N=R"}, {">50", "N>50"}, {">100", "N>100"}, {"none", "Not reported"}};
    return choices;
}

const OptionChoices& LogOptions::fractureColumns()
{
    static const OptionChoices choices = {{"spacing", "Average defect spacing"}, {"frequency", "Fracture frequency"}};
    return choices;
}

const OptionChoices& LogOptions::ppAsChoices()
{
    static const OptionChoices choices = {{"ucs", "UCS (AU)"}, {"su", "Su = UCS/2 (UK, NZ)"}};
    return choices;
}

const OptionChoices& LogOptions::graphicSources()
{
    static const OptionChoices choices = {{"material", "Material graphic"},
                                          {"unit_colour", "Material on geology unit colour"},
                                          {"unit_fill", "Geology unit colour only"}};
    return choices;
}

LogOptions LogOptions::forHole(const Json& hole) const
{
    Json copy = values;
    if (!hole.is_object())
        return LogOptions(std::move(copy));
    static const char* const numeric[] = {"unit_weight_kn_m3", "saturated_unit_weight_kn_m3", "groundwater_depth_m"};
    static const char* const plain[] = {"eoh_above_depth", "graphic_source", "fracture_column", "pp_as"};
    for (const char* key : numeric) {
        auto it = hole.find(key);
        if (it == hole.end() || it->is_null())
            continue;
        // The parsed number is stored, so an override given as text is a number in the copy.
        if (auto number = kit::readNumber(*it))
            copy[key] = *number;
    }
    // Copied unchecked: a choice outside its table replaces the project's and then reads as the
    // fixed default.
    for (const char* key : plain) {
        auto it = hole.find(key);
        if (it != hole.end() && !it->is_null())
            copy[key] = *it;
    }
    return LogOptions(std::move(copy));
}

std::optional<QString> LogOptions::projectType() const { return kit::strictString(values, "project_type"); }

std::optional<QString> LogOptions::alignment() const { return kit::strictString(values, "alignment"); }

bool LogOptions::eohAboveDepth() const { return kit::flag(values, "eoh_above_depth"); }

QString LogOptions::fractureColumn() const { return choiceOr(values, "fracture_column", fractureColumns(), "spacing"); }

QString LogOptions::refusalStyle() const { return choiceOr(values, "spt_refusal_style", refusalStyles(), "mm"); }

QString LogOptions::graphicSource() const { return choiceOr(values, "graphic_source", graphicSources(), "material"); }

QString LogOptions::ppAsFor(const std::optional<QString>& region) const
{
    // A valid explicit choice wins over the region. A missing region equals neither code and ends
    // at "ucs".
    if (QString chosen = choiceOr(values, "pp_as", ppAsChoices(), ""); !chosen.isEmpty())
        return chosen;
    return region == QStringLiteral("GB") || region == QStringLiteral("NZ") ? QStringLiteral("su")
                                                                            : QStringLiteral("ucs");
}

std::optional<double> LogOptions::unitWeight() const { return kit::readNumber(values, "unit_weight_kn_m3"); }

std::optional<double> LogOptions::saturatedUnitWeight() const
{
    return kit::readNumber(values, "saturated_unit_weight_kn_m3");
}

std::optional<double> LogOptions::groundwaterDepth() const { return kit::readNumber(values, "groundwater_depth_m"); }

std::optional<N160Result> LogOptions::n160(double n60, double depth) const
{
    return SptCalc::n160(groundwaterDepth(), saturatedUnitWeight(), unitWeight(), n60, depth);
}

} // namespace drelk
