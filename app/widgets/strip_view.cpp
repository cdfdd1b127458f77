/*
 * Shows a scrolling strip drawn to depth from a set of records, under a header with a title, three
 * scale buttons and a PDF button. New input, another scale, a resize, a theme change and a drag
 * all go through rebuildPainter, which makes a new painter, sets the canvas height and then
 * restyles the header and places the box. The canvas hands its mouse events to press, drag, hover
 * and release, which share the boundary being dragged and its marker and report the outcome
 * through the callbacks of the input. openLogSheet stands apart from the view: it draws the sheet
 * on a worker and opens it, or tells why not.
 */
#include "app/widgets/strip_view.h"

#include "app/data/log_sheets/log_logo.h"
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/data/rows_on_device.h"
#include "app/widgets/log_rendering.h"
#include "app/widgets/one_line_label.h"
#include "app/log/strip/strip_data.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_painter.h"
#include "core/src/office/office_theme.h"
#include "core/src/json_values.h"
#include "core/src/open_pdf.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <cmath>

namespace drelk {

namespace {

// The tables an Alt-click splits.
bool splits(const QString& table)
{
    // Records of other tables are picked as usual even when Alt is held.
    static const QStringList intervals{"strata",           "boring_methods", "core_runs",         "strength_bands",
                                       "weathering_bands", "moisture_bands", "consistency_bands", "defect_spacings"};
    return intervals.contains(table);
}

const kit::Json& noRecords()
{
    // Static, so that the returned reference stays valid; rebuildPainter uses it when the input
    // has no records.
    static const kit::Json empty = kit::Json::object();
    return empty;
}

// The strip's box: 12 points in from the sides of the scrolling area, its corners rounded.
constexpr int boxMargin = 12;
constexpr double boxRadius = 4;
// Room below the strip once it scrolls, so that its foot can be brought up clear.
constexpr int scrollRoom = 120;
// Must stay within boxMargin, because placeBox takes the bar's width out of the right margin: 12 -
// 8 leaves 4 beside the bar.
constexpr int barThickness = 8;

} // namespace

class StripView::Canvas : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, which hover needs to change the cursor
    // over a boundary.
    explicit Canvas(StripView& view) : view_(view) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The strip in a box with rounded corners and a thin border, clipped to it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a unit, so that the border, 1 wide and centred on the path, lies wholly
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(box, boxRadius, boxRadius);
        p.save();
        p.setClipPath(rounded);
        p.setFont(kit::themeFont(this, 10));
        p.fillRect(rect(), kit::themeSurface(this));
        // The painter exists before the first paint, since the view's constructor ends with
        // rebuildPainter. It gets the exact strip height, while the canvas itself is rounded up to
        // whole units.
        view_.painter_->paint(p, QSizeF(width(), StripPainter::heightFor(view_.painter_->data(), view_.painter_->scale())));
        // Drops the clip before the border is drawn; with it the outer half of the line would be
        // cut off.
        p.restore();
        p.setPen(QPen(kit::themeLine(this), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            view_.press(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A boundary taken by press turns moves into a drag until release clears it.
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

// Places the strip's box whenever its width changes.
class StripView::Holder : public QWidget {
public:
    explicit Holder(StripView& view) : view_(view) {}

protected:
    // placeBox may change the holder's minimum height and so cause another resize, but it works
    // out that height from the strip and the viewport, not from the holder, so the second pass
    // finds the same values.
    void resizeEvent(QResizeEvent*) override { view_.placeBox(); }

private:
    StripView& view_;
};

namespace {

// One row of 40 points from this width on; below it the title stands above the scales
// and the sheet button.
constexpr int oneRowFrom = 380;
constexpr int rowHeight = 40;
constexpr int titleHeight = 22;
// In the order of the indexes that setScaleIndex takes and rebuildPainter looks up in scales.
const char* const scaleNames[3] = {"1:200", "1:100", "1:50"};

} // namespace

StripView::StripView(StripViewInput input, QWidget* parent)
    : QScrollArea(parent), input_(std::move(input)), canvas_(new Canvas(*this)), header_(new QWidget(this)),
      title_(new OneLineLabel({}, header_)), sheet_(new QToolButton(header_))
{
    setObjectName(QStringLiteral("strip-view"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The box stands in a holder that keeps the margins around it.
    auto* holder = new Holder(*this);
    holder->setObjectName(QStringLiteral("strip-holder"));
    // As a child of the holder the canvas scrolls with it and is destroyed with it.
    canvas_->setParent(holder);
    setWidget(holder);
    viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    // The header stands in the margin above the scrolling strip.
    auto* row = new QGridLayout(header_);
    row->setContentsMargins(8, 6, 8, 6);
    row->setHorizontalSpacing(8);
    row->setVerticalSpacing(6);
    title_->setObjectName(QStringLiteral("strip-title"));
    title_->setMinimumWidth(40);
    auto* scales = new QWidget(header_);
    scales->setObjectName(QStringLiteral("strip-scales"));
    auto* segments = new QHBoxLayout(scales);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* segment = new QPushButton(QString::fromLatin1(scaleNames[i]), scales);
        segment->setCursor(Qt::PointingHandCursor);
        connect(segment, &QPushButton::clicked, this, [this, i] { setScaleIndex(i); });
        segments->addWidget(segment);
        scaleButtons_.push_back(segment);
    }
    sheet_->setObjectName(QStringLiteral("strip-sheet"));
    sheet_->setText(QStringLiteral("PDF"));
    sheet_->setToolTip(QStringLiteral("Open the printed sheet as PDF"));
    sheet_->setAccessibleName(QStringLiteral("Open the printed sheet as PDF"));
    sheet_->setCursor(Qt::PointingHandCursor);
    connect(sheet_, &QToolButton::clicked, this, [this] { kit::runDetached(runSheet(), "log sheet"); });
    // The scroll bar comes and goes with the strip's height.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { layOutHeader(); });
    layOutHeader();
    // Gives the view its first painter, which painting, pointAt and the mouse handlers use without
    // checking for one.
    rebuildPainter();
}

// "BH1" with a final depth of 12.5 reads "BH1 · 12.50 m"; without a depth the identifier stands
// alone.
QString StripView::titleOf(const QString& identifier, std::optional<double> finalDepth)
{
    if (!finalDepth)
        return identifier;
    return identifier + QStringLiteral(" · ") + QString::number(*finalDepth, 'f', 2) + QStringLiteral(" m");
}

void StripView::setScaleIndex(int index)
{
    // An index outside 0 to 2 falls back to 1, the scale 1:100.
    scaleIndex_ = index >= 0 && index < 3 ? index : 1;
    rebuildPainter();
}

void StripView::layOutHeader()
{
    const bool oneRow = width() >= oneRowFrom;
    auto* grid = static_cast<QGridLayout*>(header_->layout());
    QWidget* scales = header_->findChild<QWidget*>(QStringLiteral("strip-scales"));
    // The empty grid is asked about first, so the first call fills it whatever the width; later
    // calls rearrange it only when the width crosses oneRowFrom.
    if (grid->count() == 0 || oneRow != headerOneRow_) {
        headerOneRow_ = oneRow;
        for (QWidget* item : {static_cast<QWidget*>(title_), scales, static_cast<QWidget*>(sheet_)})
            grid->removeWidget(item);
        // Column stretches stay in the grid when its widgets are removed, so those of the other
        // arrangement are cleared first.
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(2, 0);
        if (oneRow) {
            grid->addWidget(title_, 0, 0);
            grid->addWidget(scales, 0, 1);
            grid->addWidget(sheet_, 0, 2);
            grid->setColumnStretch(0, 1);
        } else {
            // The title spans three columns, and the stretch on the empty third one keeps the
            // scales and the button together at the left.
            grid->addWidget(title_, 0, 0, 1, 3);
            grid->addWidget(scales, 1, 0, Qt::AlignLeft);
            grid->addWidget(sheet_, 1, 1, Qt::AlignLeft);
            grid->setColumnStretch(2, 1);
        }
    }
    // In two rows the header is 40 + 22 + 6 = 68 high, the 6 being the grid's vertical spacing.
    const int height = oneRow ? rowHeight : rowHeight + titleHeight + grid->verticalSpacing();
    // The header is a child of the view and not of the viewport, so it stays put while the strip
    // scrolls under this margin.
    setViewportMargins(0, height, 0, 0);
    header_->setGeometry(0, 0, width(), height);
    grid->activate();
    placeBox();
}

void StripView::placeBox()
{
    // The scroll bar, a thin rounded thumb, stands in the box's right margin and runs only
    // beside the box, not the header; the room below the strip is only given once the
    // strip is too tall for the area, so a strip that fits does not scroll.
    const int stripHeight = canvas_->minimumHeight();
    // In a viewport 600 high a strip of 576 just fits, as 12 + 576 + 12 = 600. One of 577 scrolls,
    // and its holder becomes 12 + 577 + 120 = 709 high.
    const bool scrolls = boxMargin + stripHeight + boxMargin > viewport()->height();
    // The bar already takes 8 from the viewport's width, so a margin of 4 keeps the box 12 from
    // the side and its width the same with or without the bar.
    const int right = scrolls ? boxMargin - barThickness : boxMargin;
    QWidget* holder = widget();
    holder->setMinimumHeight(boxMargin + stripHeight + (scrolls ? scrollRoom : boxMargin));
    // The width is held at 0 or more for a holder narrower than its margins.
    canvas_->setGeometry(boxMargin, boxMargin, std::max(0, holder->width() - boxMargin - right), stripHeight);
    QColor thumb = kit::themeInk(this);
    thumb.setAlphaF(0.22f);
    const QString barStyle =
        QStringLiteral("QScrollBar:vertical{width:%1px;background:transparent;margin:%2px 2px %3px 0;}"
                       "QScrollBar::handle:vertical{background:%4;border-radius:3px;min-height:24px;}"
                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;}"
                       "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
            .arg(barThickness)
            .arg(viewportMargins().top() + boxMargin)
            .arg(boxMargin)
            .arg(kit::cssColour(thumb));
    // This runs on every resize and header layout, and setting a style sheet restyles the bar, so
    // an unchanged one is not set again.
    if (verticalScrollBar()->styleSheet() != barStyle)
        verticalScrollBar()->setStyleSheet(barStyle);
}

// Brings the header in line with the input, the scale, the theme and opening_. It lays the header
// out first, which also places the box, so the canvas height must be set before this is called.
void StripView::restyleHeader()
{
    layOutHeader();
    const QString full = titleOf(input_.identifier, input_.finalDepth);
    title_->setToolTip(full);
    if (const QString style = kit::textStyle(kit::themeInk(this), 13, 600); title_->styleSheet() != style)
        title_->setStyleSheet(style);
    title_->setText(full);
    const bool dark = kit::themeIsDark(this);
    header_->findChild<QWidget*>(QStringLiteral("strip-scales"))
        ->setStyleSheet(QStringLiteral("#strip-scales{background:%1;border-radius:7px;}").arg(kit::cssColour(kit::tertiaryFill(dark))));
    for (int i = 0; i < 3; ++i) {
        const bool on = i == scaleIndex_;
        scaleButtons_[i]->setProperty("selected", on);
        scaleButtons_[i]->setStyleSheet(
            QStringLiteral("QPushButton{border:none;border-radius:5px;padding:3px 8px;font-size:11px;background:%1;color:%2;%3}")
                .arg(on ? kit::cssColour(kit::themePaper(this)) : QStringLiteral("transparent"), kit::cssColour(kit::themeInk(this)),
                     on ? QStringLiteral("font-weight:600;") : QString()));
    }
    // Off while a sheet is being opened, and when the input has no way to open one.
    sheet_->setEnabled(!opening_ && bool(input_.openSheet));
    sheet_->setText(opening_ ? QStringLiteral("…") : QStringLiteral("PDF"));
    sheet_->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:4px;padding:2px 6px;color:%2;"
                                         "background:transparent;font-size:11px;font-weight:600;}")
                              .arg(kit::cssColour(kit::themeLine(this)), kit::cssColour(kit::themeInk(this))));
}

QCoro::Task<> StripView::runSheet()
{
    // opening_ is set before the first wait, so a second call during a run returns at once.
    if (opening_ || !input_.openSheet)
        co_return;
    QPointer<StripView> self(this);
    opening_ = true;
    restyleHeader();
    auto running = input_.openSheet();
    co_await std::move(running);
    // The view can be destroyed while the sheet opens; its members may not be touched then.
    if (!self)
        co_return;
    opening_ = false;
    restyleHeader();
}

QString sheetIssuesTitle(int count)
{
    return QStringLiteral("%1 layout %2").arg(count).arg(count == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

QString sheetIssuesText(const QStringList& issues)
{
    // At most six issues are listed: 6 give six lines, 8 give six lines and a "…" below them.
    QStringList lines = issues.mid(0, 6);
    if (issues.size() > 6)
        lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

// Gathers the snapshot and the logo, draws the sheet and opens it as PDF only when the drawing
// reports no layout issues; otherwise the issues are shown in its place. The hole is taken by
// value and so lives as long as the task, but the repository and the reference store are
// references and must outlive it.
QCoro::Task<> openLogSheet(QWidget* context, Repository& repository, const ReferenceStore& reference,
                           LocationOnDevice hole)
{
    QPointer<QWidget> at(context);
    const QString identifier = hole.identifier();
    QString failure;
    std::optional<LogPdfResult> result;
    try {
        auto gathering = logSnapshotFor(repository, reference, hole);
        // Shared and constant, so this task and the drawing can hold the same snapshot without
        // copying it.
        auto snapshot = std::make_shared<const LogSnapshot>(co_await std::move(gathering));
        auto loading = logLogo(kit::readString(snapshot->project, "logo_url"));
        std::optional<QByteArray> logo = co_await std::move(loading);
        auto drawing = renderLogOnWorker(snapshot, std::move(logo));
        result = co_await std::move(drawing);
        if (result->issues.isEmpty()) {
            // The identifier comes from data: the file name is made safe by openPdf.
            auto opening = kit::openPdf(result->bytes, identifier + QStringLiteral(".pdf"));
            co_await std::move(opening);
            co_return;
        }
    } catch (const std::exception& error) {
        // The language allows no co_await inside a catch handler, so the message is kept here and
        // shown further down.
        failure = QString::fromUtf8(error.what());
        // Opening the PDF can fail after the result is set; without the reset the alert below
        // would speak of 0 layout issues instead of the failure.
        result.reset();
    }
    // Only the alerts need the widget: a sheet without issues has been opened by now even if the
    // widget is gone.
    if (!at)
        co_return;
    if (result) {
        auto telling = kit::showAlert(at, sheetIssuesTitle(int(result->issues.size())), sheetIssuesText(result->issues),
                                      {{.label = QStringLiteral("OK"), .isDefault = true}});
        co_await std::move(telling);
        co_return;
    }
    auto telling = kit::showAlert(at, QStringLiteral("Sheet not available"),
                                  QStringLiteral("The sheet could not be drawn: ") + failure,
                                  {{.label = QStringLiteral("OK"), .isDefault = true}});
    co_await std::move(telling);
}

StripView::~StripView() = default;

// Defined here because Canvas is complete only in this file, and the conversion to QWidget needs
// that.
QWidget* StripView::canvas() const
{
    return canvas_;
}

void StripView::setInput(StripViewInput input)
{
    // While the new input still has a move, a drag in progress and its marker carry on over the
    // new records.
    input_ = std::move(input);
    // A drag whose actions went (the hole was locked meanwhile) ends without a move.
    if (!input_.move) {
        dragged_.reset();
        marker_.reset();
    }
    rebuildPainter();
}

void StripView::rebuildPainter()
{
    // Missing records are drawn as an empty set, and a missing final depth is passed as 0.
    const StripData data = StripData::fromRecords(input_.records ? *input_.records : noRecords(), input_.finalDepth.value_or(0),
                                                  input_.groundLevel, input_.reference);
    const StripColours colours{.surface = kit::themeSurface(this),
                               .ink = kit::themeInk(this),
                               .muted = kit::themeMuted(this),
                               .line = kit::themeLine(this),
                               .accent = kit::themeAccent(this)};
    auto painter = std::make_unique<StripPainter>(data, colours, scales[scaleIndex_], input_.selected, marker_);
    // Compared before the old painter is replaced, since the comparison needs both; the first
    // painter always repaints.
    const bool repaint = !painter_ || painter->shouldRepaint(*painter_);
    painter_ = std::move(painter);
    const double height = StripPainter::heightFor(painter_->data(), painter_->scale());
    // Rounds up so that the foot is not cut off, but forgives a tiny excess from floating point:
    // 800.0000001 stays 800, while 800.3 becomes 801.
    canvas_->setFixedHeight(static_cast<int>(std::ceil(height - 1e-6)));
    if (repaint)
        canvas_->update();
    restyleHeader();
}

// Where a depth lies on the canvas, the fraction running from 0 at the column's left edge to 1 at
// its right. In a column from 100 to 180 a fraction of 0.25 gives x = 120; at a painter scale of
// 40 a depth of 2.5 lies 100 below the strip's header.
QPoint StripView::pointAt(double depth, const QString& column, double fraction) const
{
    const StripLayout& layout = painter_->layout();
    const double left = layout.x(column, canvas_->width()), right = layout.right(column, canvas_->width());
    return QPointF(left + (right - left) * fraction, StripGeometry::header + depth * painter_->scale()).toPoint();
}

void StripView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The width also decides between one and two header rows, which the rebuild settles through
    // restyleHeader.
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
    // Without a move nothing can be dragged, so the cursor is left alone.
    if (!input_.move)
        return;
    const bool onBoundary = input_.move && painter_->boundaryAt(point, canvas_->width());
    canvas_->setCursor(onBoundary ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void StripView::press(QPointF point)
{
    // Kept so that release can tell a click from a drag that came back to where it began.
    pressedAt_ = point;
    if (!input_.move)
        return;
    dragged_ = painter_->boundaryAt(point, canvas_->width());
    // The marker starts at the boundary's own depth, so letting go without moving leaves no
    // difference and release does not count it as a move.
    if (dragged_)
        marker_ = dragged_->depth;
    rebuildPainter();
}

void StripView::drag(QPointF point)
{
    // Called only while a boundary is held. The marker keeps the depth that land answers for the
    // pointer, and release drops at that same value, so what is shown is what gets moved.
    marker_ = dragged_->land(painter_->depthAt(point.y()));
    rebuildPainter();
}

void StripView::release(QPointF point, Qt::KeyboardModifiers modifiers)
{
    // The drag and its marker are cleared before the strip is redrawn and before the callback
    // runs, so neither still sees a drag in progress.
    const std::optional<StripBoundary> dragged = std::exchange(dragged_, std::nullopt);
    const std::optional<double> dropped = std::exchange(marker_, std::nullopt);
    if (dragged) {
        rebuildPainter();
        // Compares depths and not pointer positions: a boundary taken at 2.00 and dropped at 2.35
        // is moved, while one whose marker is back at 2.00 may still count as a click.
        if (dropped && std::abs(*dropped - dragged->depth) > 0.000001) {
            input_.move(*dragged, *dropped);
            return;
        }
        // Let go where it was taken: a click on what lies there.
        if ((point - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
            return;
    }
    // Without a pick the click can only select a stratum, and neither picking nor splitting is
    // reached, even when the input has a split.
    if (!input_.pick) {
        if (input_.selectStratum)
            input_.selectStratum(painter_->hitStratum(point));
        return;
    }
    const std::optional<StripRecordHit> hit = painter_->hitRecord(point, canvas_->width());
    if (!hit)
        return;
    if (modifiers.testFlag(Qt::AltModifier) && input_.split && splits(hit->table)) {
        // The split depth is rounded to steps of 0.05: 3.27 gives 65.4, rounded to 65, so 3.25;
        // 3.28 gives 65.6, rounded to 66, so 3.30.
        input_.split(hit->table, hit->uuid, std::round(painter_->depthAt(point.y()) * 20) / 20);
        return;
    }
    if (input_.pick)
        input_.pick(hit->table, hit->uuid);
}

} // namespace drelk
