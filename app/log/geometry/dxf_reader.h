#pragma once
// Reads an ASCII DXF drawing into a CAD overlay: lines, polylines, circles and arcs
// become polylines, TEXT and MTEXT become texts, one overlay layer per DXF layer that
// carries something. Block references, hatches, splines, ellipses, dimensions, solids
// and 3D faces are counted as skipped.

#include "app/log/geometry/site_overlay.h"

#include <QString>
#include <stdexcept>

class QIODevice;

namespace drelk {

// A DXF that cannot be read; the message is for the user.
class DxfException : public std::runtime_error {
public:
    explicit DxfException(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct DxfResult {
    SiteOverlay overlay; // fitted to the stored document's size limit
    int skipped = 0;     // entities of the kinds that are left out
};

// Bounds of what a drawing may hold: points of lines plus texts, and pairs of one entity.
inline constexpr long long dxfMaxPoints = 1'000'000;
inline constexpr long long dxfMaxRecordPairs = 1'000'000;

DxfResult readDxf(const QString& text, const QString& name, const QString& uuid);
// Reads the drawing line by line from a device, so a large file is never held whole.
DxfResult readDxf(QIODevice& device, const QString& name, const QString& uuid);

// Mtext cleaning: paragraph breaks become spaces, formatting codes are removed and
// escaped backslashes and braces are kept as characters; trimmed.
QString cleanDxfText(const QString& text);

} // namespace drelk
