#pragma once
// The label of a discontinuity on a core sheet: its depth (or depth range), then its type
// code, dip, descriptors, thickness and remarks, in one of three styles chosen by the
// annotation column's "label" option.

#include "app/log/document/log_template.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <vector>

namespace drelk {

struct DefectLabelStyle {
    bool showDepth = true;
    bool plainDepth = false; // depths as plain numbers, else with two decimals
    bool joinDip = false; // the dip follows the type code with nothing between
    QString unit; // after the depth
    QString separator; // between the depth and the parts
    QString joiner; // between the parts

    // "codes", "custom" (with "depth", "unit", "separator", "joiner", "dip") or the
    // depth style.
    static DefectLabelStyle of(const kit::Json& options);
};

// Codes of the "defect" and "descriptor" tables replace the record's values where listed.
QString logDefectLabel(const kit::Json& record, const std::vector<LogCodeTable>& codes, const DefectLabelStyle& style);

} // namespace drelk
