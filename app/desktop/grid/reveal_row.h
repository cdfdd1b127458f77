#pragma once
// Scrolls a list at once (no animation) just far enough that one row is in view.

class QScrollArea;

namespace drelk {

// The row runs from `top` to `top + height` in the area's content coordinates.
void revealRow(QScrollArea& area, int top, int height);

} // namespace drelk
