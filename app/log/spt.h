#pragma once
// Standard Penetration Tests: completing what the user typed in a test's "result_data"
// (three drives, penetrations, which drive stopped), deriving N and the field notation,
// and reading a test record as one reading for charts, checks and the SPT panel.
//
// Values of the map are read with the number reader (a number as a real, else its text
// parsed); blow counts are cut toward zero to integers.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace drelk {

class Spt {
public:
    Spt() = delete;

    // Completes one to three typed drives: penetrations default to 150 for drives with
    // blows, the stopping drive is found from the numbers and marked "refusal" (or
    // "obstruction" with "stop_reason" "obstruction"). A stop marked by hand, or blows
    // that are not one to three numbers, leave the map as it is.
    static kit::Json typedStop(const kit::Json& resultData);
    // `typedStop`, then "raw_n_value", "test_penetration_mm", "refusal",
    // "valid_n_value" and "field_notation"; unchanged beyond `typedStop` when the blows
    // are not three numbers.
    static kit::Json derive(const kit::Json& resultData);
};

// One SPT as charts, hole checks and the SPT panel read it.
struct SptReading {
    std::optional<QString> uuid;
    double depth = 0;
    double endDepth = 0;
    std::vector<int> blows;
    std::vector<double> penetrationsMm;
    QStringList observations;
    int rawN = 0;
    bool refusal = false;
    std::optional<int> stopIndex;
    QString label;
    bool validN = false;
    kit::Json n60Factors;
    double n60 = 0;

    // N came without the blows of each drive (for example from an AGS file).
    bool onlyN() const { return blows.empty(); }

    // The reading of a "tests" record with "test_type" "SPT" and a numeric "depth", from
    // its blows or, without a blows list, from its "result_value"; nothing otherwise.
    static std::optional<SptReading> of(const kit::Json& record);
};

} // namespace drelk
