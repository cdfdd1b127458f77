/*
 * Draws a section and turns mouse input into view changes and document edits. The tool, the view,
 * the corners being drawn and the proposals live in page_.state, while page_.editor() gives the
 * document and the selection. A left press becomes a drag once it moves far enough; otherwise its
 * release becomes a tap, acted on according to the tool after the double-click interval. Most
 * edits run inside page_.change, but dragging a vertex writes to the document directly between
 * startDrag and endDrag. The scene is kept as an image, and refresh must run after whatever alters
 * it.
 */
#include "app/desktop/sections/section_canvas.h"

#include "app/desktop/sections/section_page.h"
#include "app/log/sections/section_correlation.h"
#include "app/log/sections/section_snapping.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {

using kit::Json;

namespace {

// Measured on screen in logical pixels, so the catch radius around the first corner stays the same
// at every zoom.
constexpr double closeDistance = 9;

// Counts only: three sticks with 4, 5 and 2 strata give "3:11". A stratum whose depth is edited
// leaves the key as it was, so the view does not jump during such edits.
QString fitKeyOf(const std::vector<SectionStick>& sticks)
{
    size_t strata = 0;
    for (const SectionStick& stick : sticks)
        strata += stick.strata.size();
    return QStringLiteral("%1:%2").arg(sticks.size()).arg(strata);
}

// Adds a vertex to the document for each corner and returns the ids in the same order, ready for
// addPolygon. It alters the document, so callers use it inside page_.change.
QStringList ringOf(SectionDocument& document, const std::vector<SnappedPoint>& corners)
{
    QStringList ring;
    for (const SnappedPoint& corner : corners)
        ring << document.addVertex(corner.at, corner.snap);
    return ring;
}

} // namespace

SectionCanvas::SectionCanvas(SectionPage& page, QWidget* parent)
    : QWidget(parent), page_(page)
{
    setObjectName(QStringLiteral("sectionCanvas"));
    // Without tracking, Qt sends moves only while a button is held, and hover would get no
    // positions.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(200, 160);
    // A click is held back until the double-click interval has passed, so the first half of a
    // double click does not also act as a tap.
    pendingTap_.setSingleShot(true);
    connect(&pendingTap_, &QTimer::timeout, this, [this] { tap(tapAt_); });

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("proposalBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(12, 4, 8, 4);
    barText_ = new QLabel(bar_);
    barText_->setWordWrap(true);
    row->addWidget(barText_, 1);
    auto* acceptAll = new QPushButton(QStringLiteral("Accept all"), bar_);
    auto* discard = new QPushButton(QStringLiteral("Discard"), bar_);
    discard->setFlat(true);
    row->addWidget(acceptAll);
    row->addWidget(discard);
    connect(acceptAll, &QPushButton::clicked, this, [this] {
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(page_.state.proposals.size()); ++i)
            all.push_back(i);
        accept(all);
    });
    // Proposals are not part of the document until accepted, so clearing the list is enough and no
    // change is recorded.
    connect(discard, &QPushButton::clicked, this, [this] {
        page_.state.proposals.clear();
        page_.refresh();
    });
    bar_->hide();
}

// Drops the kept frame and the snap targets, which are rebuilt at the next paint and the next
// snap. Pointer moves go through page_.refreshPointer instead, because they leave the scene as it
// is.
void SectionCanvas::refresh()
{
    scene_ = QImage();
    targets_.reset();
    layoutView();
    const auto& proposals = page_.state.proposals;
    bar_->setVisible(!proposals.empty());
    if (!proposals.empty()) {
        barText_->setText(QStringLiteral("%1 suggested polygons, dashed. Click one to keep it, or").arg(proposals.size()));
        // Coloured when shown: the canvas takes the page's theme only once it is placed.
        bar_->setStyleSheet(QStringLiteral("#proposalBar { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                .arg(kit::cssColour(kit::themeSurface(this)), kit::cssColour(kit::themeLine(this))));
        // 56 is the left offset of 46 plus 10 on the right: a canvas 800 wide gives a bar of 744,
        // ending at 790.
        const int barWidth = std::max(100, width() - 56);
        // The wrapped text makes the height depend on the width, so the height is asked for the
        // width just computed.
        const int barHeight = bar_->hasHeightForWidth() ? bar_->heightForWidth(barWidth) : bar_->sizeHint().height();
        bar_->setGeometry(46, 10, barWidth, std::max(barHeight, bar_->sizeHint().height()));
        bar_->raise();
    }
    setCursor(page_.state.tool == SectionTool::select ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
}

// Settles the view before painting. It does nothing without a readable document, and otherwise
// records the canvas size that hit tests and conversions elsewhere rely on.
void SectionCanvas::layoutView()
{
    const auto& document = page_.editor().document();
    if (!document || page_.editor().readFailure())
        return;
    SectionToolState& state = page_.state;
    state.canvasSize = QSizeF(size());
    const std::vector<SectionStick>& sticks = page_.editor().sticks();
    // The size belongs to the key: until the user zooms or pans, the view is fitted again
    // when the window is resized.
    const QString key = fitKeyOf(sticks) + QStringLiteral("@%1x%2").arg(width()).arg(height());
    const double exaggeration = document->exaggeration();
    // A first view is always fitted. Later a changed key, say "3:11@800x600" becoming
    // "3:11@900x600", fits again only while viewMoved is false, so a view the user has zoomed or
    // panned survives resizing.
    if (!state.view || (!state.viewMoved && key != state.fitKey)) {
        state.view = fitted(SectionView::fit(sticks, state.canvasSize, exaggeration));
        state.fitKey = key;
    }
    // A view that was not fitted again still has to follow the exaggeration set in the document.
    if (state.view->exaggeration != exaggeration)
        state.view = state.view->withExaggeration(exaggeration);
}

// Const, yet it writes page_.state.view: the painter is obtained from the page and takes no view
// argument, so the candidate must be in place before room for labels is worked out. Callers then
// store the returned view over it.
SectionView SectionCanvas::fitted(SectionView view) const
{
    page_.state.view = view;
    return page_.painter(SectionPage::Marks::scene).withRoomForLabels(page_.state.canvasSize);
}

// Uses the canvas size last recorded by layoutView, and replaces the view even when the user has
// moved it.
void SectionCanvas::fit()
{
    const auto& document = page_.editor().document();
    if (!document)
        return;
    page_.state.view = fitted(SectionView::fit(page_.editor().sticks(), page_.state.canvasSize, document->exaggeration()));
    page_.refresh();
}

// Replaces earlier proposals instead of adding to them. The document stays untouched until accept
// is called.
void SectionCanvas::autoCorrelate()
{
    const std::vector<SectionStick>& sticks = page_.editor().sticks();
    if (!anyKeyedStratum(sticks))
        page_.tell(SectionPage::correlateNeedsKeys);
    page_.state.proposals = drelk::autoCorrelate(sticks);
    page_.refresh();
}

void SectionCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!page_.editor().document() || !page_.state.view || page_.editor().readFailure()) {
        painter.fillRect(rect(), kit::themeSurface(this));
        return;
    }
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // A null image has size 0 by 0, so resetting scene_ is what forces a redraw here. At a ratio
    // of 1.5, a canvas of 800 by 600 needs an image of 1200 by 900.
    if (scene_.size() != pixels) {
        scene_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so the scene is painted in logical coordinates and still
        // fills every device pixel.
        scene_.setDevicePixelRatio(ratio);
        QPainter frame(&scene_);
        // A painter on an image does not take over the widget's font.
        frame.setFont(font());
        frame.setRenderHint(QPainter::Antialiasing);
        page_.painter(SectionPage::Marks::scene).paint(frame, QSizeF(size()));
    }
    painter.drawImage(QPointF(0, 0), scene_);
    // The pointer marks are painted over the kept frame on every paint, so moving the mouse does
    // not repaint the scene.
    page_.painter(SectionPage::Marks::pointer).paintPointer(painter, QSizeF(size()));
}

void SectionCanvas::changeEvent(QEvent* event)
{
    // The kept frame has the colours and font it was painted in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange) {
        scene_ = QImage();
        update();
    }
    QWidget::changeEvent(event);
}

void SectionCanvas::resizeEvent(QResizeEvent*)
{
    refresh();
}

// Holding Shift turns snapping off, both while drawing and while dragging a vertex.
std::optional<SnapPoint> SectionCanvas::snapAt(QPointF position, Qt::KeyboardModifiers modifiers) const
{
    const auto& document = page_.editor().document();
    if (!document || !page_.state.view || modifiers.testFlag(Qt::ShiftModifier))
        return std::nullopt;
    return nearestSnap(snapTargets(), position, *page_.state.view, page_.state.canvasSize);
}

// Built on first use after a refresh. The document is dereferenced unchecked, so callers must make
// sure there is one, as snapAt does.
const std::vector<SnapPoint>& SectionCanvas::snapTargets() const
{
    if (!targets_)
        targets_ = snapPoints(*page_.editor().document(), page_.editor().sticks());
    return *targets_;
}

void SectionCanvas::hover(QPointF position, Qt::KeyboardModifiers modifiers)
{
    SectionToolState& state = page_.state;
    state.cursor = position;
    const bool drawing = state.tool == SectionTool::polygon || state.tool == SectionTool::water;
    // Other tools clear the snap, so a tap with them takes the plain position.
    state.snap = drawing ? snapAt(position, modifiers) : std::nullopt;
    page_.refreshPointer();
}

void SectionCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    pressAt_ = event->position();
    lastMove_ = event->position();
    dragging_ = false;
}

void SectionCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
        // Small movements within the platform's drag distance still count as a click.
        if (!dragging_ && (position - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            pendingTap_.stop();
            startDrag(*pressAt_);
            // The press of a double click sets only pressAt_, so this start point is needed.
            // Pressed at x 100 and first counted as a drag at 112, the first delta is 12 and the
            // distance to the threshold is not lost.
            lastMove_ = *pressAt_;
        }
        if (dragging_) {
            drag(position, position - lastMove_, event->modifiers());
            lastMove_ = position;
            return;
        }
    }
    hover(position, event->modifiers());
}

void SectionCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressAt_)
        return;
    pressAt_.reset();
    if (dragging_) {
        dragging_ = false;
        endDrag();
        return;
    }
    // Qt sends a second release after the double-click event; it must not start another tap.
    if (afterDouble_) {
        afterDouble_ = false;
        return;
    }
    // The snap under the pointer at the release is the one the click takes.
    hover(event->position(), event->modifiers());
    tapAt_ = event->position();
    pendingTap_.start(QApplication::doubleClickInterval());
}

void SectionCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pendingTap_.stop();
    afterDouble_ = true;
    pressAt_ = event->position();
    doubleClick(event->position());
}

void SectionCanvas::wheelEvent(QWheelEvent* event)
{
    SectionToolState& state = page_.state;
    if (!state.view)
        return;
    // A wheel notch is 120 eighths of a degree, taken as 50 logical pixels of scroll.
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 50;
    state.viewMoved = true;
    // One notch up gives dy = -50 and a factor of exp(50/300), about 1.18; one notch down gives
    // about 0.85. Their product is 1, so opposite notches cancel out.
    state.view = state.view->zoom(event->position(), state.canvasSize, std::exp(-dy / 300));
    page_.refresh();
    event->accept();
}

void SectionCanvas::leaveEvent(QEvent*)
{
    page_.state.cursor.reset();
    page_.state.snap.reset();
    page_.refreshPointer();
}

// --- drags ---

void SectionCanvas::startDrag(QPointF position)
{
    SectionToolState& state = page_.state;
    SectionEditor& editor = page_.editor();
    state.dragVertex.reset();
    if (state.tool == SectionTool::select && editor.selectedPolygon() && editor.document()) {
        const auto vertex = page_.painter().vertexAt(position, state.canvasSize, *editor.selectedPolygon());
        if (vertex) {
            // Recorded once before the first move, so the whole drag is one step rather than one
            // for each mouse event.
            editor.recordStep();
            state.dragVertex = vertex;
            editor.select(editor.selectedPolygon(), vertex);
        }
    }
}

void SectionCanvas::drag(QPointF position, QPointF delta, Qt::KeyboardModifiers modifiers)
{
    SectionToolState& state = page_.state;
    if (!state.view)
        return;
    // Without a grabbed vertex the drag pans, whichever tool is active.
    if (!state.dragVertex) {
        state.viewMoved = true;
        state.view = state.view->pan(delta);
        page_.refresh();
        return;
    }
    SectionDocument* document = page_.editor().editableDocument();
    if (!document)
        return;
    state.snap = snapAt(position, modifiers);
    const QPointF target = state.snap ? state.snap->at : state.view->toSection(position, state.canvasSize);
    document->moveVertex(*state.dragVertex, target, state.snap ? state.snap->snap : std::nullopt);
    state.cursor = position;
    page_.refresh();
}

void SectionCanvas::endDrag()
{
    SectionToolState& state = page_.state;
    // Saving is scheduled once at the end of a vertex drag; panning alone schedules none.
    if (state.dragVertex)
        page_.editor().scheduleSave();
    state.dragVertex.reset();
    state.snap.reset();
    page_.refresh();
}

// --- clicks ---

void SectionCanvas::tap(QPointF position)
{
    SectionToolState& state = page_.state;
    SectionEditor& editor = page_.editor();
    if (!editor.document() || !state.view || editor.readFailure())
        return;
    setFocus(Qt::MouseFocusReason);
    const QSizeF size = state.canvasSize;
    const QPointF point = state.snap ? state.snap->at : state.view->toSection(position, size);
    switch (state.tool) {
    case SectionTool::select: {
        const SectionPainter painter = page_.painter();
        // Proposals are tested first, so a click on one accepts it even where a polygon lies
        // beneath.
        if (const auto proposal = painter.proposalAt(position, size)) {
            accept({*proposal});
            return;
        }
        std::optional<QString> polygon = editor.selectedPolygon();
        std::optional<QString> vertex = polygon ? painter.vertexAt(position, size, *polygon) : std::nullopt;
        // A vertex of the polygon already selected wins; otherwise the polygon under the click is
        // taken, and a click on empty space clears the selection.
        if (!vertex)
            polygon = painter.polygonAt(position, size);
        editor.select(polygon, vertex);
        if (polygon)
            if (const auto found = editor.document()->polygon(*polygon))
                editor.chooseUnit(found->unit());
        break;
    }
    case SectionTool::polygon: {
        if (state.drawing.size() >= 3) {
            const QPointF first = state.view->toScreen(state.drawing.front().at, size);
            // With the first corner at (100, 100), a click at (106, 106) is about 8.5 away and
            // closes the ring, while (107, 107) is about 9.9 away and adds a corner.
            if (std::hypot(first.x() - position.x(), first.y() - position.y()) < closeDistance) {
                closePolygon();
                return;
            }
        }
        state.drawing.push_back({point, state.snap ? state.snap->snap : std::nullopt});
        break;
    }
    case SectionTool::fill: {
        const auto hit = page_.painter().stratumAt(position, size);
        if (!hit)
            return;
        // A first click, or another on the same stick, only sets the starting stratum; a fill
        // needs two different sticks.
        if (!state.fillFrom || state.fillFrom->stick.uuid == hit->stick.uuid) {
            state.fillFrom = *hit;
            break;
        }
        const StratumHit from = *state.fillFrom;
        std::optional<QString> unit;
        page_.change([&](SectionDocument& document) {
            unit = editor.unitFor(document, from.stratum);
            const auto corners = fillBetween(from.stick, from.stratum, hit->stick, hit->stratum);
            document.addPolygon(*unit, ringOf(document, {corners.begin(), corners.end()}));
        });
        // The stratum just reached starts the next fill, so clicking sticks A, B and C fills A to
        // B, then B to C.
        state.fillFrom = *hit;
        if (unit)
            editor.chooseUnit(*unit);
        break;
    }
    case SectionTool::text:
        kit::runDetached(note(point), "A section note");
        return;
    case SectionTool::water:
        // The point may be a snapped one, but the corner keeps no link to what it snapped to.
        state.drawing.push_back({point, std::nullopt});
        break;
    }
    page_.refresh();
}

QCoro::Task<> SectionCanvas::note(QPointF point)
{
    // The canvas can be destroyed while the question is open, so the guard is checked before any
    // member is used again.
    QPointer<SectionCanvas> self(this);
    auto asking = page_.ask(QStringLiteral("Note"), QString());
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    const QString text = answer->trimmed();
    page_.change([&](SectionDocument& document) {
        document.addAnnotation(
            Json{{"kind", "text"}, {"x", point.x()}, {"z", point.y()}, {"text", kit::toStdString(text)}});
    });
}

void SectionCanvas::doubleClick(QPointF position)
{
    SectionToolState& state = page_.state;
    SectionEditor& editor = page_.editor();
    if (!editor.document() || !state.view || editor.readFailure())
        return;
    // The double click stopped the waiting tap, so its own position does not become a corner; the
    // shape ends at those already placed.
    if (state.tool == SectionTool::polygon || state.tool == SectionTool::water) {
        closePolygon();
        return;
    }
    const auto polygon = editor.selectedPolygon();
    if (!polygon)
        return;
    const auto edge = page_.painter().edgeAt(position, state.canvasSize, *polygon);
    if (!edge)
        return;
    QString added;
    // Splits the clicked edge of the selected polygon, and the new vertex is then selected.
    page_.change([&](SectionDocument& document) { added = document.insertVertex(edge->from, edge->to, edge->at); });
    editor.select(polygon, added);
}

// A water line needs two points and a polygon three. A water line that is too short is discarded,
// while a polygon that is too short keeps its corners so drawing can go on.
void SectionCanvas::closePolygon()
{
    SectionToolState& state = page_.state;
    SectionEditor& editor = page_.editor();
    if (state.tool == SectionTool::water) {
        if (state.drawing.size() >= 2) {
            Json points = Json::array();
            for (const DrawnCorner& corner : state.drawing)
                points.push_back(Json::array({corner.at.x(), corner.at.y()}));
            page_.change([&](SectionDocument& document) {
                document.addAnnotation(Json{{"kind", "water"}, {"points", points}});
            });
        }
        state.drawing.clear();
        page_.refresh();
        return;
    }
    if (state.drawing.size() < 3)
        return;
    const std::vector<DrawnCorner> corners = std::move(state.drawing);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the next
    // shape.
    state.drawing.clear();
    std::optional<QString> made;
    page_.change([&](SectionDocument& document) {
        const QString unit = editor.currentUnit(document);
        QStringList ring;
        for (const DrawnCorner& corner : corners)
            ring << document.addVertex(corner.at, corner.snap);
        made = document.addPolygon(unit, ring).id();
    });
    if (made)
        editor.select(made, std::nullopt);
    page_.refresh();
}

// A selected vertex goes before its polygon, which stays selected, so a second call removes the
// polygon itself.
void SectionCanvas::deleteSelection()
{
    SectionEditor& editor = page_.editor();
    if (const auto vertex = editor.selectedVertex()) {
        page_.change([&](SectionDocument& document) { document.removeVertex(*vertex); });
        editor.select(editor.selectedPolygon(), std::nullopt);
    } else if (const auto polygon = editor.selectedPolygon()) {
        page_.change([&](SectionDocument& document) { document.removePolygon(*polygon); });
        editor.select(std::nullopt, std::nullopt);
    }
}

void SectionCanvas::accept(const std::vector<int>& chosen)
{
    SectionToolState& state = page_.state;
    std::vector<CorrelationProposal> accepted;
    // Indices outside the current list are skipped, and the proposals are copied before the
    // document changes.
    for (int index : chosen)
        if (index >= 0 && index < static_cast<int>(state.proposals.size()))
            accepted.push_back(state.proposals[index]);
    if (accepted.empty())
        return;
    SectionEditor& editor = page_.editor();
    // All accepted polygons are added within one change.
    page_.change([&](SectionDocument& document) {
        for (const CorrelationProposal& proposal : accepted) {
            const QString unit = editor.unitFor(document, proposal.stratum);
            document.addPolygon(unit, ringOf(document, proposal.ring));
        }
    });
    std::vector<CorrelationProposal> left;
    // The indices still refer to the unshortened list: with four proposals and {1} chosen, 0, 2
    // and 3 remain and become 0, 1 and 2.
    for (int i = 0; i < static_cast<int>(state.proposals.size()); ++i)
        if (std::find(chosen.begin(), chosen.end(), i) == chosen.end())
            left.push_back(state.proposals[i]);
    state.proposals = std::move(left);
    page_.refresh();
}

} // namespace drelk
