#pragma once
// Preparing a log record before it is validated, saved or checked, and finding which
// keys of an existing row a save changes. Preparation drops null values and local "_"
// keys and fills in what the program derives: SPT values, a vane test's result, core
// percentages, a stratum's composed description and a normalised weathering code.

#include "core/src/json_fwd.h"

class QString;

namespace drelk {

// A new map: the record of the table (a record kind key) prepared; the caller's map
// is not changed. An SPT's derived end depth is rounded to 6 decimals, so that it
// compares exactly with the hole's final depth.
kit::Json prepareRecord(const QString& table, const kit::Json& record);

class CoreMetrics {
public:
    CoreMetrics() = delete;
    // A copy with "tcr_percent", "scr_percent" and "rqd_percent" each set to a number
    // (a typed percentage rounded to 2 decimals wins over the lengths) or null; the
    // record itself when a depth is missing.
    static kit::Json derive(const kit::Json& record);
};

// Sets the stratum's "description" and its older single fields from its description
// parts, unless it has none or the description was typed over. Changes `record`.
void composeStratum(kit::Json& record);

// The keys whose values differ between the stored map and the prepared map, each with
// its value in `after` (null where `after` lacks it). Values compare by their standard
// text form, so the text "12" equals 12 while 1 and 1.0 differ. Server-managed keys
// and "_" keys never count.
kit::Json changedAttributes(const kit::Json& before, const kit::Json& after);

// The value rounded to `decimals` places by writing it with that many fraction digits
// and reading it back; values of 1e21 or more in size are kept.
double roundByText(double value, int decimals);

} // namespace drelk
