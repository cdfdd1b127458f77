#pragma once
// The checks of one hole as a whole: records that break their own rules, gaps in the
// lithology, samples and tests outside the logged ground, colours and legends missing
// from the catalogue, core runs without lithology or core metrics, SPT blow counts that
// disagree with the logged density, missing header fields and placeholder words left
// in texts. A pure function of its inputs.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

class Reference;

// In order of severity, the order in which findings are listed.
enum class CheckLevel { error, warning, info };

// "CheckLevel.error", "CheckLevel.warning", "CheckLevel.info".
QString checkLevelText(CheckLevel level);

struct HoleCheck {
    CheckLevel level;
    QString message;
    // The record kind key of the table the finding is in; nothing for the header.
    std::optional<QString> table;
    std::optional<QString> uuid;
    // The record's (dotted) key, or the header's key.
    std::optional<QString> field;

    bool operator==(const HoleCheck&) const = default;
};

// The findings of a hole (its document), its records (record kind key → list of stored
// records) and the workspace's reference data, errors first, then warnings, then info.
std::vector<HoleCheck> checkHole(const kit::Json& hole, const kit::Json& records, const Reference& reference);

// A matcher giving the first of the words (in list order) that a text holds, ignoring
// case; a word with letters or digits must stand on its own.
std::function<std::optional<QString>(const QString&)> placeholderIn(const QStringList& words);

} // namespace drelk
