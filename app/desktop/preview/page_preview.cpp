/*
 * Shows one sheet of a hole's log as a clickable page, with a block of header cells above a depth
 * strip. Changes to the hole, projects, records or reference all lead to rebuild(), which works
 * out the sheet count, picks the records of the shown sheet, makes a new strip painter and refills
 * the header. The two child widgets hold no hole data of their own beyond the header cells; they
 * report hovers and clicks back to the preview. Clicks open dialogs through detached coroutines,
 * which check that the preview still exists after waiting for a grid.
 */
#include "app/desktop/preview/page_preview.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_document.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/legend_memory.h"
#include "app/widgets/all_records.h"
#include "app/desktop/preview/header_dialog.h"
#include "app/desktop/preview/record_dialog.h"
#include "app/grid/cell_codec.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/reference_store.h"
#include "app/log/strip/strip_painter.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

namespace {

using kit::Json;

constexpr int pagePadding = 16;
// Room for the heading band, one sheet of depth and 20 pixels below it.
constexpr int stripHeight = PagePreview::headingBand + PagePreview::sheetSpan + 20;
constexpr int cellPadding = 6;

QColor halfInk(const QWidget* context)
{
    QColor ink = kit::themeInk(context);
    ink.setAlphaF(0.5);
    return ink;
}

// A panel filled with a theme colour, read when it paints.
class FilledPanel : public QWidget {
public:
    FilledPanel(std::function<QColor(const QWidget*)> colour, QWidget* parent = nullptr)
        : QWidget(parent), colour_(std::move(colour))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour_(this));
    }

private:
    std::function<QColor(const QWidget*)> colour_;
};

} // namespace

// The header block: the title over rows of cells, each cell's label above its value.
class PreviewHeaderBlock : public QWidget {
public:
    explicit PreviewHeaderBlock(PagePreview& preview) : QWidget(&preview), preview_(preview)
    {
        // Without tracking, Qt sends move events just while a button is held, and hovering would
        // do nothing.
        setMouseTracking(true);
    }

    // The rows hold indexes into cells_, and rects_ runs parallel to cells_, so the three must
    // change together. Replacing the cells without a new layout would leave painting and hit tests
    // with rectangles of the old ones.
    void setContent(QString title, std::vector<HeaderCellData> cells)
    {
        title_ = std::move(title);
        cells_ = std::move(cells);
        rows_ = headerCellRows(cells_);
        layoutCells();
        update();
    }

    // The cell's rectangle in the block, or an empty one.
    QRect cellRect(const QString& key) const
    {
        for (size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i].key == key)
                return rects_[i];
        return {};
    }

protected:
    // layoutCells() sets the fixed height, which can cause another resize. That settles, because
    // the layout depends on the width and not on the height.
    void resizeEvent(QResizeEvent*) override { layoutCells(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(kit::themeFont(this, 13, 700));
        p.setPen(kit::themeInk(this));
        p.drawText(QRect(0, 0, width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title_);
        const QColor rule = halfInk(this);
        const QColor hover = kit::mixColour(kit::themeAccent(this), kit::themeSurface(this),
                                            kit::themeIsDark(this) ? 0.78 : 0.82);
        const QFont labelFont = kit::themeFont(this, 9, 600);
        const QFont valueFont = kit::themeFont(this, 12);
        for (size_t i = 0; i < cells_.size(); ++i) {
            const HeaderCellData& cell = cells_[i];
            const QRect box = rects_[i];
            // A cell without an action can be the hovered one too, but it isn't highlighted, so
            // the highlight marks what can be clicked.
            if (cell.action != HeaderAction::none && preview_.hoveredHeader() == cell.key)
                p.fillRect(box, hover);
            p.setPen(QPen(rule, 1));
            // A one-pixel outline from drawRect reaches one pixel past the right and bottom edges,
            // so the box is shrunk to stay inside the cell.
            p.drawRect(box.adjusted(0, 0, -1, -1));
            const QRect inner = box.adjusted(cellPadding, 4, -cellPadding, -4);
            p.setFont(labelFont);
            p.setPen(kit::themeMuted(this));
            p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, cell.label.toUpper());
            p.setFont(valueFont);
            const QRect valueBox = inner.adjusted(0, 14, 0, 0);
            // An empty value prints a dash, still in the muted pen set for the label.
            if (cell.value.isEmpty()) {
                p.drawText(valueBox, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("\u2014"));
                continue;
            }
            p.setPen(kit::themeInk(this));
            p.drawText(valueBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elided(cell.value, valueBox.width()));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int at = cellAt(event->position().toPoint());
        preview_.setHoveredHeader(at < 0 ? std::nullopt : std::optional<QString>(cells_[size_t(at)].key));
        setCursor(at >= 0 && cells_[size_t(at)].action != HeaderAction::none ? Qt::PointingHandCursor
                                                                             : Qt::ArrowCursor);
    }

    void leaveEvent(QEvent*) override { preview_.setHoveredHeader(std::nullopt); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int at = cellAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && at >= 0)
            preview_.headerClicked(cells_[size_t(at)]);
    }

private:
    static constexpr int titleHeight = 30;

    // At most two lines of the value, the second cut with an ellipsis.
    QString elided(const QString& text, int width) const
    {
        const QFontMetrics metrics(kit::themeFont(this, 12));
        if (metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, text).height() <= 2 * metrics.lineSpacing())
            return text;
        QString cut = text;
        while (!cut.isEmpty() &&
               metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, cut + QStringLiteral("\u2026")).height() >
                   2 * metrics.lineSpacing())
            cut.chop(1);
        return cut + QStringLiteral("\u2026");
    }

    int cellAt(QPoint point) const
    {
        for (size_t i = 0; i < rects_.size(); ++i)
            if (rects_[i].contains(point))
                return int(i);
        return -1;
    }

    // Places the rows below the title and sets the block's height from them. Widths are settled
    // first, because a value's wrapping decides how tall its row is.
    void layoutCells()
    {
        rects_.assign(cells_.size(), QRect());
        const QFontMetrics metrics(kit::themeFont(this, 12));
        int y = titleHeight;
        for (const std::vector<int>& row : rows_) {
            int weights = 0;
            for (int index : row)
                weights += cells_[size_t(index)].weight;
            int height = 0;
            int x = 0;
            std::vector<QRect> boxes;
            for (size_t k = 0; k < row.size(); ++k) {
                const HeaderCellData& cell = cells_[size_t(row[k])];
                // Weights are fifths of the block's width, and the last cell takes what is left,
                // so rounding leaves no gap. With a width of 703 and weights 2, 1 and 2, the cells
                // get 281, 140 and 282 pixels.
                const int w = k + 1 == row.size() ? width() - x : width() * cell.weight / 5;
                const int textWidth = w - 2 * cellPadding;
                // Counts one or two lines, the same limit that elided() cuts to. The width is held
                // at 1 or more so that a very narrow cell still gives a valid box to measure.
                const int lines =
                    cell.value.isEmpty()
                        ? 1
                        : std::min(2, std::max(1, metrics.boundingRect(QRect(0, 0, std::max(1, textWidth), 1000),
                                                                       Qt::TextWordWrap, cell.value)
                                                          .height() /
                                                      metrics.lineSpacing()));
                // The 4 and 14 match the top inset and label offset used in painting and must
                // change with them. At a line spacing of 15, one line needs 39 pixels and two need
                // 54; the tallest cell sets the row.
                height = std::max(height, 4 + 14 + lines * metrics.lineSpacing() + 6);
                boxes.emplace_back(x, 0, w, 0);
                x += w;
            }
            // A second pass, because the row's height is known just after its last cell has been
            // measured.
            for (size_t k = 0; k < row.size(); ++k)
                rects_[size_t(row[k])] = QRect(boxes[k].x(), y, boxes[k].width(), height);
            y += height;
        }
        setFixedHeight(y + 1);
    }

    PagePreview& preview_;
    QString title_;
    std::vector<HeaderCellData> cells_;
    std::vector<std::vector<int>> rows_;
    std::vector<QRect> rects_;
};

// The strip of the shown sheet, with the heading band on top.
class PreviewSheetStrip : public QWidget {
public:
    explicit PreviewSheetStrip(PagePreview& preview) : QWidget(&preview), preview_(preview)
    {
        setMouseTracking(true);
        setFixedHeight(stripHeight);
    }

    // How far down the whole-hole picture the shown sheet starts. At 10 m a sheet, the sheet with
    // index 2 starts at 20 m, which is two sheetSpans down whatever the depth per sheet.
    double sheetTopPixels() const { return preview_.shownSheet() * preview_.perSheet() * scale(); }
    double scale() const { return PagePreview::sheetSpan / preview_.perSheet(); }
    // The strip widget's point in the painter's picture of the whole hole.
    QPointF mapped(QPointF point) const { return {point.x(), point.y() + sheetTopPixels()}; }

protected:
    // Paints the same picture twice under different clips. The first pass is moved up so that the
    // shown sheet lies below the heading band; the second is not moved and shows just the band, so
    // the headings stay in place on later sheets.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kit::themeSurface(this));
        const StripPainter* painter = preview_.painter();
        if (painter) {
            // The size is that of the whole hole, not of the widget, as the translation and the
            // hit tests work in that picture's coordinates.
            const QSizeF size(width(), StripPainter::heightFor(painter->data(), painter->scale()));
            p.save();
            p.setClipRect(QRect(0, PagePreview::headingBand, width(), height() - PagePreview::headingBand));
            p.translate(0, -sheetTopPixels());
            painter->paint(p, size);
            p.restore();
            p.save();
            p.setClipRect(QRect(0, 0, width(), PagePreview::headingBand));
            p.fillRect(QRect(0, 0, width(), PagePreview::headingBand), kit::themeSurface(this));
            painter->paint(p, size);
            p.restore();
        }
        p.setPen(QPen(kit::themeLine(this), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel line on the widget's outer pixels.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPointF point = event->position();
        const StripPainter* painter = preview_.painter();
        // The band must be left out before mapping: on a later sheet, a point in it would map to
        // depths just above the sheet's top and could hit a record that isn't visible there.
        if (!painter || point.y() <= PagePreview::headingBand) {
            preview_.setHoveredRecord(std::nullopt);
            return;
        }
        const std::optional<StripRecordHit> hit = painter->hitRecord(mapped(point), width());
        preview_.setHoveredRecord(hit ? std::optional<QString>(hit->uuid) : std::nullopt);
    }

    void leaveEvent(QEvent*) override { preview_.setHoveredRecord(std::nullopt); }

    // A record under the mouse wins over the empty-space menu. Both paths use the mapped point, as
    // the painter knows nothing of sheets.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPointF point = event->position();
        const StripPainter* painter = preview_.painter();
        if (event->button() != Qt::LeftButton || !painter || point.y() <= PagePreview::headingBand)
            return;
        const QPointF inPicture = mapped(point);
        if (const std::optional<StripRecordHit> hit = painter->hitRecord(inPicture, width())) {
            kit::runDetached(preview_.openRecord(hit->table, hit->uuid), "page preview record");
            return;
        }
        // Below the end of the strip there is nothing to add to. With a strip depth of 12 and 10 m
        // a sheet, clicks on the second sheet more than 2 m below its top do nothing.
        if (inPicture.y() - PagePreview::headingBand >= painter->data().depth() * painter->scale())
            return;
        preview_.emptyClick(event->globalPosition().toPoint(), painter->depthAt(inPicture.y()));
    }

private:
    PagePreview& preview_;
};

// Builds the widgets before subscribing, because the callbacks run rebuild(), which uses the
// title, arrows, page, header and strip. The closing rebuild() puts the view in a defined state
// even if no data has arrived yet.
PagePreview::PagePreview(PreviewServices services, DocumentsController& documents, GridHandles& grids,
                         QString locationUuid, QWidget* parent)
    : QWidget(parent), services_(services), documents_(documents), grids_(grids),
      locationUuid_(std::move(locationUuid)), records_(new AllRecords(services.repository, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(34);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(10);
    title_ = new QLabel(bar);
    title_->setFont(kit::themeFont(this, 13, 600));
    row->addWidget(title_);
    auto* hint = new QLabel(
        QStringLiteral("Click anything on the sheet to edit it. The printed PDF comes from Output \u203A Log PDF."), bar);
    hint->setProperty("officeRole", "helper");
    row->addWidget(hint, 1);
    const auto arrow = [bar](const QString& tip) {
        auto* button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    previous_ = arrow(QStringLiteral("Previous sheet"));
    sheetLabel_ = new QLabel(bar);
    next_ = arrow(QStringLiteral("Next sheet"));
    // Sets the icons of both arrows, so it has to come after next_ is made.
    restyle();
    row->addWidget(previous_);
    row->addWidget(sheetLabel_);
    row->addWidget(next_);
    connect(previous_, &QToolButton::clicked, this, [this] { showSheet(shownSheet() - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showSheet(shownSheet() + 1); });
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* chrome = new FilledPanel(desktopChrome);
    auto* centre = new QHBoxLayout(chrome);
    centre->setContentsMargins(24, 24, 24, 24);
    page_ = new FilledPanel(kit::themeSurface, chrome);
    page_->setFixedWidth(pageWidth);
    auto* pageColumn = new QVBoxLayout(page_);
    pageColumn->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageColumn->setSpacing(12);
    header_ = new PreviewHeaderBlock(*this);
    strip_ = new PreviewSheetStrip(*this);
    // Both blocks are created with the preview as parent, which they also keep as a reference for
    // callbacks, and are then moved onto the page that lays them out.
    header_->setParent(page_);
    strip_->setParent(page_);
    pageColumn->addWidget(header_);
    pageColumn->addWidget(strip_);
    centre->addStretch();
    centre->addWidget(page_, 0, Qt::AlignTop);
    centre->addStretch();
    scroll->setWidget(chrome);
    column->addWidget(scroll, 1);

    holeStream_ = services_.repository.watchLocation(locationUuid_, [this](const std::optional<LocationOnDevice>& hole) {
        hole_ = hole;
        rebuild();
    });
    projectsStream_ = services_.repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    connect(records_, &AllRecords::changed, this, [this] { rebuild(); });
    records_->watch(locationUuid_);
    connect(&services_.reference, &ReferenceStore::changed, this, [this] { rebuild(); });
    rebuild();
}

// Coroutines waiting in readyGrid() hold their own share of this flag. Clearing it tells them on
// resuming that the preview's members may no longer be touched.
PagePreview::~PagePreview()
{
    *alive_ = false;
}

// The icons are drawn in a fixed ink colour and pixel ratio, so a theme change needs new ones.
void PagePreview::restyle()
{
    const QColor ink = kit::themeInk(this);
    previous_->setIcon(QIcon(kit::oneToneIcon(kit::icons::chevronLeft(), 16, ink, devicePixelRatioF())));
    next_->setIcon(QIcon(kit::oneToneIcon(kit::icons::chevronRight(), 16, ink, devicePixelRatioF())));
}

void PagePreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The strip's colours and the icons follow the theme in effect.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The strip painter is given its colours when it is built, so repainting alone would keep
        // the old theme. The header block reads the theme each time it paints.
        restyle();
        rebuildPainter();
        update();
    }
}

QWidget* PagePreview::headerBlock() const
{
    return header_;
}

QRect PagePreview::headerCellRect(const QString& key) const
{
    return header_->cellRect(key);
}

QWidget* PagePreview::strip() const
{
    return strip_;
}

// Clamps on reading and leaves sheet_ as requested. If sheet_ is 4 and the count falls to 3, index
// 2 is shown; if the count returns to 5, index 4 is shown again. count_ must be at least 1, as
// std::clamp is undefined with an upper bound below the lower one.
int PagePreview::shownSheet() const
{
    return std::clamp(sheet_, 0, count_ - 1);
}

double PagePreview::stripDepth() const
{
    return painter_ ? painter_->data().depth() : 1;
}

QString PagePreview::sheetText() const
{
    return QStringLiteral("Sheet ") + QString::number(shownSheet() + 1) + QStringLiteral(" of ") +
           QString::number(count_);
}

// The reverse of the strip's mapping, from a depth to a point in the strip widget. With 10 m a
// sheet and index 1 shown, a depth of 12 lies 2 m below the band, a fifth of sheetSpan. A depth on
// another sheet gives a point outside the shown span.
QPoint PagePreview::stripPointAt(double depth, double x) const
{
    const double scale = sheetSpan / perSheet_;
    return QPointF(x, headingBand + (depth - shownSheet() * perSheet_) * scale).toPoint();
}

// The hole names its investigation, not its project, so the project is found by searching the
// investigations. There is no result while the hole or the project list hasn't arrived.
std::optional<ProjectOnDevice> PagePreview::projectOfHole() const
{
    if (!hole_)
        return std::nullopt;
    for (const ProjectOnDevice& project : projects_)
        for (const Investigation& investigation : project.investigations)
            if (investigation.uuid == hole_->location.investigationUuid)
                return project;
    return std::nullopt;
}

Json PagePreview::investigationDocument() const
{
    // hole_ can be read inside this branch because projectOfHole() returns a project just when the
    // hole is present.
    if (const std::optional<ProjectOnDevice> project = projectOfHole())
        for (const Investigation& investigation : project->investigations)
            if (investigation.uuid == hole_->location.investigationUuid)
                return kit::decodeDocument(investigation.data);
    return Json::object();
}

// Relies on shownRecords_ and perSheet_ from the last rebuild(). Hover and theme changes call it
// alone, which renews the picture without selecting the records or filling the header again.
void PagePreview::rebuildPainter()
{
    if (!hole_) {
        painter_.reset();
        return;
    }
    const Json document = hole_->data();
    StripColours colours{.surface = kit::themeSurface(this),
                         .ink = kit::themeInk(this),
                         .muted = kit::themeMuted(this),
                         .line = kit::themeLine(this),
                         .accent = kit::themeAccent(this)};
    const StripData data = StripData::fromRecords(shownRecords_, hole_->finalDepth(),
                                                  kit::readNumber(document, "ground_level"),
                                                  services_.reference.reference());
    painter_ = std::make_unique<StripPainter>(data, colours, sheetSpan / perSheet_, hoveredRecord_);
}

// The steps depend on each other in order: the depth per sheet gives the count, the count limits
// the shown sheet, the sheet selects the records, and the painter is built from those.
void PagePreview::rebuild()
{
    title_->setText(QStringLiteral("Page preview \u00B7 ") + (hole_ ? hole_->identifier() : QString()));
    page_->setVisible(hole_.has_value());
    // Without a hole the page is hidden and the painter dropped, which the strip's handlers take
    // as nothing to draw or hit.
    if (!hole_) {
        painter_.reset();
        previous_->setEnabled(false);
        next_->setEnabled(false);
        sheetLabel_->clear();
        return;
    }
    perSheet_ = depthPerSheet(*hole_);
    const Json& all = records_->records();
    // The count comes from the records of the whole hole, not from those of the shown sheet. Just
    // the depth is used here, so no ground level or reference is passed.
    count_ = drelk::sheetCount(StripData::fromRecords(all, hole_->finalDepth(), std::nullopt, nullptr).depth(), perSheet_);
    const int shown = shownSheet();
    // The strip paints only what the shown sheet holds.
    shownRecords_ = sheetRecords(all, shown * perSheet_, (shown + 1) * perSheet_);
    rebuildPainter();
    sheetLabel_->setText(sheetText());
    previous_->setEnabled(shown >= 1);
    next_->setEnabled(shown < count_ - 1);
    const std::optional<ProjectOnDevice> project = projectOfHole();
    const CellCodec codec(services_.reference.reference());
    cells_ = previewHeaderCells(*hole_, project ? &*project : nullptr, investigationDocument(), shown, count_, codec);
    header_->setContent(hole_->type() == QLatin1String("trial_pit") ? QStringLiteral("TEST PIT LOG")
                                                                    : QStringLiteral("BOREHOLE LOG"),
                        cells_);
    strip_->update();
}

// An index outside the sheets is ignored, so callers may pass the neighbour of the shown sheet
// without checking.
void PagePreview::showSheet(int index)
{
    if (index < 0 || index >= count_)
        return;
    sheet_ = index;
    rebuild();
}

// Mouse moves arrive often, so an unchanged record returns early. A changed one needs a new
// painter, because the highlighted record is fixed when the painter is built.
void PagePreview::setHoveredRecord(std::optional<QString> uuid)
{
    if (uuid == hoveredRecord_)
        return;
    hoveredRecord_ = std::move(uuid);
    rebuildPainter();
    strip_->update();
}

void PagePreview::setHoveredHeader(std::optional<QString> key)
{
    if (key == hoveredHeader_)
        return;
    // A repaint is enough here, as the header block asks for the hovered key while painting.
    hoveredHeader_ = std::move(key);
    header_->update();
}

// Made on first use, so a preview that never opens a record dialog doesn't create it.
LegendMemory& PagePreview::legends()
{
    if (!legends_)
        legends_ = std::make_unique<LegendMemory>(services_.deviceStore);
    return *legends_;
}

// Guards the adding menu alone. Clicking a record or header cell still opens its dialog while the
// hole is locked or held elsewhere.
bool PagePreview::addingRefused() const
{
    return !hole_ || kit::flag(hole_->data(), "is_locked") || hole_->heldElsewhere();
}

void PagePreview::headerClicked(const HeaderCellData& cell)
{
    if (!hole_)
        return;
    if (cell.action == HeaderAction::openProject) {
        const std::optional<ProjectOnDevice> project = projectOfHole();
        // The match is on an investigation, whose entry may carry no project; then the click does
        // nothing.
        if (project && project->project)
            documents_.show(DesktopDocument{.kind = DocumentKind::project, .projectUuid = project->project->uuid}, true);
        return;
    }
    if (cell.action != HeaderAction::headerDialog)
        return;
    // The dialog gets its own copy of the hole, and the key of the clicked cell as the field to
    // focus.
    kit::runDetached(showHoleHeaderDialog(this, *hole_, services_,
                                          kit::readString(investigationDocument(), "coordinate_system"), cell.key),
                     "page preview header");
}

void PagePreview::emptyClick(QPoint screen, double depth)
{
    if (addingRefused())
        return;
    const QString at = QString::number(depth, 'f', 2);
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu deletes itself when it closes instead of staying a
    // child of the preview.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Add stratum here (") + at + QStringLiteral(" m)")), &QAction::triggered,
            this, [this, depth] { kit::runDetached(addAt(QStringLiteral("strata"), depth), "page preview add"); });
    connect(menu->addAction(QStringLiteral("Add sample here (") + at + QStringLiteral(" m)")), &QAction::triggered,
            this, [this, depth] { kit::runDetached(addAt(QStringLiteral("samples"), depth), "page preview add"); });
    menu->popup(screen);
}

namespace {

GridDocument holeTable(const QString& hole, const QString& table)
{
    return gridDocument(DesktopDocument{.kind = DocumentKind::table, .locationUuid = hole, .recordType = table});
}

} // namespace

// Waits for the table's grid and gives its controller, or null when the preview, the grid or the
// hole has gone in the meantime. Callers must stop on null before touching their own members.
QCoro::Task<GridController*> PagePreview::readyGrid(QString table)
{
    // Copied into the coroutine before the wait, because alive_ itself can't be read once the
    // preview is destroyed.
    const std::shared_ptr<bool> alive = alive_;
    GridHandle& handle = grids_.of(holeTable(locationUuid_, table));
    QPointer<GridHandle> grid(&handle);
    auto waiting = handle.ready();
    co_await std::move(waiting);
    // The flag is tested first: the later test of hole_ reads a member, which is valid just while
    // the preview lives.
    if (!*alive || !grid || grid->disposed() || !hole_)
        co_return nullptr;
    co_return &grid->controller();
}

QCoro::Task<> PagePreview::addAt(QString table, double depth)
{
    auto getting = readyGrid(table);
    GridController* controller = co_await std::move(getting);
    if (!controller)
        co_return;
    // Rounded to the two places shown in the menu: a click at 3.456 reads "3.46 m" and starts the
    // draft with 3.46.
    const GridRow row = controller->startDraft({{"top_depth", kit::roundHalfAway(depth, 2)}});
    auto showing = showRecordDialog(this, *controller, hole_->identifier(), legends(), row);
    // The preview may be gone when the dialog closes, so no member is used after this wait.
    co_await std::move(showing);
}

QCoro::Task<> PagePreview::openRecord(QString table, QString uuid)
{
    auto getting = readyGrid(table);
    GridController* controller = co_await std::move(getting);
    if (!controller)
        co_return;
    // The rows are read after the grid is ready and searched by uuid. If the record is no longer
    // among them, no dialog opens.
    const GridRows rows = controller->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].uuid == uuid) {
            auto showing = showRecordDialog(this, *controller, hole_->identifier(), legends(), rows[i]);
            co_await std::move(showing);
            co_return;
        }
}

} // namespace drelk
