#pragma once
// The five colours of a strip log, chosen by the view from its theme.

#include <QColor>

namespace drelk {

struct StripColours {
    QColor surface; // background
    QColor ink;     // rules, ticks, boundaries, marks and most texts
    QColor muted;   // column titles, ground level, water-reading dates, defect labels, foot
    QColor line;    // column dividers
    QColor accent;  // selection outlines, comment dots, band fills, the drop marker
    // Marks of records whose change waits in the sync review: the amber of the grid's mark.
    QColor review = QColor(0xFF, 0x8F, 0x00);

    bool operator==(const StripColours&) const = default;
};

} // namespace drelk
