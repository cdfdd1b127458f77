#pragma once
// The sideways-scrolling room of a row of tab pills on the phone and tablet layout: a
// finger (or a mouse) dragging along the row scrolls it, and a fade with a chevron at an
// edge says that more tabs lie beyond it.

#include "core/src/office/sideways_scroll_area.h"

namespace drelk {

class TabStripArea : public kit::SidewaysScrollArea {
public:
    explicit TabStripArea(QWidget* parent = nullptr);

    // Whether tabs lie beyond the left and the right edge now.
    bool moreBefore() const;
    bool moreAfter() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class EdgeFade;
    void placeFades();

    EdgeFade* before_;
    EdgeFade* after_;
};

} // namespace drelk
