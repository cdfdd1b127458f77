#pragma once
// What the replicate dialog makes of the typed identifiers: the new holes in the order
// typed, or the first refusal, and the texts of its parse line and button.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

struct ReplicatePlan {
    std::optional<QString> error{};
    // Empty after a format refusal; kept when only a repeat or a hole in use refuses.
    QStringList identifiers{};
    // One new hole per identifier when there is no error.
    std::vector<kit::Json> holes{};
};

// Reads the typed text (`Replicate.identifiers`), then refuses an identifier typed twice
// (any letter case), identifiers already in the log (`existing`: trimmed, lower-cased)
// and a new hole that the hole rules refuse (its identifier and their first message).
ReplicatePlan replicatePlan(const QString& text, const QSet<QString>& existing, const kit::Json& source,
                            bool sameDepth, bool samePosition);

// The error; else "4 holes: BH02, BH03, …" (more than 12: the first ten, " … ", the
// last); empty without identifiers.
QString replicateLine(const ReplicatePlan& plan);
// "Replicate" without identifiers, else "Make 4 holes".
QString replicateButton(const ReplicatePlan& plan);
// "Same planned depth (12.50 m)".
QString sameDepthLabel(double finalDepth);

} // namespace drelk
