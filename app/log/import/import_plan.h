#pragma once
// The plan of an import: which holes to create or update and which records to create,
// update or delete, decided against the holes of the log that share a hole key under
// the user's rule for data already here. Planning writes nothing.

#include "app/log/import/import_draft.h"
#include "app/log/log_rules.h"

#include <QHash>
#include <functional>
#include <optional>

namespace drelk {

enum class Overwrite { never, emptyFields, records, dataSets };

struct OverwriteText {
    Overwrite value;
    QString title;
    QString subtitle;
};
// The rules in the order the import offers them.
const std::vector<OverwriteText>& overwriteTexts();

struct ExistingHole {
    QString uuid;
    kit::Json header;
    kit::Json records; // table key → list of record maps, each with its "uuid"
    bool editable = true;
    std::optional<QString> lockReason;
};

struct ImportChange {
    QString op; // "create_hole", "update_hole", "create", "update", "delete"
    QString holeKey;
    std::optional<QString> recordType;
    std::optional<QString> uuid;
    kit::Json attributes;
};

struct HoleOutcome {
    QString identifier;
    bool isNew = false;
    int added = 0;
    int filled = 0;
    int replaced = 0;
    int removed = 0;
    int kept = 0;
    QStringList notes; // records left out, each with its reason
    // What comes in otherwise than the file has it: a hole the file names twice, values
    // that did not read, a new hole the file gives no place.
    QStringList warnings {};
    std::optional<QString> lockedReason;
};

// (table key, record, the rows the table will hold beside it, the hole's depth) → the
// record's problems, empty when it passes.
using RowValidator = std::function<Problems(const QString& table, const kit::Json& record,
                                            const kit::Json& beside, double holeDepth)>;

struct ImportPlan {
    std::vector<ImportChange> changes;
    std::vector<HoleOutcome> outcomes;

    // `existing` is keyed by ImportHole::key of the hole's identifier. Draft tables
    // whose key is no record kind are not planned.
    static ImportPlan make(const ImportDraft& draft, const QHash<QString, ExistingHole>& existing,
                           Overwrite rule, const RowValidator& validator);
    // Whether a record here and a draft record are the same record of the table.
    static bool same(const QString& table, const kit::Json& here, const kit::Json& draft);
};

} // namespace drelk
