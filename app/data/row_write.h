#pragma once
// One write of a run of writes that the repository makes in one transaction.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <optional>
#include <stdexcept>

namespace drelk {

// One write of a run that `writeRows` makes in one transaction.
struct RowWrite {
    enum class Op { createHole, updateHole, saveRecord, deleteRecord };
    Op op;
    QString hole; // the hole's uuid; for a new hole, the one it is made with
    std::optional<QString> recordType{};
    std::optional<QString> uuid{}; // the record saved over or deleted; none for a new record
    kit::Json attributes{};
};

// Why `writeRows` wrote nothing: the run was cancelled between two writes.
struct RowWritesCancelled : std::runtime_error {
    RowWritesCancelled() : std::runtime_error("The writes were cancelled; nothing was written.") {}
};

} // namespace drelk
