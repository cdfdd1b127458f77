#pragma once
// The undo record of a grid: every save or delete the grid makes through its store is a
// part; one step of undo is a change of one or more parts, in the order they were made.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct GridPart {
    // Replaced when an undo or redo makes the record again under a new uuid.
    QString uuid{};
    // The stored values of the changed keys before the change (null where absent);
    // none when the change created the record.
    std::optional<kit::Json> before{};
    // The attributes written; none when the change deleted the record.
    std::optional<kit::Json> after{};
};

struct GridChange {
    std::vector<GridPart> parts;
};

} // namespace drelk
