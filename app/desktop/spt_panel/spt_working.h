#pragma once
// The working of one SPT reading in words: its heading, the blows of each drive, how N
// was counted, N60 with its factors, (N1)60 with the effective stress, whether N is
// valid for correlations and the density it suggests in sand or gravel.

#include "app/log/spt.h"
#include "app/log/spt_calc.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct SptWorkingLine {
    enum class Style { heading, body, muted, note };
    Style style = Style::body;
    QString text;
};

struct SptDrive {
    QString name;
    QString blows;
    QString driven;
    QString observation;
};

struct SptWorking {
    QString heading;
    // Empty when only N was recorded; then `onlyN` says so.
    std::vector<SptDrive> drives;
    std::vector<SptWorkingLine> lines;

    static inline const QString onlyN =
        QStringLiteral("Only N was recorded, not the blows of each drive (for example, from an AGS file).");
    static inline const QString needsUnitWeight =
        QStringLiteral("(N1)60 needs a unit weight: set it in the project's log options or the hole header.");

    static SptWorking of(const SptReading& reading, const std::optional<QString>& disagreement, bool coarse,
                         const std::optional<N160Result>& n160);
};

} // namespace drelk
