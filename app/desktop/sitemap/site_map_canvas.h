#pragma once
// The map area of the site map page: one frame of the site map painter, kept as a
// picture so that what lies over it (the status strip, the legend, the hole card)
// repaints without drawing the map again. While the view pans or zooms, the kept picture
// is moved and scaled under the furniture drawn afresh, and the map is drawn again once
// the view has rested for a moment. The line being drawn follows the pointer with a
// segment from its last point. The input that the page acts on: single
// clicks (told once the double-click interval has passed without a second press), double
// clicks (told on the second press, and then no single click), drags and native zoom
// gestures, the wheel, Enter and Escape.

#include "app/sitemap/painter/site_map_painter.h"

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

class SiteMapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit SiteMapCanvas(kit::Clock& clock, QWidget* parent = nullptr);
    ~SiteMapCanvas() override;

    // The frame drawn from the next paint on.
    void setFrame(SiteMapFrame frame);
    const SiteMapFrame& frame() const { return frame_; }
    // A new view of the same frame: a pan or zoom step.
    void setView(const MapView& view);
    // Whether the last point of the frame's line is joined to the pointer.
    void setRubberBand(bool shown);
    // The segment from the line's last point to the pointer, in screen points; none
    // without a line or a pointer over the map.
    std::optional<std::pair<QPointF, QPointF>> rubberBand() const;
    // The cross-hair over the map for every tool but select.
    void setPrecise(bool precise);
    // How many times the map itself was drawn.
    int paints() const { return paints_; }
    // The map alone, drawn at `ratio` pixels per logical pixel.
    QImage picture(double ratio) const;
    // The map as exported: `size` logical pixels about the same centre and scale (more or
    // less of the ground than shows), without the selection ring.
    QImage printed(double ratio, QSizeF size) const;

    std::function<void(QPointF)> onTap;
    std::function<void(QPointF)> onDoubleTap;
    // A drag moved by the delta; a zoom gesture or the wheel scales about the anchor.
    std::function<void(QPointF delta)> onPan;
    std::function<void(QPointF anchor, double factor)> onZoom;
    std::function<void(std::optional<QPointF>)> onHover;
    // Enter and Escape while the map has the focus.
    std::function<void()> onEnter;
    std::function<void()> onEscape;
    std::function<void()> onResized;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void press(QPointF at);
    void updateRubberBand();

    kit::Clock& clock_;
    SiteMapFrame frame_;
    // The map without its furniture, as drawn at `cachedView_`.
    QImage cache_;
    MapView cachedView_;
    bool stale_ = true;
    int paints_ = 0;
    // Draws the map again once the view has rested.
    std::unique_ptr<kit::TimerHandle> settle_;
    bool rubberBandShown_ = false;
    std::optional<QPointF> pointer_;
    QRect rubberBandArea_;

    // The press under way: where it began and where the pointer last was.
    std::optional<QPointF> pressedAt_;
    QPointF lastAt_;
    bool dragging_ = false;
    // The second press of a double click: its release and its double-click event add
    // nothing.
    bool secondPress_ = false;
    // A single click waiting out the double-click interval.
    std::unique_ptr<kit::TimerHandle> pendingTap_;
    bool waiting_ = false;
    QPointF pendingAt_;
};

} // namespace drelk
