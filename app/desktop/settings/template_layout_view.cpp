/*
 * Lets a sheet's layout be changed with the pointer or from a side panel, over a drawn page and,
 * if wanted, a faded reference. The canvas passes pointer events on in page points: grab takes
 * hold, drag builds a trial template in live_, drop hands it on, and a press without a drag
 * becomes a tap that selects. Drops, panel actions and the JSON editor end in apply, which checks
 * a candidate and passes it to onChanged_. After construction template_ is replaced through
 * setInputs, which then refreshes the image, the chips and the panel.
 */
#include "app/desktop/settings/template_layout_view.h"

#include "app/desktop/settings/layout_panels.h"
#include "app/widgets/open_file.h"
#include "app/desktop/settings/settings_parts.h"
#include "app/desktop/settings/template_json_editor.h"
#include "app/desktop/settings/template_layout_hits.h"
#include "app/desktop/wrap_layout.h"
#include "app/log/document/log_template.h"
#include "app/log/document/template_layout_edits.h"
#include "core/src/json_values.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace drelk {

using kit::Json;
namespace hits = layout_hits;

// The page with its marks; hands the pointer to the view in page points.
class LayoutCanvas : public QWidget {
public:
    // Mouse tracking makes Qt send move events with no button held; without it the cursor would
    // not change shape over dots and edges.
    explicit LayoutCanvas(TemplateLayoutView& view) : view_(view) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const bool reference = !view_.referenceImage_.isNull();
        if (reference) {
            painter.setOpacity(0.4);
            painter.drawImage(rect(), view_.referenceImage_);
        }
        // The sheet goes over the 0.4 reference at 0.75 so that both can be seen; with no
        // reference it is painted opaque. The opacity returns to 1 afterwards, or the marks would
        // be dimmed too.
        painter.setOpacity(reference ? 0.75 : 1);
        if (!view_.sheetImage_.isNull())
            painter.drawImage(rect(), view_.sheetImage_);
        painter.setOpacity(1);
        paintMarks(painter);
    }

    void paintMarks(QPainter& painter)
    {
        const Json& doc = view_.doc();
        const QString family = view_.family();
        // Turns page points into canvas pixels. Positions read from the template are multiplied by
        // it, whereas pen widths and dot radii are given in pixels and look the same at any scale.
        const double s = view_.scale();
        QColor primary = kit::themeAccent(this);
        const auto faded = [&](double alpha) {
            QColor c = primary;
            c.setAlphaF(float(alpha));
            return c;
        };
        painter.setRenderHint(QPainter::Antialiasing);
        const Json columns = TemplateLayoutEdits::columns(doc, family);
        const double groupTop = hits::page(doc, "group_top") * s;
        const double bodyTop = hits::page(doc, "body_top") * s;
        const double bodyBottom = hits::page(doc, "body_bottom") * s;
        const LayoutSelection& chosen = view_.selection();
        for (size_t i = 0; i < columns.size(); ++i) {
            const double x = kit::readNumber(columns[i], "x").value_or(0) * s;
            if (chosen.family == family && chosen.column == int(i)) {
                // The highlighted span ends where the next column starts, or at the page's right
                // for the last one, the same bounds that columnAt uses.
                const double next = (i + 1 < columns.size() ? kit::readNumber(columns[i + 1], "x").value_or(0)
                                                            : hits::page(doc, "right")) * s;
                painter.fillRect(QRectF(x, groupTop, next - x, bodyBottom - groupTop), faded(0.10));
            }
            // The first column's left edge gets no line, matching edgeAt, which never returns
            // column 0.
            if (i > 0) {
                painter.setPen(QPen(faded(0.70), 1.5));
                painter.drawLine(QPointF(x, groupTop), QPointF(x, bodyTop));
            }
        }
        const Json items = TemplateLayoutEdits::items(doc);
        // The index also counts items not printed on this family, so that it stays comparable with
        // the selection, which holds an index into the full list.
        for (size_t i = 0; i < items.size(); ++i) {
            const Json& item = items[i];
            if (!hits::itemOn(item, family))
                continue;
            const QPointF at(kit::readNumber(item, "x").value_or(0) * s, kit::readNumber(item, "y").value_or(0) * s);
            const auto width = kit::strictNumber(item, "width");
            const auto height = kit::strictNumber(item, "height");
            if (kit::flag(item, "logo") && width && height) {
                painter.setPen(QPen(faded(0.60), 0));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(at, QSizeF(*width * s, *height * s)));
            }
            // An empty optional equals no int, so with no item chosen every dot is drawn small and
            // faded.
            const bool selected = chosen.item == int(i);
            painter.setPen(Qt::NoPen);
            painter.setBrush(selected ? primary : faded(0.55));
            painter.drawEllipse(at, selected ? 4.0 : 3.0, selected ? 4.0 : 3.0);
        }
    }

    // At a scale of 1.5 the canvas pixel (300, 150) becomes the page point (200, 100). placeCanvas
    // keeps the scale above zero, which this division relies on.
    QPointF inPage(QPointF at) const { return at / view_.scale(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = event->position();
        moved_ = false;
        if (!view_.readOnly())
            view_.grab(inPage(pressed_));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton) {
            // Once the pointer has gone a pixel or more from the press, moved_ stays set, so a
            // held mark brought back to its start still ends in a drop, not a tap.
            if ((event->position() - pressed_).manhattanLength() >= 1)
                moved_ = true;
            if (moved_)
                view_.drag(inPage(event->position()));
            return;
        }
        const Qt::CursorShape shape = view_.cursorAt(inPage(event->position()));
        if (cursor().shape() != shape)
            setCursor(shape);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A drop needs a trial layout as well as movement. Pressing on an empty spot and moving 30
        // pixels sets moved_, but drag returns early with nothing grabbed, so the release counts
        // as a tap where the button came up. The other branch clears the hold first, since grab
        // may have taken one on the press.
        if (moved_ && view_.live_)
            view_.drop();
        else {
            view_.grabbed_.reset();
            view_.live_.reset();
            view_.tap(inPage(event->position()));
        }
    }

private:
    TemplateLayoutView& view_;
    QPointF pressed_;
    bool moved_ = false;
};

TemplateLayoutView::TemplateLayoutView(Json tmpl, std::optional<std::vector<PreviewPage>> pages,
                                       std::vector<LogPageGeometry> geometries,
                                       std::function<void(const Json&)> onChanged, bool readOnly, QWidget* parent)
    : QWidget(parent), template_(std::move(tmpl)), pages_(std::move(pages)), geometries_(std::move(geometries)),
      onChanged_(std::move(onChanged)), readOnly_(readOnly)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    panelScroll_ = new QScrollArea;
    panelScroll_->setFixedWidth(340);
    panelScroll_->setWidgetResizable(true);
    panelScroll_->setFrameShape(QFrame::NoFrame);
    panelScroll_->viewport()->setAutoFillBackground(false);
    row->addWidget(panelScroll_);
    auto* divider = new QWidget;
    divider->setFixedWidth(20);
    auto* line = new QFrame(divider);
    line->setFrameShape(QFrame::VLine);
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 0, 0, 0);
    dividerRow->addWidget(line, 0, Qt::AlignHCenter);
    row->addWidget(divider);

    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    chipsHost_ = new QWidget;
    chips_ = new WrapLayout(chipsHost_, 6);
    column->addWidget(chipsHost_);
    pageScroll_ = new QScrollArea;
    pageScroll_->setFrameShape(QFrame::NoFrame);
    pageScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageScroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    canvas_ = new LayoutCanvas(*this);
    pageScroll_->setWidget(canvas_);
    // Installed after canvas_ is set, since a resize caught by the filter runs placeCanvas, which
    // uses it.
    pageScroll_->viewport()->installEventFilter(this);
    column->addWidget(pageScroll_, 1);
    empty_ = new QLabel(QStringLiteral("Choose a hole to draw the sheet with."));
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    column->addWidget(settingsNote(readOnly_ ? QStringLiteral("Make a copy to change the layout.")
                                             : QStringLiteral("Drag a column edge in the headings, or a header item's "
                                                              "dot. Click a column or item to change it.")));
    row->addWidget(area, 1);
    // These calls come last because they need the widgets above: decodeSheet switches pageScroll_
    // and empty_, and the chips and the panel fill their hosts.
    decodeSheet();
    refreshChips();
    refreshPanel();
}

TemplateLayoutView::~TemplateLayoutView() = default;

void TemplateLayoutView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The chips and the error line take the colours of the theme they are shown in.
    refreshChips();
    if (errorLine_)
        errorLine_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
}

QWidget* TemplateLayoutView::page() const { return canvas_; }

QString TemplateLayoutView::family() const
{
    // A sheet with no geometry falls back to soil, so there is still a family to read columns and
    // items for.
    return sheet_ < int(geometries_.size()) ? geometries_[size_t(sheet_)].familyName() : QStringLiteral("soil");
}

// sheet_ and selection_ are kept across new inputs, so an edit does not lose the user's place.
// Either may no longer fit: family and decodeSheet check the sheet's index, and refreshPanel
// checks the selection against the new lists and shows the page panel when it is past the end.
void TemplateLayoutView::setInputs(Json tmpl, std::optional<std::vector<PreviewPage>> pages,
                                   std::vector<LogPageGeometry> geometries)
{
    template_ = std::move(tmpl);
    pages_ = std::move(pages);
    geometries_ = std::move(geometries);
    decodeSheet();
    refreshChips();
    refreshPanel();
}

void TemplateLayoutView::setSheet(int index)
{
    sheet_ = index;
    selection_ = {};
    decodeSheet();
    refreshChips();
    refreshPanel();
}

void TemplateLayoutView::decodeSheet()
{
    // There may be no pages at all, or fewer than sheet_ asks for; the image is then cleared and
    // the note takes the place of the page.
    const bool shown = pages_ && sheet_ < int(pages_->size());
    sheetImage_ = shown ? (*pages_)[size_t(sheet_)].image : QImage();
    pageScroll_->setVisible(shown);
    empty_->setVisible(!shown);
    placeCanvas();
}

void TemplateLayoutView::placeCanvas()
{
    const double width = hits::page(doc(), "width");
    const double height = hits::page(doc(), "height");
    const int available = pageScroll_->viewport()->width();
    // Fits the page to the viewport with 8 pixels to spare: a viewport of 603 and a page of 595
    // points give (603 - 8) / 595 = 1. The floor of 0.05 keeps the scale positive when the
    // viewport is 8 pixels wide or less, and a page width of 0 is not divided by.
    scale_ = width > 0 ? std::max(0.05, (available - 8) / width) : 1;
    canvas_->setFixedSize(int(width * scale_), int(height * scale_));
    canvas_->update();
}

bool TemplateLayoutView::eventFilter(QObject* watched, QEvent* event)
{
    // The page follows the width of the area it scrolls in.
    if (watched == pageScroll_->viewport() && event->type() == QEvent::Resize)
        placeCanvas();
    return QWidget::eventFilter(watched, event);
}

void TemplateLayoutView::refreshChips()
{
    // A chip's own click can lead here through setSheet, so the old widgets are hidden at once but
    // deleted later, when their signal has returned. The layout item passes to the caller of
    // takeAt and is deleted directly.
    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (size_t i = 0; i < geometries_.size(); ++i) {
        auto* chip = settingsSegment(QStringLiteral("Sheet %1 · %2").arg(i + 1).arg(geometries_[i].familyName()), this);
        chip->setChecked(int(i) == sheet_);
        connect(chip, &QPushButton::clicked, this, [this, i] { setSheet(int(i)); });
        chips_->addWidget(chip);
    }
    const bool showing = !referenceImage_.isNull();
    auto* pick = new QPushButton(showing ? QStringLiteral("Change reference…") : QStringLiteral("Reference PDF…"));
    pick->setFlat(true);
    connect(pick, &QPushButton::clicked, this, [this] { kit::runDetached(pickReference(), "reference PDF"); });
    chips_->addWidget(pick);
    if (showing) {
        auto* host = new QWidget;
        auto* pair = new QHBoxLayout(host);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(4);
        auto* label = new QLabel(QStringLiteral("Its page"));
        label->setProperty("officeRole", "fieldLabel");
        auto* number = new QLineEdit(QString::number(referencePage_));
        number->setFixedWidth(70);
        number->setAccessibleName(QStringLiteral("Its page"));
        connect(number, &QLineEdit::returnPressed, this, [this, number] { setReferencePage(number->text()); });
        pair->addWidget(label);
        pair->addWidget(number);
        chips_->addWidget(host);
        auto* hide = new QPushButton(QStringLiteral("Hide reference"));
        hide->setFlat(true);
        connect(hide, &QPushButton::clicked, this, [this] {
            referenceImage_ = QImage();
            refreshChips();
            canvas_->update();
        });
        chips_->addWidget(hide);
    }
}

void TemplateLayoutView::setReferencePage(const QString& text)
{
    bool whole = false;
    const int page = text.trimmed().toInt(&whole);
    // Text that is not a whole number means page 1. A number out of range is kept here and brought
    // into range by showReference, once the page count is known.
    referencePage_ = whole ? page : 1;
    kit::runDetached(showReference(), "reference PDF");
}

bool TemplateLayoutView::apply(const Json& candidate)
{
    try {
        // The candidate goes through text and back before the reader sees it, so the check covers
        // what parsing its written form gives. The template built from it is dropped; only a
        // refusal matters here.
        const Json reread = kit::parseJson(candidate.dump());
        LogTemplate::fromJson(reread);
    } catch (const TemplateFormatError& failure) {
        error_ = failure.message();
        refreshPanel();
        return false;
    } catch (const kit::JsonFormatError& failure) {
        error_ = QString::fromUtf8(failure.what());
        refreshPanel();
        return false;
    }
    // The old error is cleared and the panel refreshed before onChanged_ is called, so a callback
    // that leads back into setInputs finds no stale refusal to show. template_ is not touched
    // here: the accepted candidate leaves through the callback.
    error_.reset();
    refreshPanel();
    onChanged_(candidate);
    return true;
}

Qt::CursorShape TemplateLayoutView::cursorAt(QPointF point) const
{
    if (readOnly_)
        return Qt::ArrowCursor;
    // Asks in the same order as grab, items before edges, so the cursor tells what a press would
    // take hold of.
    if (hits::itemAt(doc(), family(), point))
        return Qt::SizeAllCursor;
    if (hits::edgeAt(doc(), family(), point))
        return Qt::SplitHCursor;
    return Qt::ArrowCursor;
}

void TemplateLayoutView::tap(QPointF point)
{
    error_.reset();
    // The tests ask whether an index is present, so item 0 and column 0 count as hits. An item
    // wins over the column beneath it, and a point on neither clears the selection, which brings
    // up the page panel.
    if (const std::optional<int> item = hits::itemAt(doc(), family(), point))
        selection_ = {.item = item};
    else if (const std::optional<int> column = hits::columnAt(doc(), family(), point))
        selection_ = {.column = column, .family = family()};
    else
        selection_ = {};
    refreshPanel();
    canvas_->update();
}

bool TemplateLayoutView::grab(QPointF point)
{
    if (readOnly_)
        return false;
    // The flag in grabbed_ tells drag an edge (true) from an item (false). Taking an edge selects
    // the column to its right; if the button comes up without a drag, tap selects anew, so a press
    // in the headings 2 pt left of the edge ends on the column to the left.
    if (const std::optional<int> item = hits::itemAt(doc(), family(), point)) {
        grabbed_ = {*item, false};
        selection_ = {.item = item};
    } else if (const std::optional<int> edge = hits::edgeAt(doc(), family(), point)) {
        grabbed_ = {*edge, true};
        selection_ = {.column = edge, .family = family()};
    } else {
        return false;
    }
    refreshPanel();
    canvas_->update();
    return true;
}

void TemplateLayoutView::drag(QPointF point)
{
    if (!grabbed_)
        return;
    // Each step starts from template_ and the pointer's absolute position, not from the previous
    // live_, so changes do not pile up over many move events.
    live_ = grabbed_->second ? TemplateLayoutEdits::moveEdge(template_, family(), grabbed_->first, point.x())
                             : TemplateLayoutEdits::moveItem(template_, grabbed_->first, point.x(), point.y());
    canvas_->update();
}

void TemplateLayoutView::drop()
{
    grabbed_.reset();
    // live_ is emptied before apply runs, because apply refreshes the panel and calls onChanged_,
    // and both should find the drag over. A refused layout goes with the local copy.
    std::optional<Json> moved = std::exchange(live_, std::nullopt);
    if (moved)
        apply(*moved);
    canvas_->update();
}

void TemplateLayoutView::refreshPanel()
{
    const Json& d = doc();
    const QString shown = family();
    const Json columns = TemplateLayoutEdits::columns(d, shown);
    const Json items = TemplateLayoutEdits::items(d);
    QWidget* panel = nullptr;
    QString key;
    const auto edited = [this](Json result) { apply(result); };
    if (selection_.column && selection_.family == shown && *selection_.column < int(columns.size())) {
        const int index = *selection_.column;
        const Json& column = columns[size_t(index)];
        // The key names the panel's subject and holds its whole JSON, so a changed value, another
        // index or another family gives a different key and with it a new panel.
        key = QStringLiteral("column-%1-%2-%3").arg(shown).arg(index).arg(kit::textOr(column, "key"))
            + QString::fromStdString(column.dump());
        ColumnPanelActions actions;
        actions.changed = [this, shown, index](const Json& changed) {
            apply(TemplateLayoutEdits::updateColumn(template_, shown, index, changed));
        };
        actions.move = [this, shown, index, count = int(columns.size())](int places) {
            const bool kept = apply(TemplateLayoutEdits::moveColumn(template_, shown, index, places));
            Q_UNUSED(kept);
            // The selection is moved by the same number of places and held within the list: of 5
            // columns, index 3 moved by 1 selects 4, while index 4 moved by 1 stays at 4.
            selection_ = {.column = std::clamp(index + places, 0, count - 1), .family = shown};
            refreshPanel();
            canvas_->update();
        };
        actions.add = [this, shown, index](const QString& track) {
            apply(TemplateLayoutEdits::addColumn(template_, shown, index, track));
        };
        actions.remove = [this, shown, index] {
            apply(TemplateLayoutEdits::removeColumn(template_, shown, index));
            // After a removal the index would point to the column that followed, so the selection
            // is dropped. error_ is left as apply set it, so a refusal still shows above the page
            // panel that comes up.
            selection_ = {};
            refreshPanel();
            canvas_->update();
        };
        panel = makeColumnPanel(column, readOnly_, actions);
    } else if (selection_.item && *selection_.item < int(items.size())) {
        const int index = *selection_.item;
        key = QStringLiteral("item-%1").arg(index) + QString::fromStdString(items[size_t(index)].dump());
        panel = makeItemPanel(
            items[size_t(index)], readOnly_,
            [this, index](const Json& item) { apply(TemplateLayoutEdits::updateItem(template_, index, item)); },
            [this, index] {
                apply(TemplateLayoutEdits::removeItem(template_, index));
                selection_ = {};
                refreshPanel();
                canvas_->update();
            });
    } else {
        key = QStringLiteral("page-") + QString::fromStdString(kit::mapAt(d, "page").dump());
        panel = makePagePanel(template_, readOnly_, edited);
    }
    // errorLine_ is null until the first panel is built, so that one goes through the full build
    // below. The panel made above has not been placed in a layout yet, which is why this branch
    // deletes it itself.
    if (key == panelKey_ && errorLine_) {
        // The same panel: its fields keep what they hold, a refused text included.
        delete panel;
        showSettingsError(errorLine_, error_.value_or(QString()));
        return;
    }
    panelKey_ = key;
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(10);
    errorLine_ = settingsError(this);
    showSettingsError(errorLine_, error_.value_or(QString()));
    column->addWidget(errorLine_);
    column->addWidget(panel);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    if (!readOnly_) {
        auto* json = new QPushButton(QStringLiteral("Edit as JSON…"));
        connect(json, &QPushButton::clicked, this, [this] { kit::runDetached(openJsonEditor(), "template JSON"); });
        column->addWidget(json, 0, Qt::AlignLeft);
    }
    column->addWidget(settingsNote(
        QStringLiteral("Everything a template holds, for what the panels do not offer. It is checked before it is kept.")));
    column->addStretch();
    // The old panel may hold the field or button whose action led here: it goes afterwards.
    if (QWidget* old = panelScroll_->takeWidget())
        old->deleteLater();
    setScrolled(panelScroll_, host);
}

QCoro::Task<> TemplateLayoutView::openJsonEditor()
{
    // The view can be destroyed while the dialog is open, so self is tested before the answer is
    // applied. The dialog works on template_ as it was on opening, and its result passes the same
    // check as other edits.
    QPointer<TemplateLayoutView> self(this);
    auto editing = editTemplateJson(this, template_);
    std::optional<Json> edited = co_await std::move(editing);
    if (self && edited)
        apply(*edited);
}

QCoro::Task<> TemplateLayoutView::pickReference()
{
    // The file dialog runs the event loop: the view may have gone behind it.
    QPointer<TemplateLayoutView> self(this);
    const std::optional<QString> path = chooseFileToOpen(this, QStringLiteral("PDF"), {QStringLiteral("pdf")});
    if (!path || !self)
        co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    // A file that does not open leaves the earlier PDF in place. referencePage_ is kept, so a new
    // PDF is shown at the page number last entered, limited to its length.
    referencePdf_ = file.readAll();
    auto showing = showReference();
    co_await std::move(showing);
}

QCoro::Task<> TemplateLayoutView::showReference()
{
    if (!referencePdf_)
        co_return;
    QPointer<TemplateLayoutView> self(this);
    // The worker gets its own handle on the bytes and nothing of the view, which may be destroyed
    // or given another PDF in the meantime. QByteArray shares its data, so the copy is cheap.
    const QByteArray bytes = *referencePdf_;
    QFuture<std::vector<PreviewPage>> reading = QtConcurrent::run([bytes] {
        try {
            return previewPagesOf(bytes);
        } catch (const std::exception&) {
            // A PDF that cannot be read becomes an empty list, and the check after the wait then
            // leaves the display as it was.
            return std::vector<PreviewPage>();
        }
    });
    const std::vector<PreviewPage> pages = co_await reading;
    if (!self || pages.empty())
        co_return;
    // Page 12 of a 5-page PDF gives 5 - 1 = 4, the last image; 0 or a negative number gives the
    // first. The clamp needs at least one page, which the check above ensures.
    const int index = std::clamp(referencePage_, 1, int(pages.size())) - 1;
    referenceImage_ = pages[size_t(index)].image;
    // The chips are rebuilt because the page field and the hide button are offered only while a
    // reference image is held.
    refreshChips();
    canvas_->update();
}

} // namespace drelk
