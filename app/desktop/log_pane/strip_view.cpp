/*
 * Keeps one StripPainter that matches the current input, theme colours, viewport height and drag
 * marker, and builds a new one when one of these may have changed. The canvas draws with that
 * painter and hands its mouse events to the view, which asks the same painter what lies under the
 * pointer. A press may take hold of a boundary, a drag shifts only the marker, and the release
 * reports a move, a split or a pick through the input's callbacks. The records themselves are not
 * altered here.
 */
#include "app/desktop/log_pane/strip_view.h"

#include "app/log/strip/strip_data.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_painter.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace drelk {

namespace {

// The tables an Alt-click splits.
bool splits(const QString& table)
{
    static const QStringList intervals{"strata",           "boring_methods", "core_runs",         "strength_bands",
                                       "weathering_bands", "moisture_bands", "consistency_bands", "defect_spacings"};
    return intervals.contains(table);
}

// A static object, so that the conditional in rebuildPainter has an lvalue on both sides and
// copies no document.
const kit::Json& noRecords()
{
    static const kit::Json empty = kit::Json::object();
    return empty;
}

} // namespace

class StripView::Canvas : public QWidget {
public:
    // Without mouse tracking Qt sends move events only while a button is held, and hover could not
    // change the cursor.
    explicit Canvas(StripView& view) : view_(view) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(kit::themeFont(this, 10));
        p.fillRect(rect(), kit::themeSurface(this));
        view_.painter_->paint(p, QSizeF(width(), StripPainter::heightFor(view_.painter_->data(), view_.painter_->scale())));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            view_.press(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Only press sets dragged_, so this also guards drag, which reads it unchecked.
        if (view_.dragged_)
            view_.drag(event->position());
        else
            view_.hover(event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            view_.release(event->position(), event->modifiers());
    }

private:
    StripView& view_;
};

StripView::StripView(StripViewInput input, QWidget* parent)
    : QScrollArea(parent), input_(std::move(input)), canvas_(new Canvas(*this))
{
    setObjectName(QStringLiteral("strip-view"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(canvas_);
    // Must run before the constructor ends: painting, hit tests and painter() use painter_ without
    // a null check.
    rebuildPainter();
}

StripView::~StripView() = default;

QWidget* StripView::canvas() const
{
    return canvas_;
}

void StripView::setInput(StripViewInput input)
{
    input_ = std::move(input);
    // A drag whose actions went (the hole was locked meanwhile) ends without a move.
    if (!input_.move) {
        dragged_.reset();
        marker_.reset();
    }
    rebuildPainter();
}

double StripView::scaleFor(double depth) const
{
    // With 600 pixels of room a hole of 10 m is drawn at 60 pixels a metre; one of 30 m would get
    // 20, is raised to 40 and scrolls.
    const double room = viewport()->height() - StripGeometry::header - StripGeometry::foot;
    return std::max(minimumScale, room / depth);
}

void StripView::rebuildPainter()
{
    const StripData data = StripData::fromRecords(input_.records ? *input_.records : noRecords(), input_.finalDepth,
                                                  input_.groundLevel, input_.reference);
    const StripColours colours{.surface = kit::themeSurface(this),
                               .ink = kit::themeInk(this),
                               .muted = kit::themeMuted(this),
                               .line = kit::themeLine(this),
                               .accent = kit::themeAccent(this)};
    auto painter = std::make_unique<StripPainter>(data, colours, scaleFor(data.depth()), input_.selected, marker_);
    // Compared before the old painter is replaced. The new one is kept even when nothing needs
    // repainting, so that hit tests work on the latest data.
    const bool repaint = !painter_ || painter->shouldRepaint(*painter_);
    painter_ = std::move(painter);
    const double height = StripPainter::heightFor(painter_->data(), painter_->scale());
    // The small subtraction absorbs floating-point error: 600.0000001 gives 600, not 601, since
    // one pixel too many would make a strip that just fits scroll.
    canvas_->setMinimumHeight(static_cast<int>(std::ceil(height - 1e-6)));
    if (repaint)
        canvas_->update();
}

QPoint StripView::pointAt(double depth, const QString& column, double fraction) const
{
    const StripLayout& layout = painter_->layout();
    const double left = layout.x(column, canvas_->width()), right = layout.right(column, canvas_->width());
    return QPointF(left + (right - left) * fraction, StripGeometry::header + depth * painter_->scale()).toPoint();
}

void StripView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The viewport's height feeds scaleFor, so a resize can change the scale.
    rebuildPainter();
}

void StripView::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // The strip's colours follow the theme in effect.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        rebuildPainter();
}

void StripView::hover(QPointF point)
{
    const bool onBoundary = input_.move && painter_->boundaryAt(point, canvas_->width());
    canvas_->setCursor(onBoundary ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void StripView::press(QPointF point)
{
    pressedAt_ = point;
    if (!input_.move)
        return;
    // The marker starts at the boundary's own depth, so a release without any movement finds no
    // difference and counts as a click.
    dragged_ = painter_->boundaryAt(point, canvas_->width());
    if (dragged_)
        marker_ = dragged_->depth;
    rebuildPainter();
}

void StripView::drag(QPointF point)
{
    marker_ = dragged_->land(painter_->depthAt(point.y()));
    rebuildPainter();
}

void StripView::release(QPointF point, Qt::KeyboardModifiers modifiers)
{
    // Both are emptied before anything else, so the rebuilt painter no longer shows the marker and
    // the drag is over by the time a callback runs.
    const std::optional<StripBoundary> dragged = std::exchange(dragged_, std::nullopt);
    const std::optional<double> dropped = std::exchange(marker_, std::nullopt);
    if (dragged) {
        rebuildPainter();
        // A boundary taken at 2.50 and dropped at 2.55 is moved and nothing is picked. Dropped at
        // 2.50 again it is not moved, and it picks or splits only if the pointer stayed within the
        // drag distance.
        if (dropped && std::abs(*dropped - dragged->depth) > 0.000001) {
            input_.move(*dragged, *dropped);
            return;
        }
        // Let go where it was taken: a click on what lies there.
        if ((point - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
            return;
    }
    const std::optional<StripRecordHit> hit = painter_->hitRecord(point, canvas_->width());
    if (!hit)
        return;
    // An Alt-click on any other table, or without a split action, falls through to a pick. The
    // depth is rounded in twentieths: 3.37 gives 67.4, then 67, then 3.35.
    if (modifiers.testFlag(Qt::AltModifier) && input_.split && splits(hit->table)) {
        input_.split(hit->table, hit->uuid, std::round(painter_->depthAt(point.y()) * 20) / 20);
        return;
    }
    if (input_.pick)
        input_.pick(hit->table, hit->uuid);
}

} // namespace drelk
