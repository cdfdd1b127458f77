#include "app/desktop/fence/fence_canvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace drelk {

FenceCanvas::FenceCanvas(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    followCursor();
}

void FenceCanvas::setPainter(FencePainter painter)
{
    painter_ = std::move(painter);
    followCursor();
    update();
}

void FenceCanvas::setCamera(const FenceCamera& camera)
{
    painter_.camera = camera;
    update();
}

void FenceCanvas::setHighlight(std::optional<QString> id)
{
    if (painter_.highlight == id)
        return;
    painter_.highlight = std::move(id);
    followCursor();
    update();
}

void FenceCanvas::followCursor()
{
    setCursor(painter_.highlight ? Qt::PointingHandCursor : Qt::OpenHandCursor);
}

void FenceCanvas::paintEvent(QPaintEvent*)
{
    QPainter screen(this);
    // The ratio of the device painted on: the screen's, or that of an image rendered into.
    const QPaintEngine* engine = screen.paintEngine();
    const double ratio = engine && engine->paintDevice() ? engine->paintDevice()->devicePixelRatioF() : devicePixelRatioF();
    const QSize pixels(std::lround(width() * ratio), std::lround(height() * ratio));
    // The frame's memory is kept from one paint to the next while the size stays.
    if (frame_.size() != pixels)
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(1);
    painter_.paint(frame_, canvasSize());
    frame_.setDevicePixelRatio(ratio);
    screen.drawImage(QPointF(0, 0), frame_);
    ++frames_;
}

void FenceCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = event->position();
    last_ = event->position();
    dragging_ = false;
}

void FenceCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        // One pick serves both signals.
        std::optional<ScenePick> picked = painter_.pick(at, canvasSize());
        const std::optional<QString> id = picked ? std::optional<QString>(picked->triangle.id) : std::nullopt;
        emit pointed(std::move(picked));
        hover(id);
        return;
    }
    if (!dragging_ && std::hypot(at.x() - pressed_->x(), at.y() - pressed_->y()) < dragSlop)
        return;
    dragging_ = true;
    const QPointF delta = at - last_;
    last_ = at;
    // Shift is read from the keyboard at each step, so pressing it mid-drag switches.
    if (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
        emit moved(delta);
    else
        emit turned(delta);
}

void FenceCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    const bool tap = !dragging_;
    pressed_.reset();
    dragging_ = false;
    if (!tap)
        return;
    if (const std::optional<SceneHit> hit = painter_.hit(event->position(), canvasSize()))
        emit clicked(*hit);
}

void FenceCanvas::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas where the device gives them; otherwise the wheel's angle, one notch
    // (15°) taken as 20 pixels. Qt counts a wheel turned towards the user as negative.
    const QPoint pixels = event->pixelDelta();
    const double dy = !pixels.isNull() ? -pixels.y() : -event->angleDelta().y() / 6.0;
    if (dy != 0)
        emit zoomed(dy, event->position());
    event->accept();
}

void FenceCanvas::leaveEvent(QEvent*)
{
    if (pressed_)
        return;
    emit pointed(std::nullopt);
    hover(std::nullopt);
}

void FenceCanvas::hover(std::optional<QString> id)
{
    if (id == hovered_)
        return;
    hovered_ = id;
    emit hovered(std::move(id));
}

} // namespace drelk
