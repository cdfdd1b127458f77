/*
 * Carries a hole's survey from stored JSON to typed text and back. SurveyEntry::of fills the text,
 * surveyProblem checks it once edited, and nextBoreholeData builds the data to store.
 * surveySummary does the last two in that order and then follows the resulting trajectory to the
 * bottom. The check has to come first, because nextBoreholeData turns text it cannot read into
 * null or an empty survey without saying so.
 */
#include "app/desktop/holes/survey_form.h"

#include "app/log/hole_trajectory.h"
#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

namespace {

// A stored number as it was stored: integers without decimals, reals in their shortest
// form that keeps a fractional part ("-60.0").
QString storedText(const kit::Json& data, const char* key)
{
    const auto found = data.find(key);
    // A missing key and a stored null both give a blank field.
    if (found == data.end() || found->is_null())
        return {};
    if (found->is_string())
        return kit::toQString(found->get<std::string>());
    return kit::jsonText(*found);
}

// A station number: whole numbers without decimals, others in their shortest form.
QString stationNumber(double value)
{
    // The bound keeps the cast well inside the range of long long and sends infinities to
    // formatDouble. So 30.0 becomes "30", while -58.5 takes the other way.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return kit::formatDouble(value);
}

std::optional<double> typedNumber(const QString& text) { return kit::parseDecimal(text.trimmed()); }

kit::Json numberOrNull(const QString& text)
{
    const auto value = typedNumber(text);
    return value ? kit::Json(*value) : kit::Json(nullptr);
}

QString two(double value) { return QString::number(value, 'f', 2); }

} // namespace

SurveyEntry SurveyEntry::of(const kit::Json& boreholeData)
{
    // Anything but an object, null included, is read as an empty object, which leaves the plunge
    // and azimuth blank.
    const kit::Json data = boreholeData.is_object() ? boreholeData : kit::Json::object();
    QStringList lines;
    const auto survey = data.find("survey");
    for (const SurveyStation& station : HoleTrajectory::surveyOf(survey == data.end() ? kit::Json() : *survey))
        lines << stationNumber(station.depth) + QStringLiteral(", ") + stationNumber(station.plunge) + QStringLiteral(", ")
                     + stationNumber(station.azimuth);
    return {.plunge = storedText(data, "plunge_deg"),
            .azimuth = storedText(data, "azimuth_deg"),
            .stations = lines.join(QLatin1Char('\n'))};
}

std::optional<QString> surveyProblem(const SurveyEntry& entry, double finalDepth)
{
    // A blank field is no problem. Both ends of the range are allowed: -90 passes and -90.5 is
    // refused.
    if (!entry.plunge.trimmed().isEmpty()) {
        const auto plunge = typedNumber(entry.plunge);
        if (!plunge || std::fabs(*plunge) > 90)
            return QStringLiteral("The plunge is -90 to 90°.");
    }
    if (!entry.azimuth.trimmed().isEmpty()) {
        const auto azimuth = typedNumber(entry.azimuth);
        if (!azimuth || *azimuth < 0 || *azimuth > 360)
            return QStringLiteral("The azimuth is 0 to 360°.");
    }
    const auto stations = HoleTrajectory::parseSurvey(entry.stations);
    if (!stations)
        return QStringLiteral("Each survey line is depth, plunge, azimuth (e.g. 30, -58, 95).");
    // The small tolerance lets a station at the very bottom pass when rounding puts it a hair too
    // deep. In a hole of 30 m, a station at 30 passes and one at 30.01 is refused.
    for (const SurveyStation& station : *stations)
        if (station.depth > finalDepth + 1e-9)
            return QStringLiteral("A survey station is below the hole’s depth (") + two(finalDepth) + QStringLiteral(" m).");
    return std::nullopt;
}

kit::Json nextBoreholeData(const kit::Json& stored, const SurveyEntry& entry)
{
    kit::Json data = stored.is_object() ? stored : kit::Json::object();
    data["plunge_deg"] = numberOrNull(entry.plunge);
    data["azimuth_deg"] = numberOrNull(entry.azimuth);
    kit::Json survey = kit::Json::array();
    for (const SurveyStation& station : HoleTrajectory::parseSurvey(entry.stations).value_or(std::vector<SurveyStation>{}))
        survey.push_back(station.toJson());
    data["survey"] = survey.empty() ? kit::Json(nullptr) : survey;
    return data;
}

QString surveySummary(const kit::Json& hole, const SurveyEntry& entry)
{
    // A hole without a final depth counts as 0 m deep, so any station below the collar is then
    // refused.
    const double finalDepth = kit::readNumber(hole, "final_depth").value_or(0);
    if (const auto problem = surveyProblem(entry, finalDepth))
        return *problem;
    // Works on a copy with the typed survey put in, so the text follows the entry while the hole
    // passed in stays as it was.
    kit::Json next = hole.is_object() ? hole : kit::Json::object();
    next["borehole_data"] = nextBoreholeData(kit::mapAt(next, "borehole_data"), entry);
    const std::optional<HoleTrajectory> trajectory = HoleTrajectory::of(next);
    if (!trajectory)
        return QStringLiteral("Vertical: the hole goes straight down.");
    const TrajectoryOffset at = trajectory->at(finalDepth);
    QString text = QStringLiteral("At ") + two(finalDepth) + QStringLiteral(" m along the hole: ") + two(at.east)
                   + QStringLiteral(" m east and ") + two(at.north) + QStringLiteral(" m north of the collar, ")
                   + two(at.down) + QStringLiteral(" m below it");
    const auto ground = hole.find("ground_level");
    // The level drops by the vertical distance, not by the length along the hole: ground at 52.00
    // with the bottom 25.98 below the collar gives RL 26.02.
    if (ground != hole.end() && ground->is_number())
        text += QStringLiteral(" (RL ") + two(ground->get<double>() - at.down) + QStringLiteral(")");
    text += QStringLiteral(".");
    if (!trajectory->notes.isEmpty())
        text += QStringLiteral(" ") + trajectory->notes.join(QStringLiteral("; ")) + QStringLiteral(".");
    return text;
}

} // namespace drelk
