/*
 * Derives what the charts page draws and says from a project, its holes and their records. The
 * functions keep no state and work on what they are given, so the page can call them again on each
 * build. projectHoles() gives the list that chartHolesOf() takes, and the results go on to the
 * chart's points, colours and lines.
 */
#include "app/desktop/charts/charts_content.h"

#include "app/desktop/export/log_file_name.h"
#include "app/log/geology_unit.h"
#include "app/log/log_options.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

// Goes by the project's investigations, not by the order of `holes`, so lists of other projects
// drop out and an investigation without a list adds nothing.
std::vector<LocationOnDevice> projectHoles(const ProjectOnDevice& project,
                                           const Repository::HolesByInvestigation& holes)
{
    std::vector<LocationOnDevice> out;
    for (const Investigation& investigation : project.investigations)
        for (const auto& [uuid, list] : holes)
            if (uuid == investigation.uuid) {
                out.insert(out.end(), list.begin(), list.end());
                break;
            }
    return out;
}

std::vector<ChartHole> chartHolesOf(const ProjectOnDevice& project, const std::vector<LocationOnDevice>& holes,
                                    const Json& records)
{
    const LogOptions options = project.logOptions();
    std::vector<ChartHole> out;
    out.reserve(holes.size());
    for (const LocationOnDevice& hole : holes) {
        const Json document = hole.data();
        // A hole without a type counts as a borehole, which decides where its own log options are
        // read from.
        const bool testPit = kit::textOr(document, "location_type", QStringLiteral("borehole")) ==
                             QLatin1String("trial_pit");
        // Records that are not an object give end(), so a missing hole and unusable records both
        // end as an empty object below.
        const auto own = records.is_object() ? records.find(kit::toStdString(hole.location.uuid)) : records.end();
        out.push_back({.uuid = hole.location.uuid,
                       .identifier = kit::textOr(document, "identifier"),
                       .groundLevel = kit::readNumber(document, "ground_level"),
                       .records = own != records.end() && own->is_object() ? *own : Json::object(),
                       .logOptions = options.forHole(kit::mapAt(document, testPit ? "test_pit_data" : "borehole_data")),
                       .trajectory = HoleTrajectory::of(document)});
    }
    return out;
}

QColor hexColour(const QString& text)
{
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    bool ok = false;
    // For example "#ff1f77b4" reads as 0xff1f77b4 and the mask leaves 0x1f77b4, dropping the
    // leading ff; text that does not read gives black.
    const qulonglong value = digits.toULongLong(&ok, 16);
    return QColor(QRgb(ok ? value & 0xFFFFFF : 0));
}

QHash<QString, QColor> unitColoursOf(const ProjectOnDevice& project, ChartGrouping grouping)
{
    QHash<QString, QColor> out;
    if (grouping != ChartGrouping::unit)
        return out;
    std::vector<GeologyUnit> units;
    try {
        units = project.geologyUnits();
    } catch (const kit::JsonFormatError&) {
        return out; // "geology_units" that is not a list: no unit has a colour
    }
    // When a code occurs twice, the later unit's colour replaces the earlier one.
    for (const GeologyUnit& unit : units)
        if (unit.colour)
            out.insert(unit.code, hexColour(*unit.colour));
    return out;
}

std::vector<DesignLine> designLinesOf(const ProjectOnDevice& project)
{
    std::vector<DesignLine> out;
    int place = 0;
    for (const Json& map : project.designLines())
        out.push_back(DesignLine::fromJson(map, place++));
    return out;
}

QString emptyChartText(ChartKind kind, bool fetching, const std::optional<QString>& labError)
{
    const ChartKindInfo& info = chartKindInfo(kind);
    // The order matters: a fetch in progress hides an earlier error, and the axis is looked at
    // once the laboratory kinds have been answered.
    if (info.usesLab && fetching)
        return QStringLiteral("Fetching the laboratory\u2019s values\u2026");
    if (info.usesLab && labError)
        return *labError;
    if (info.usesLab)
        return QStringLiteral("No approved laboratory values for this project\u2019s samples yet.");
    if (info.axis == ChartAxis::rl)
        return QStringLiteral("No SPTs in holes with a ground level (RL).");
    return QStringLiteral("Nothing to chart yet in this project\u2019s holes.");
}

QString pointCountText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" point") : QStringLiteral(" points"));
}

QString chartFileBase(const QString& projectNumber, ChartKind kind)
{
    // An empty number is caught before safeFileName(), so the base does not begin with the dash.
    const QString number = projectNumber.isEmpty() ? QStringLiteral("project") : safeFileName(projectNumber);
    return number + QLatin1Char('-') + chartKindInfo(kind).name;
}

} // namespace drelk
