#pragma once
// The checks of the new hole dialog and the hole it writes: an identifier, a final depth
// in metres (blank for none yet) and an optional start day, refused in a fixed order with the
// first failure's sentence.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace drelk {

// "test pit" for "trial_pit", "borehole" for every other type.
QString holeNoun(const QString& locationType);

struct NewHoleEntry {
    QString identifier{};
    QString depth{};
    std::optional<QDate> started{};
};

struct NewHoleCheck {
    // The refusal shown; none when the hole may be written.
    std::optional<QString> refusal{};
    // "identifier", "location_type", "status" "in_progress", "final_depth" unless the
    // depth was left blank, and, with a start day, "started_at" as year-month-day.
    kit::Json hole{};
};

// Refuses, in this order: an empty identifier, a depth that is not a finite number of
// at least 0, an identifier already among `existing` (trimmed, any letter case), and
// the first message of the hole rules for a new hole.
NewHoleCheck checkNewHole(const NewHoleEntry& entry, const QString& locationType, const QStringList& existing);

} // namespace drelk
