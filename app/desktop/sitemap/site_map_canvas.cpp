/*
 * Shows the site map from a cached image and turns mouse, wheel, gesture and key events into
 * callbacks. Panning and zooming are only reported; the shown view changes when setView() or
 * setFrame() is called. The map is redrawn into cache_ when stale_ is set or its pixel size
 * differs, and in between the cached image is moved and scaled to the current view, with furniture
 * and rubber band drawn fresh on top. A single click is held back for the double-click interval,
 * and press, release and timer share waiting_ and pendingAt_ to settle it.
 */
#include "app/desktop/sitemap/site_map_canvas.h"

#include "core/src/clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
#include <chrono>
#include <cmath>

namespace drelk {

SiteMapCanvas::SiteMapCanvas(kit::Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock)
{
    setObjectName(QStringLiteral("siteMapCanvas"));
    // Without tracking, moves would arrive only with a button down, and hovering and the rubber
    // band would stop following the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background for this widget, so paintEvent() has to cover all of the
    // area it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SiteMapCanvas::~SiteMapCanvas() = default;

namespace {

// How long the view rests after a pan or zoom step before the map is drawn again.
constexpr std::chrono::milliseconds settleAfter(150);

} // namespace

void SiteMapCanvas::setFrame(SiteMapFrame frame)
{
    frame_ = std::move(frame);
    stale_ = true;
    update();
    updateRubberBand();
}

// Unlike setFrame(), this does not mark the cache stale at once. Each step restarts the 150 ms
// wait, so a run of quick steps moves the old image and ends in one redraw.
void SiteMapCanvas::setView(const MapView& view)
{
    if (view == frame_.view)
        return;
    frame_.view = view;
    // Replacing the handle cancels the wait of the step before; the fired timer's handle
    // is not destroyed inside its own call.
    settle_ = clock_.after(settleAfter, [this] {
        stale_ = true;
        update();
    });
    update();
    updateRubberBand();
}

void SiteMapCanvas::setRubberBand(bool shown)
{
    rubberBandShown_ = shown;
    updateRubberBand();
}

std::optional<std::pair<QPointF, QPointF>> SiteMapCanvas::rubberBand() const
{
    if (!rubberBandShown_ || frame_.points.empty() || !pointer_)
        return std::nullopt;
    return std::pair(frame_.view.toScreen(frame_.points.back(), QSizeF(size())), *pointer_);
}

void SiteMapCanvas::updateRubberBand()
{
    QRect area;
    // The margin of 3 covers the width of the line beyond its end points. Without a band the area
    // stays null, and uniting it with the old one repaints just the place the band has left.
    if (const auto band = rubberBand())
        area = QRectF(band->first, band->second).normalized().toAlignedRect().adjusted(-3, -3, 3, 3);
    if (area == rubberBandArea_)
        return;
    update(rubberBandArea_.united(area));
    rubberBandArea_ = area;
}

void SiteMapCanvas::setPrecise(bool precise) { setCursor(precise ? Qt::CrossCursor : Qt::ArrowCursor); }

namespace {

QImage paintedFrame(const SiteMapFrame& frame, double ratio, QSizeF size)
{
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(frame.colours.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    SiteMapPainter(frame).paint(painter, size);
    return image;
}

} // namespace

QImage SiteMapCanvas::picture(double ratio) const { return paintedFrame(frame_, ratio, QSizeF(size())); }

QImage SiteMapCanvas::printed(double ratio, QSizeF size) const
{
    // Works on a copy so that the selection is left out of the print but stays on the screen.
    SiteMapFrame frame = frame_;
    frame.selectedUuid.reset();
    return paintedFrame(frame, ratio, size);
}

void SiteMapCanvas::paintEvent(QPaintEvent* event)
{
    const double ratio = devicePixelRatioF();
    const QSizeF area(size());
    // Comparing sizes in device pixels also catches a move to a screen with another pixel ratio.
    if (stale_ || cache_.size() != (area * ratio).toSize()) {
        cache_ = QImage((area * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(frame_.colours.background);
        QPainter map(&cache_);
        map.setRenderHint(QPainter::Antialiasing);
        SiteMapPainter(frame_).paintMap(map, area);
        cachedView_ = frame_.view;
        stale_ = false;
        ++paints_;
    }
    QPainter painter(this);
    painter.setClipRect(event->rect());
    if (cachedView_ == frame_.view) {
        // The source rectangle is in image pixels: at ratio 2, the area at (10, 10) sized 100 by
        // 50 is read from (20, 20) sized 200 by 100.
        painter.drawImage(event->rect(), cache_,
                          QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio));
    } else {
        // The map as last drawn, carried to the view now shown.
        const MapView& now = frame_.view;
        // Going from 1 to 0.5 metres per pixel gives a scale of 2. With the centre moved from x
        // 100 to 110, the old map shifts by -20 pixels. The y difference is reversed because
        // northing grows upwards and screen y downwards.
        const double scale = cachedView_.metresPerPixel / now.metresPerPixel;
        const QPointF half(area.width() / 2, area.height() / 2);
        const QPointF moved((cachedView_.centre.x() - now.centre.x()) / now.metresPerPixel,
                            (now.centre.y() - cachedView_.centre.y()) / now.metresPerPixel);
        // The moved image may leave edges uncovered, so the background is filled first.
        painter.fillRect(event->rect(), frame_.colours.background);
        painter.save();
        painter.translate(half + moved);
        painter.scale(scale, scale);
        painter.translate(-half);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1);
        painter.drawImage(QRectF(QPointF(0, 0), area), cache_);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    SiteMapPainter(frame_).paintFurniture(painter, area);
    if (const auto band = rubberBand())
        drawRubberBand(painter, band->first, band->second);
}

void SiteMapCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    stale_ = true;
    if (onResized)
        onResized();
}

bool SiteMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && onZoom) {
            // The gesture value is a change, so 0.05 becomes a factor of 1.05.
            onZoom(gesture->position(), 1 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void SiteMapCanvas::press(QPointF at)
{
    setFocus(Qt::MouseFocusReason);
    const double near = QApplication::startDragDistance() * 2;
    // A press near a waiting click makes a double tap. The waiting tap is cancelled, and
    // pressedAt_ is cleared so that moving with the button still down does not pan.
    if (waiting_ && std::hypot(at.x() - pendingAt_.x(), at.y() - pendingAt_.y()) <= near) {
        waiting_ = false;
        pendingTap_.reset();
        secondPress_ = true;
        pressedAt_.reset();
        if (onDoubleTap)
            onDoubleTap(at);
        return;
    }
    if (waiting_) {
        // A press elsewhere: the click before it stands on its own at once.
        waiting_ = false;
        pendingTap_.reset();
        if (onTap)
            onTap(pendingAt_);
    }
    pressedAt_ = at;
    lastAt_ = at;
    dragging_ = false;
}

void SiteMapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    secondPress_ = false;
    press(event->position());
}

// Qt sends the second press of a double click here instead of to mousePressEvent(), so it takes
// the same path. If that press has already counted as the second one, it is ignored.
void SiteMapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || secondPress_)
        return;
    press(event->position());
}

void SiteMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    pointer_ = at;
    updateRubberBand();
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF moved = at - *pressedAt_;
        if (!dragging_ && std::hypot(moved.x(), moved.y()) >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            if (onPan)
                onPan(at - lastAt_);
            lastAt_ = at;
        }
    }
    if (onHover)
        onHover(at);
}

void SiteMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The release that ends a double tap must not start a new waiting click.
    if (secondPress_) {
        secondPress_ = false;
        return;
    }
    if (!pressedAt_)
        return;
    const QPointF at = *pressedAt_;
    const bool dragged = dragging_;
    pressedAt_.reset();
    dragging_ = false;
    if (dragged)
        return;
    // The tap is reported where the button went down, not where it was released.
    pendingAt_ = at;
    waiting_ = true;
    // The fired timer's handle stays until the next click replaces it: it is not
    // destroyed inside its own call.
    pendingTap_ = clock_.after(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
                               [this] {
                                   if (!waiting_)
                                       return;
                                   waiting_ = false;
                                   if (onTap)
                                       onTap(pendingAt_);
                               });
}

void SiteMapCanvas::wheelEvent(QWheelEvent* event)
{
    // A wheel notch of 120 units counts as 50 pixels, so one notch up zooms by exp(50 / 300),
    // about 1.18, and one notch down by about 0.85, which cancels it. Devices that report pixels
    // use those directly.
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 50;
    if (dy != 0 && onZoom)
        onZoom(event->position(), std::exp(-dy / 300));
    event->accept();
}

// Enter and Escape are accepted even without a callback, so they do not travel on to the parent
// widget.
void SiteMapCanvas::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onEnter)
            onEnter();
        return event->accept();
    }
    if (event->key() == Qt::Key_Escape) {
        if (onEscape)
            onEscape();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void SiteMapCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Clearing the pointer removes the rubber band, which has no free end once the pointer is
    // outside.
    pointer_.reset();
    updateRubberBand();
    if (onHover)
        onHover(std::nullopt);
}

} // namespace drelk
