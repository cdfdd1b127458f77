#pragma once
// Composes a stratum's description sentence from its "description_parts" in the order
// and punctuation of the workspace's description standard: Australian ("as1726", the
// default) or New Zealand ("nzgs"). Each part is read as text with its white space
// collapsed and trimmed; an empty part is absent. Only the reference store sets the
// process-wide standard.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

class SoilDescription {
public:
    SoilDescription() = delete;

    // "as1726" or "nzgs"; "as1726" until the reference data is first replaced.
    static const QString& standard();

    // "nzgs" for exactly "NZ", else "as1726".
    static QString standardForRegion(const std::optional<QString>& regionCode);
    // Whether any of the 18 part keys holds a non-blank value; false for null.
    static bool hasParts(const kit::Json& parts);
    // "brown", "brown mottled grey", "brown and grey".
    static QString colour(const kit::Json& parts);
    // "stiff", "stiff to very stiff".
    static QString consistency(const kit::Json& parts);
    // The description sentence under the current standard. The classification code
    // (any value, null when absent) is shown after the soil name under "as1726" only.
    static QString compose(const kit::Json& parts, const kit::Json& classificationCode);
    // Up to three entries, "colour", "moisture_condition" and "consistency_density",
    // each only when not empty, for merging into the stratum record.
    static kit::Json legacyFields(const kit::Json& parts);

private:
    friend class ReferenceStore;
    friend struct RegionalSettingsForTests;

    static void setStandard(const QString& standard);
};

} // namespace drelk
