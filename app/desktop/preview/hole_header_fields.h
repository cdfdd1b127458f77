#pragma once
// The header fields of a hole in their groups, as the header dialog edits them and the
// page preview shows them: which values a hole type has, their kinds and limits, and
// the map under which a hole keeps the values only its log sheet prints.

#include "app/log/record_schema.h"

#include <QString>
#include <utility>
#include <vector>

namespace drelk {

class Reference;

// "test_pit_data" for a test pit ("trial_pit"), "borehole_data" for every other type.
QString sheetDataKey(const QString& holeType);

struct HeaderGroup {
    QString name;
    std::vector<FieldSpec> fields;
};

using CustomHeaderFields = std::vector<std::pair<QString, QString>>;

// Hole, Drilling or Excavation, Logging, Installation and finish or Finish, and "Your
// fields" when custom fields (key, label) are given.
std::vector<HeaderGroup> holeHeaderGroups(const QString& holeType, const CustomHeaderFields& custom = {});

// The (key, label) pairs of the workspace's "ground_log_header_fields": list entries
// whose "key" and "label" are both texts, in order.
CustomHeaderFields workspaceHeaderFields(const Reference& reference);

} // namespace drelk
