#pragma once
// A finding of the site model as a hole finding, for the bottom panel's checks list.

#include "app/log/hole_checks.h"
#include "app/log/stratigraphy/horizons.h"

namespace drelk {

// Warning for a missing level, an inverted or unkeyed stratum; info for a fallback or a
// repeat. The finding's hole is the uuid; no table, no field.
HoleCheck modelCheck(const ModelCheck& finding);

} // namespace drelk
