#pragma once
// What a card of the sync review says about one change the server did not take: its title
// ("Conflict · changed strata row"), why it was not taken, and which way out it offers
// beside "Discard". Headless.

#include "core/src/sync/mutation.h"

#include <QString>

namespace drelk {

class RecordSchema;

enum class ReviewResolution {
    none,       // only "Discard"
    keepOrTake, // "Keep mine" and "Take theirs"
    tryAgain,   // "Try again"
};

struct ReviewText {
    QString title;
    QString explanation;
    ReviewResolution resolution = ReviewResolution::none;
};

// The subject's noun: "hole", "investigation", or a record type's label in lower case
// (the key with spaces when the schema lacks it) followed by " row".
QString reviewSubject(const QString& subjectType, const RecordSchema& schema);
ReviewText reviewTextOf(const kit::Mutation& mutation, const RecordSchema& schema);

} // namespace drelk
