#pragma once
// Checks across the holes of a project (shared identifiers, holes far from the others,
// holes logged deeper than their final depth, missing RL or position) and of a hole's
// laboratory results against its log (group symbols, failed compliance checks).

#include "app/log/hole_checks.h"

#include <QHash>

namespace drelk {

class LabResults;

// Findings over the project's holes (a list of hole documents with their "uuid") and
// the deepest logged depth of each hole by uuid, errors first, then warnings, then info.
std::vector<HoleCheck> checkProjectHoles(const kit::Json& holes, const QHash<QString, double>& deepestDepths);

// Findings of the hole's laboratory results against its samples and strata (lists of
// stored records), in the order found.
std::vector<HoleCheck> labChecks(const LabResults& results, const kit::Json& samples, const kit::Json& strata);

// Group symbols agree when equal ignoring case and blanks, or when the parts of one
// (split at "-" and "/") are all among the parts of the other: SC-SM agrees with SM.
bool sameSymbol(const QString& field, const QString& laboratory);

} // namespace drelk
