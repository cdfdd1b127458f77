#pragma once
// The canvas of the section page: the section painted through `SectionPainter`, and the
// pointer turned into selections, drawings and edits by the active tool. A click acts on
// release once the double-click interval has passed without a second press, so the two
// presses of a double click are one gesture and place no corners.

#include "app/log/sections/section_snapping.h"
#include "app/log/sections/view/section_view.h"

#include <QCoroTask>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace drelk {

class SectionPage;

class SectionCanvas : public QWidget {
public:
    explicit SectionCanvas(SectionPage& page, QWidget* parent = nullptr);

    // The view fitted to the sticks when there is none, or when the user has not moved it
    // and the sticks, the strata or the canvas size changed; the document's exaggeration
    // taken over.
    void layoutView();
    // A click waiting out the double-click interval before it counts as one click.
    bool tapPending() const { return pendingTap_.isActive(); }
    void fit();
    void autoCorrelate();
    void closePolygon();
    void deleteSelection();
    void accept(const std::vector<int>& proposals);
    // Where the proposal bar floats, shown while there are proposals.
    QWidget* proposalBar() const { return bar_; }
    QLabel* proposalText() const { return barText_; }
    // Brings the canvas up to date with the page state; the kept frame and snap targets
    // are made again at the next paint and pointer move.
    void refresh();

private:
    // A fitted view moved and zoomed out where the hole labels need it.
    SectionView fitted(SectionView view) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<SnapPoint> snapAt(QPointF position, Qt::KeyboardModifiers modifiers) const;
    void hover(QPointF position, Qt::KeyboardModifiers modifiers);
    void tap(QPointF position);
    void doubleClick(QPointF position);
    void startDrag(QPointF position);
    void drag(QPointF position, QPointF delta, Qt::KeyboardModifiers modifiers);
    void endDrag();
    QCoro::Task<> note(QPointF point);

    const std::vector<SnapPoint>& snapTargets() const;

    SectionPage& page_;
    // The frame without the marks that follow the pointer, kept between pointer moves,
    // and the snap targets of the document and sticks shown.
    QImage scene_;
    mutable std::optional<std::vector<SnapPoint>> targets_;
    QWidget* bar_;
    QLabel* barText_;
    QTimer pendingTap_;
    QPointF tapAt_;
    std::optional<QPointF> pressAt_;
    QPointF lastMove_;
    bool dragging_ = false;
    bool afterDouble_ = false;
};

} // namespace drelk
