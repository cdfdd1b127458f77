#pragma once
// Results computed from SPT result data: the reported result printed on logs, N60
// corrected for hammer energy, hole diameter, sampler liner and rod length (Skempton
// 1986), and (N1)60 corrected for overburden with CN = sqrt(100 / effective stress), at
// most 2 (Liao and Whitman 1986). Stored values are rounded when made: N60 and (N1)60
// to 1 decimal, CN to 2, nudged by 1e-9 away from zero and then halves away from zero.

#include "core/src/json_fwd.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace drelk {

struct N60Result {
    // "energy_ratio_percent", "cb", "cs", "cr", "rod_length_m", "assumed" (the inputs
    // that were not recorded: "energy_ratio", "borehole_diameter", "rod_length").
    kit::Json factors;
    double n60 = 0;
};

struct N160Result {
    double cn = 0;              // 2 decimals
    double effectiveStress = 0; // kPa, 1 decimal
    double n160 = 0;            // 1 decimal
};

class SptCalc {
public:
    SptCalc() = delete;

    // The result text of the map as given, e.g. "10,25,30/100mm N=55/250mm"; the style
    // ("mm", "R", ">50", ">100", "none") chooses the N text of a stopped test. Empty when
    // the blows are not three numbers.
    static QString reportedResult(const kit::Json& resultData, const QString& refusalStyle = QStringLiteral("mm"));
    // N60 of N at `depth` metres; missing inputs are assumed and listed.
    static N60Result n60(int n, const kit::Json& resultData, double depth);
    // (N1)60 with unit weights in kN/m3 and depths in metres; nothing without a positive
    // unit weight and depth, or when the effective stress is not positive.
    static std::optional<N160Result> n160(std::optional<double> groundwaterDepth,
                                          std::optional<double> saturatedUnitWeight,
                                          std::optional<double> unitWeight, double n60, double depth);
    // Rounds to `decimals` places after nudging by 1e-9 in the direction of the sign.
    static double round(double value, int decimals);
};

} // namespace drelk
