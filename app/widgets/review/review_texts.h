#pragma once
// What a card of the sync review says about one change the server did not take: its title
// ("Conflict · changed strata row"), what it is about (the hole, the kind of record and
// its depths), why it was not taken, the fields that clash with both values, and which
// way out it offers beside "Discard". Headless.

#include "core/src/json_fwd.h"
#include "core/src/sync/mutation.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace drelk {

class RecordSchema;

enum class ReviewResolution {
    none,       // only "Discard"
    keepOrTake, // "Keep mine" and "Take theirs"
    tryAgain,   // "Try again"
    rename,     // a new identifier for a new hole whose identifier is taken
};

// Where the review is shown: the phone screens call the desktop "the office"; the desktop
// calls the other side "another device".
enum class ReviewSide { field, office };

// What this device holds of the change's subject: the hole's identifier (empty when not
// known) and the changed row's document as stored here (empty when it is gone).
struct ReviewContext {
    QString hole;
    kit::Json record = kit::Json::object();
};

struct ReviewText {
    QString title;
    // "BH01 · Strata · 1.20–3.40 m"; empty when nothing is known of the subject.
    QString about;
    QString explanation;
    // One line per field whose value here differs from the server's copy.
    QStringList clashes;
    ReviewResolution resolution = ReviewResolution::none;
};

// The subject's noun: "hole", "investigation", or a record type's label in lower case
// (the key with spaces when the schema lacks it) followed by " row".
QString reviewSubject(const QString& subjectType, const RecordSchema& schema);
ReviewText reviewTextOf(const kit::Mutation& mutation, const RecordSchema& schema, const ReviewContext& context = {},
                        ReviewSide side = ReviewSide::field);
// The identifier a change of a new hole carries, trimmed; empty for any other change.
QString newHoleIdentifier(const kit::Mutation& mutation);

} // namespace drelk
