#pragma once
// Samples the hole gets without the user typing them: one for an SPT when its split
// spoon first recovers soil, and one for each new core run. A sample's uuid is derived
// from its source record's uuid, so one source never yields two samples.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

class AutoSamples {
public:
    AutoSamples() = delete;

    // The sample record (with its "uuid") for a saved record of `table`, or nothing.
    // `previous` is the stored record before this save (null for a new record), `hole`
    // the hole's document and `samples` the hole's "samples" records (a list).
    static std::optional<kit::Json> sampleFor(const kit::Json& record, const kit::Json& previous, const kit::Json& hole,
                                              const QString& table, const kit::Json& samples);
    // The prefix followed by one more than the largest number of the samples numbered
    // with that prefix (letters compared without regard to case); 1 when none is.
    static QString next(const kit::Json& samples, const QString& prefix);
    // The version 5 UUID, in the URL namespace, of "kelvorand:sample-of:" + the uuid.
    static QString uuidFor(const QString& sourceUuid);
};

} // namespace drelk
