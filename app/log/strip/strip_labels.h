#pragma once
// The short texts the strip log writes beside its marks.

#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

class Reference;

struct StripLabels {
    // "SPT": the field notation, else "N=" and the result; "VST" and its peak strength;
    // any other type with its value and unit ("PP 120kPa").
    static QString test(const kit::Json& test);
    // Run number, "T" + rounded TCR and "R" + rounded RQD, those present, one a line.
    static QString coreRun(const kit::Json& run);
    // The defect type's short code and, with an angle, " 30°".
    static QString defect(const kit::Json& discontinuity, const Reference& reference);
    // Day and month of a progress record's "observed_at" in local time ("7/3"); empty
    // when it is no time.
    static QString readingDay(const kit::Json& progress);
};

} // namespace drelk
