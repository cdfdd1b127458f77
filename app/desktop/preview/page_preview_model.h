#pragma once
// What the page preview of a hole shows, worked out without a display: the depth one
// sheet covers, the number of sheets, and the cells of the header block in their rows.

#include "app/data/rows_on_device.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

class CellCodec;

// The "depth_per_sheet" of the hole's sheet data map, when it reads as a positive
// number; 10 m otherwise.
double depthPerSheet(const LocationOnDevice& hole);
// At least 1: the sheets that cover the depth (a sheet's worth exactly fills one).
int sheetCount(double depth, double perSheet);

enum class HeaderAction { none, openProject, headerDialog };

struct HeaderCellData {
    QString label;
    QString value;
    QString key;
    int weight = 1;
    HeaderAction action = HeaderAction::none;
    bool operator==(const HeaderCellData&) const = default;
};

// The header cells of the hole in their order; `project` is the hole's project, when
// known, and `investigation` its investigation's document.
std::vector<HeaderCellData> previewHeaderCells(const LocationOnDevice& hole, const ProjectOnDevice* project,
                                               const kit::Json& investigation, int sheet, int count,
                                               const CellCodec& codec);
// The records a sheet from `top` to `bottom` shows, by table: those within a metre of
// its span, and each table's deepest record, so that the strip keeps the hole's depth
// and its columns. Painting a sheet then costs what the sheet shows.
kit::Json sheetRecords(const kit::Json& recordsByTable, double top, double bottom);

// The cells' indices in rows whose weights add up to at most 5.
std::vector<std::vector<int>> headerCellRows(const std::vector<HeaderCellData>& cells);

} // namespace drelk
