#pragma once
// The canvas of the 3D views: shows a `FencePainter`'s frame at the screen's pixel ratio
// and turns the mouse into the views' gestures. A drag turns (or, with Shift held at
// that step, moves) the view, the wheel zooms by its delta in logical pixels, the pointer
// picks what lies under it (the pointing hand over a pickable triangle, the open hand
// elsewhere) and a click without a drag reports what it hit. The canvas changes no camera
// itself: its owner answers the signals and hands the canvas the new camera.

#include "app/log/scene3d/fence_painter.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace drelk {

class FenceCanvas : public QWidget {
    Q_OBJECT
public:
    // Pixels the pointer moves with a button held before a press becomes a drag.
    static constexpr double dragSlop = 3;

    explicit FenceCanvas(QWidget* parent = nullptr);

    // A new frame: scene, colours, settings and all. Repaints.
    void setPainter(FencePainter painter);
    // Only the camera: no copy of the scene. Repaints.
    void setCamera(const FenceCamera& camera);
    // The hole or panel drawn highlighted; repaints when it changes.
    void setHighlight(std::optional<QString> id);
    const FencePainter& painter() const { return painter_; }
    // The size painting, picking and panning use, in logical pixels.
    QSizeF canvasSize() const { return QSizeF(size()); }
    // The last frame painted (at the pixel ratio) and how many were painted.
    const QImage& frame() const { return frame_; }
    int frames() const { return frames_; }

signals:
    // A drag step without Shift, and one with Shift, by the pointer's move.
    void turned(QPointF delta);
    void moved(QPointF delta);
    // A wheel step: its vertical delta in logical pixels (down is positive), at the pointer.
    void zoomed(double dy, QPointF at);
    // What lies under the pointer now, when that differs from before.
    void hovered(std::optional<QString> id);
    // At every move of the pointer without a button, what lies under it (none on leaving).
    void pointed(std::optional<drelk::ScenePick> pick);
    void clicked(SceneHit hit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void hover(std::optional<QString> id);
    void followCursor();

    FencePainter painter_;
    QImage frame_;
    int frames_ = 0;
    std::optional<QString> hovered_;
    std::optional<QPointF> pressed_;
    QPointF last_;
    bool dragging_ = false;
};

} // namespace drelk
