#pragma once
// Relative density classes of coarse soil suggested by an SPT's N60, and their
// comparison with the density the log records at the test's depth.
//
// Classes (code, label, lowest N60): VL very loose 0, L loose 4, MD medium dense 10,
// D dense 30, VD very dense 50.

#include "app/log/depth_index.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace drelk {

struct SptReading;

class SptDensity {
public:
    SptDensity() = delete;

    // The first record of `records` (a list of maps with "top_depth" and
    // "bottom_depth") with top <= depth < bottom; records whose depths give no number
    // are skipped. Null when none holds the depth.
    static const kit::Json* at(const kit::Json& records, double depth);

    // The class code of N60; nothing for a negative value.
    static std::optional<QString> suggested(double n60);
    // The label of one of the five class codes.
    static QString label(const QString& code);
    // The classes the log names at the depth: the consistency band's "consistency" to
    // "consistency_to", else the stratum's "consistency_density"; every class from the
    // lowest to the highest named, in class order. The bands and strata are lists, or
    // their indexes when many depths are looked up.
    static QStringList loggedAt(const DepthIndex& consistencyBands, const DepthIndex& strata, double depth);
    // Whether the stratum at the depth is sand or gravel, by its classification code or
    // else by the words of its soil name and description.
    static bool coarseAt(const DepthIndex& strata, double depth);
    // "N60 12.6 suggests medium dense; the log says loose." when the log disagrees with
    // the suggested class in coarse ground; nothing after a refusal or when the log
    // names no class.
    static std::optional<QString> disagreement(const SptReading& reading, const DepthIndex& consistencyBands,
                                               const DepthIndex& strata);
};

} // namespace drelk
