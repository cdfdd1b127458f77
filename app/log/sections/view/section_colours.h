#pragma once
// The five theme colours of the section canvas.

#include <QColor>

namespace drelk {

struct SectionColours {
    QColor surface; // background, text halos, unselected vertex squares
    QColor ink;     // outlines, hole labels, annotation texts
    QColor muted;   // grid labels, axis titles, depths, the exaggeration label
    QColor line;    // grid lines and the fill of a unit without legend or colour
    QColor accent;  // selection, vertex squares, proposals, drawing, fill-between choice
};

} // namespace drelk
