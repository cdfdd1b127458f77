/*
 * Turns holes and their records into the bytes of an Excel workbook. `tableWorkbook` awaits the
 * records of one hole after another, then hands everything to a worker, where `tableSheets` builds
 * the rows and `writeXlsx` the file. The list of records runs parallel to the list of holes, so
 * one index means the same hole in both. Numeric columns become JSON numbers or empty cells; the
 * other record columns become the text that `CellCodec` displays.
 */
#include "app/desktop/export/table_workbook.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/grid/cell_codec.h"
#include "core/src/json_values.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// The value when it is a number, the number its text reads as, else empty.
Json asNumber(const Json* value)
{
    if (!value || value->is_null() || value->is_boolean())
        return Json();
    if (value->is_number())
        return *value;
    // Blanks around the number are trimmed first. Text that does not parse falls through to the
    // empty cell, so a numeric column never receives text.
    if (value->is_string())
        if (const std::optional<double> number = kit::parseDecimal(kit::toQString(value->get<std::string>()).trimmed()))
            return *number;
    return Json();
}

// A null pointer stands for a missing key, which `asNumber` and `asStored` turn into an empty
// cell. The pointer leads into `map`, so it holds only while that value lives unchanged.
const Json* at(const Json& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &*found;
}

Json asStored(const Json* value)
{
    return value ? *value : Json();
}

// Underscores become blanks for the reader: "in_progress" comes out as "in progress". The fallback
// goes through the same replacement.
Json spaced(const Json& hole, const char* key, const char* fallback)
{
    const QString text = kit::textOr(hole, key, QString::fromLatin1(fallback));
    return kit::toStdString(QString(text).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

Json text(const QString& value)
{
    return kit::toStdString(value);
}

} // namespace

// Cells meet their columns by position alone, so this order must stay that of the names and units
// in `holesSheet`.
std::vector<Json> holesSheetRow(const Json& hole)
{
    return {asStored(at(hole, "identifier")), spaced(hole, "location_type", "borehole"),
            spaced(hole, "status", "planned"), asNumber(at(hole, "final_depth")), asNumber(at(hole, "ground_level")),
            asNumber(at(hole, "easting")), asNumber(at(hole, "northing")), asNumber(at(hole, "latitude")),
            asNumber(at(hole, "longitude")), asStored(at(hole, "started_at")), asStored(at(hole, "completed_at")),
            asStored(at(hole, "contractor")), asStored(at(hole, "drilling_method"))};
}

XlsxSheet holesSheet(const std::vector<LocationOnDevice>& holes)
{
    XlsxSheet sheet{.name = QStringLiteral("Holes"), .rows = {}};
    sheet.rows.push_back({"Hole", "Type", "Status", "Final depth", "Ground level", "Easting", "Northing", "Latitude",
                          "Longitude", "Started", "Completed", "Contractor", "Method"});
    // The four "m" stand under Final depth to Northing, the degree signs under Latitude and
    // Longitude; the empty values keep the other columns in step.
    sheet.rows.push_back({Json(), Json(), Json(), "m", "m", "m", "m", "\u00B0", "\u00B0", Json(), Json(), Json(), Json()});
    for (const LocationOnDevice& hole : holes)
        sheet.rows.push_back(holesSheetRow(hole.data()));
    return sheet;
}

// The sheet of holes comes first even when there are no holes. The others follow the order of
// `types`, because the set of chosen types has no order of its own.
std::vector<XlsxSheet> tableSheets(const std::vector<LocationOnDevice>& holes, const std::vector<Json>& records,
                                   const std::vector<RecordTypePtr>& types, const QSet<QString>& chosenTypes,
                                   std::shared_ptr<const Reference> reference)
{
    std::vector<XlsxSheet> sheets{holesSheet(holes)};
    const CellCodec codec(std::move(reference));
    std::vector<Json> identifiers;
    for (const LocationOnDevice& hole : holes)
        identifiers.push_back(asStored(at(hole.data(), "identifier")));
    for (const RecordTypePtr& type : types) {
        if (!chosenTypes.contains(type->type))
            continue;
        XlsxSheet sheet{.name = type->label, .rows = {}};
        std::vector<Json> names{"Hole"};
        std::vector<Json> units{Json()};
        for (const FieldSpec& field : type->fields) {
            names.push_back(text(field.label));
            units.push_back(field.unit ? text(*field.unit) : Json());
        }
        const std::string key = kit::toStdString(type->type);
        // Bounded by both lists, so when `records` is the shorter one the holes beyond it are left
        // out instead of read past its end.
        for (size_t h = 0; h < holes.size() && h < records.size(); ++h) {
            const Json& list = kit::listAt(records[h], key);
            for (const Json& record : list) {
                std::vector<Json> row{identifiers[h]};
                row.reserve(type->fields.size() + 1);
                for (const FieldSpec& field : type->fields) {
                    // Numbers stay numbers, so that the workbook can calculate with them;
                    // everything else is written as the codec's text.
                    if (field.kind == FieldKind::number || field.kind == FieldKind::integer)
                        row.push_back(asNumber(field.read(record)));
                    else
                        row.push_back(text(codec.display(field, record)));
                }
                sheet.rows.push_back(std::move(row));
            }
        }
        // Tested before the two heading rows go in; afterwards no sheet would count as empty.
        if (sheet.rows.empty())
            continue;
        sheet.rows.insert(sheet.rows.begin(), {std::move(names), std::move(units)});
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// The lists are taken by value because the coroutine suspends at each hole. `repository` is a
// reference and must live until the last read is done.
QCoro::Task<QByteArray> tableWorkbook(Repository& repository, std::vector<LocationOnDevice> holes,
                                      std::vector<RecordTypePtr> types, QSet<QString> chosenTypes,
                                      std::shared_ptr<const Reference> reference)
{
    std::vector<Json> records;
    records.reserve(holes.size());
    for (const LocationOnDevice& hole : holes) {
        const QString uuid = hole.location.uuid;
        auto reading = firstEmission<Json>(repository.database, [&repository, uuid](std::function<void(const Json&)> on) {
            return repository.watchAllRecords(uuid, std::move(on));
        });
        // Awaited inside the loop, so each read ends before the next starts and `records` keeps
        // the holes' order.
        records.push_back(co_await std::move(reading));
    }
    // The worker owns its lists and never touches the repository; the shared pointer keeps the
    // reference alive until the sheets are built.
    QFuture<QByteArray> writing = QtConcurrent::run(
        [holes = std::move(holes), records = std::move(records), types = std::move(types),
         chosenTypes = std::move(chosenTypes), reference = std::move(reference)] {
            return writeXlsx(tableSheets(holes, records, types, chosenTypes, reference));
        });
    co_return co_await writing;
}

} // namespace drelk
