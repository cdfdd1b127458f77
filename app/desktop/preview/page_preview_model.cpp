/*
 * Turns a hole's document and its records into the plain values that one sheet of the preview
 * needs, without touching a widget. The functions share no state: each works from its arguments,
 * and the results fit one another, as the sheet count goes into the Sheet cell and the finished
 * cells are then split into rows. A missing project, field or depth per sheet gives a fallback or
 * an empty text, so a half-filled hole still has its header.
 */
#include "app/desktop/preview/page_preview_model.h"

#include "app/desktop/preview/hole_header_fields.h"
#include "app/grid/cell_codec.h"
#include "app/log/strip/strip_data.h"
#include "core/src/json_values.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

constexpr double fallbackPerSheet = 10;

} // namespace

double depthPerSheet(const LocationOnDevice& hole)
{
    // Held in a local because the map found below is used by reference into it.
    const Json document = hole.data();
    const Json& sheet = kit::mapAt(document, kit::toStdString(sheetDataKey(hole.type())));
    const auto found = sheet.find("depth_per_sheet");
    std::optional<double> value;
    if (found != sheet.end()) {
        if (found->is_number())
            value = found->get<double>();
        else if (found->is_string())
            value = kit::parseDecimal(kit::toQString(found->get<std::string>()).trimmed());
    }
    // The sheet count divides by this value, so zero, negative and non-finite entries must not get
    // through.
    return value && std::isfinite(*value) && *value > 0 ? *value : fallbackPerSheet;
}

int sheetCount(double depth, double perSheet)
{
    // The small subtraction absorbs rounding in the division: 0.3 / 0.1 may come out a hair off 3
    // and still gives 3 sheets. A depth of 20 at 10 per sheet gives 2, 20.5 gives 3, and 0 gives 1
    // through the lower bound.
    return std::max(1, int(std::ceil(depth / perSheet - 1e-9)));
}

std::vector<HeaderCellData> previewHeaderCells(const LocationOnDevice& hole, const ProjectOnDevice* project,
                                               const Json& investigation, int sheet, int count, const CellCodec& codec)
{
    const bool pit = hole.type() == QLatin1String("trial_pit");
    const QString s = sheetDataKey(hole.type()) + QLatin1Char('.');
    const Json document = hole.data();
    const std::vector<HeaderGroup> groups = holeHeaderGroups(hole.type());
    // Looks the key up in the hole type's own field groups, so the cell shows the text the codec
    // gives for that field. A key the type has no field for gives an empty text.
    const auto value = [&](const QString& key) {
        for (const HeaderGroup& group : groups)
            for (const FieldSpec& field : group.fields)
                if (field.key == key)
                    return codec.display(field, document);
        return QString();
    };
    const auto field = [&](const char* label, const QString& key, int weight = 1) {
        return HeaderCellData{QString::fromUtf8(label), value(key), key, weight, HeaderAction::headerDialog};
    };
    // Both the pointer and the project inside it must be there before any project value is read.
    const bool known = project && project->project;
    // The number counts as pending until the project has a server id, and also while the project
    // is not known.
    const QString number = !known || !project->project->serverId ? QStringLiteral("pending") : project->number();
    const QString level = value(QStringLiteral("ground_level"));
    // Without a level the datum is not shown on its own. Trimming removes the space left over when
    // there is no datum text: "12.5 m " becomes "12.5 m".
    const QString rl = level.isEmpty() ? QString()
                                       : (level + QStringLiteral(" m ") + kit::textOr(investigation, "vertical_datum"))
                                             .trimmed();
    std::vector<HeaderCellData> cells{
        {QStringLiteral("Client"), known ? project->clientName() : QString(), QStringLiteral("project.client"), 2,
         HeaderAction::openProject},
        {QStringLiteral("Project"), known ? project->name() : QString(), QStringLiteral("project.name"), 2,
         HeaderAction::openProject},
        {QStringLiteral("Project no."), number, QStringLiteral("project.number"), 1, HeaderAction::openProject},
        field("Hole ID", QStringLiteral("identifier")),
        {QStringLiteral("Sheet"), QString::number(sheet + 1) + QStringLiteral(" of ") + QString::number(count),
         QStringLiteral("sheet"), 1, HeaderAction::none},
        field("Location", s + (pit ? QStringLiteral("site_location") : QStringLiteral("hole_location")), 2),
        field("Easting", QStringLiteral("easting")),
        field("Northing", QStringLiteral("northing")),
        {QStringLiteral("RL"), rl, QStringLiteral("ground_level"), 1, HeaderAction::headerDialog},
        {QStringLiteral("Grid"), kit::textOr(investigation, "coordinate_system"), QStringLiteral("project.grid"), 1,
         HeaderAction::openProject},
        field("Started", QStringLiteral("started_at")),
        field("Completed", QStringLiteral("completed_at")),
        field("Contractor", QStringLiteral("contractor")),
        field(pit ? "Plant" : "Rig", s + QStringLiteral("rig")),
        field("Method", QStringLiteral("drilling_method")),
    };
    // A trial pit has no borehole data, so these two cells would have nothing to show.
    if (!pit) {
        cells.push_back(field("Hole size", QStringLiteral("borehole_data.borehole_size")));
        cells.push_back(field("Plunge", QStringLiteral("borehole_data.plunge_deg")));
    }
    cells.push_back(field("Final depth", QStringLiteral("final_depth")));
    cells.push_back(field("Water", s + QStringLiteral("water_observations"), 2));
    cells.push_back(field("Terminated because", s + QStringLiteral("termination_reason"), 3));
    return cells;
}

// Goes through each table once, copying the records near the sheet and remembering the deepest one
// outside it. For a sheet from 10 to 20, a record from 4 to 9.2 is kept, as it ends within the
// margin, and one from 4 to 8 is not.
Json sheetRecords(const Json& recordsByTable, double top, double bottom)
{
    constexpr double margin = 1;
    Json shown = Json::object();
    if (!recordsByTable.is_object())
        return shown;
    const auto has = [](const Json& record, const char* key) {
        const auto found = record.find(key);
        return found != record.end() && !found->is_null();
    };
    for (auto table = recordsByTable.begin(); table != recordsByTable.end(); ++table) {
        Json kept = Json::array();
        if (!table->is_array()) {
            // The table keeps its key with an empty list, so a reader of the result still finds
            // it.
            shown[table.key()] = std::move(kept);
            continue;
        }
        const Json* deepest = nullptr;
        double deepestTo = -1;
        for (const Json& record : *table) {
            const double from = StripData::number(record, has(record, "top_depth") ? "top_depth" : "depth");
            double to = from;
            // A record reaches down to the largest depth it names, and never ends above its start.
            for (const char* key : {"bottom_depth", "end_depth", "depth"})
                if (has(record, key))
                    to = std::max(to, StripData::number(record, key));
            const bool inSheet = to >= top - margin && from <= bottom + margin;
            if (inSheet)
                kept.push_back(record);
            else if (to > deepestTo) {
                deepest = &record;
                deepestTo = to;
            }
            // A shown record at least as deep makes the remembered one needless. On the sheet from
            // 10 to 20, a record from 25 to 30 is remembered first, then dropped when one from 15
            // to 30 is kept.
            if (inSheet && to >= deepestTo) {
                deepest = nullptr;
                deepestTo = to;
            }
        }
        // The deepest record goes last, whatever its place in the table was.
        if (deepest)
            kept.push_back(*deepest);
        shown[table.key()] = std::move(kept);
    }
    return shown;
}

std::vector<std::vector<int>> headerCellRows(const std::vector<HeaderCellData>& cells)
{
    std::vector<std::vector<int>> rows;
    int total = 0;
    for (int i = 0; i < int(cells.size()); ++i) {
        // Starts a row when the next cell would take the weight past 5. Client 2, Project 2 and
        // Project no. 1 fill the first row exactly. The check for no rows comes first so that
        // there is a row to add to; a cell heavier than 5 gets a row of its own.
        if (rows.empty() || total + cells[size_t(i)].weight > 5) {
            rows.emplace_back();
            total = 0;
        }
        rows.back().push_back(i);
        total += cells[size_t(i)].weight;
    }
    return rows;
}

} // namespace drelk
