/*
 * Builds the legend popup and runs it by keyboard and mouse. refresh fills shown_ from the search
 * text or, without one, from the tab tab_. tile_ is an index into shown_ that the grid, the side
 * panel and take all read, so it has to be reset or clamped when the list changes. The search
 * field holds the focus, and its key presses go through handleKey first. take and Escape report
 * through onClose_, which showLegendPicker connects to the popup layer. The memory is loaded
 * before the picker is built, because the constructor reads it to decide the tabs.
 */
#include "app/desktop/grid/legend_picker.h"

#include "app/desktop/grid/elided_label.h"
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/grid/legend_search.h"
#include "app/desktop/grid/legend_suggestions.h"
#include "app/desktop/grid/legend_swatch.h"
#include "app/desktop/grid/popup_layer.h"
#include "app/desktop/grid/reveal_row.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_theme.h"
#include "core/src/office/sideways_scroll_area.h"
#include "core/src/ui/detached_task.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

namespace {

const QColor amber = QColor::fromRgba(0xFFFFA000);
// The space below a tile row; the grid uses the same space between columns.
constexpr int tileGap = LegendPicker::rowPitch - LegendPicker::tileHeight;

// The cell's text may be an option's value or its code. No text matches nothing.
bool matches(const LegendOption& option, const std::optional<QString>& text)
{
    return text && (option.value == *text || option.code == *text);
}

// A five-pointed star in the rectangle, filled or drawn as an outline.
void paintStar(QPainter& painter, const QRectF& rect, bool filled, const QColor& colour)
{
    QPainterPath star;
    const QPointF centre = rect.center();
    const double outer = std::min(rect.width(), rect.height()) / 2;
    const double inner = outer * 0.45;
    // Ten points 36 degrees apart, outer and inner in turn, starting at the top because y grows
    // downwards. In the star button's 18 pixel square the outer radius is 9 and the inner 4.05.
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    // The tile grid draws its stars with the painter it uses for the tiles, so pen, brush and
    // render hint are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    painter.drawPath(star);
    painter.restore();
}

} // namespace

// One tab title: semibold and underlined in the accent colour when selected.
class LegendTabChip : public QAbstractButton {
public:
    LegendTabChip(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Clicking must not take the focus from the search field, or the arrow keys and Enter
        // would no longer reach the picker.
        setFocusPolicy(Qt::NoFocus);
    }
    bool selected = false;
    QSize sizeHint() const override
    {
        // Measured in the semibold font even when not selected, so the strip does not shift when a
        // title becomes selected.
        const QFontMetrics metrics(kit::themeFont(this, 13, 600));
        return QSize(metrics.horizontalAdvance(text()) + 20, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(kit::themeFont(this, 13, selected ? 600 : 400));
        painter.setPen(selected ? kit::themeInk(this) : kit::themeMuted(this));
        // The lowest 3 pixels are kept free for the underline, selected or not, so the title stays
        // at the same height.
        painter.drawText(rect().adjusted(0, 0, 0, -3), Qt::AlignCenter, text());
        if (selected)
            painter.fillRect(QRect(8, height() - 3, width() - 16, 2), kit::themeAccent(this));
    }
};

// The strip of tab titles, scrolling sideways when they do not fit.
class LegendTabStrip : public kit::SidewaysScrollArea {
public:
    // Each chip's connection holds its own copy of the callback and its index, so the argument
    // need not outlive the constructor.
    LegendTabStrip(const QStringList& titles, const std::function<void(int)>& onClick, QWidget* parent)
        : kit::SidewaysScrollArea(parent)
    {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < titles.size(); ++i) {
            auto* chip = new LegendTabChip(titles[i], row);
            QObject::connect(chip, &QAbstractButton::clicked, chip, [onClick, i] { onClick(i); });
            layout->addWidget(chip);
            chips.push_back(chip);
        }
        // Takes up the spare width, keeping the chips together at the left.
        layout->addStretch(1);
        row->setAutoFillBackground(false);
        setWidget(row);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setFixedHeight(30);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("background: transparent;"));
    }
    // Only changes how the chips look; choosing the list is the picker's selectTab. An index
    // outside the strip leaves no chip selected.
    void select(int index)
    {
        for (int i = 0; i < int(chips.size()); ++i) {
            chips[i]->selected = i == index;
            chips[i]->update();
        }
    }
    std::vector<LegendTabChip*> chips;
};

// The favourite star of the side panel.
class LegendStarButton : public QAbstractButton {
public:
    explicit LegendStarButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setFavourite(bool favourite)
    {
        favourite_ = favourite;
        // The tooltip and the accessible name tell what a click will do, not the present state.
        setToolTip(favourite ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites"));
        setAccessibleName(toolTip());
        update();
    }
    bool favourite() const { return favourite_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), kit::officeHover(this));
        paintStar(painter, QRectF(rect()).adjusted(7, 7, -7, -7), favourite_, amber);
    }

private:
    bool favourite_ = false;
};

// The tiles of the shown list, four a row; only the rows in view are painted.
class LegendTileGrid : public QWidget {
public:
    explicit LegendTileGrid(LegendPicker& picker)
        : picker_(picker)
    {
        setAutoFillBackground(false);
    }
    // Has to run after each change of shown_, since the scroll area scrolls by this height. With
    // four a row, 9 tiles give (9 + 3) / 4 = 3 rows. The gap below the last row is taken off, and
    // the lower bound keeps an empty list at 0 instead of a negative height.
    void relayout()
    {
        const int count = int(picker_.shown_.size());
        const int rows = (count + LegendPicker::perRow - 1) / LegendPicker::perRow;
        setFixedHeight(std::max(0, rows * LegendPicker::rowPitch - tileGap));
        update();
    }
    // With four a row, tile 6 sits in column 2 of row 1. Pixels left over by the width division
    // stay empty at the right edge.
    QRect tileRect(int index) const
    {
        const int w = (width() - (LegendPicker::perRow - 1) * tileGap) / LegendPicker::perRow;
        const int column = index % LegendPicker::perRow;
        const int row = index / LegendPicker::perRow;
        return QRect(column * (w + tileGap), row * LegendPicker::rowPitch, w, LegendPicker::tileHeight);
    }
    // Gives -1 for a point in a gap or past the last tile, so a click there changes nothing.
    int tileAt(QPoint point) const
    {
        for (int i = 0; i < int(picker_.shown_.size()); ++i)
            if (tileRect(i).contains(point))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QFont font = kit::themeFont(this, 11.5);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        const QColor ink = kit::themeInk(this);
        const QColor line = kit::themeLine(this);
        const QColor accent = kit::themeAccent(this);
        const QColor selected = kit::themeSelected(this);
        // Turns the area to repaint into whole rows. The last row is included, hence the + 1 in
        // the loop, and the count ends the loop early in a row that is not full.
        const int firstRow = std::max(0, event->rect().top() / LegendPicker::rowPitch);
        const int lastRow = event->rect().bottom() / LegendPicker::rowPitch;
        const int count = int(picker_.shown_.size());
        for (int i = firstRow * LegendPicker::perRow; i < std::min(count, (lastRow + 1) * LegendPicker::perRow); ++i) {
            const LegendOption& option = picker_.shown_[size_t(i)];
            const QRect tile = tileRect(i);
            const bool isSelected = i == picker_.tile_;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(isSelected ? accent : line, 1));
            painter.setBrush(isSelected ? QBrush(selected) : Qt::NoBrush);
            // The half pixel inset puts the 1 pixel outline on pixel centres, so its straight
            // edges stay sharp with antialiasing on.
            painter.drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter.setRenderHint(QPainter::Antialiasing, false);
            const int captionHeight = metrics.height();
            // The 12 is 5 pixels above the swatch, 2 between swatch and caption and 5 below the
            // caption. QRect::bottom is the last row inside the swatch, so the caption's + 3
            // leaves those 2 pixels.
            const QRect swatch(tile.x() + 5, tile.y() + 5, tile.width() - 10, tile.height() - 12 - captionHeight);
            paintLegendSwatch(painter, QRectF(swatch), option);
            const bool favourite = picker_.memory_.isFavourite(option.value);
            // The caption gives up 12 pixels for the 10 pixel star, and the label is elided to
            // what remains.
            const int starWidth = favourite ? 12 : 0;
            const QRect caption(swatch.x(), swatch.bottom() + 3, swatch.width() - starWidth, captionHeight);
            painter.setPen(ink);
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(option.label, Qt::ElideRight, caption.width()));
            if (favourite)
                paintStar(painter, QRectF(caption.right() + 2, caption.y() + (captionHeight - 10) / 2.0, 10, 10), true, amber);
        }
    }
    // A single press only selects and fills the side panel; a double click or the Use button takes
    // the tile.
    void mousePressEvent(QMouseEvent* event) override
    {
        const int index = tileAt(event->position().toPoint());
        if (index >= 0 && event->button() == Qt::LeftButton) {
            picker_.tile_ = index;
            update();
            picker_.updateSide();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const int index = tileAt(event->position().toPoint());
        if (index >= 0 && event->button() == Qt::LeftButton)
            picker_.take(index);
    }

private:
    LegendPicker& picker_;
};

// The suggestions are worked out from the member options_, as the parameter has already been moved
// from; options_ therefore has to be declared before suggested_. The widgets are made before the
// first refresh, which touches the strip, the grid and the side panel.
LegendPicker::LegendPicker(std::vector<LegendOption> options, LegendMemory& memory, const kit::Json& rowValues,
    QString title, std::optional<QString> current, std::function<void(std::optional<QString>)> onClose,
    QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , memory_(memory)
    , onClose_(std::move(onClose))
    , suggested_(suggestLegends(options_, rowValues))
{
    setFixedSize(panelSize);
    setAutoFillBackground(false);
    // Tabs are made only for what has something to offer, and they are settled here: a first
    // favourite marked while the popup is open does not add a tab.
    if (!suggested_.empty())
        tabs_.push_back(QStringLiteral("Suggested"));
    if (!memory_.recent().isEmpty())
        tabs_.push_back(QStringLiteral("Recent"));
    if (!memory_.favourites().isEmpty())
        tabs_.push_back(QStringLiteral("Favourites"));
    // A group without options gets no tab.
    for (LegendGroup group : legendGroups)
        if (std::any_of(options_.begin(), options_.end(), [&](const LegendOption& o) { return o.group == group; }))
            tabs_.push_back(legendGroupLabel(group));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(8);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search ") + title.toLower() + QStringLiteral(": clay, CL, sandstone…"));
    search_->addAction(QIcon(kit::oneToneIcon(kit::icons::search(), 16, kit::themeMuted(this), devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    // The line edit would otherwise use the arrow keys for its own cursor.
    search_->installEventFilter(this);
    column->addWidget(search_);

    strip_ = new LegendTabStrip(tabs_, [this](int index) {
        selectTab(index);
        search_->setFocus(Qt::OtherFocusReason);
    }, this);
    column->addWidget(strip_);

    auto* bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(12);
    // Shows either the tiles or the message for an empty list in the same space.
    body_ = new QStackedWidget(this);
    scroll_ = new QScrollArea(body_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The grid holds no list of its own; it reads shown_ and tile_ from the picker.
    grid_ = new LegendTileGrid(*this);
    scroll_->setWidget(grid_);
    scroll_->viewport()->setAutoFillBackground(false);
    grid_->setAutoFillBackground(false);
    body_->addWidget(scroll_);
    empty_ = new QLabel(body_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    body_->addWidget(empty_);
    bodyRow->addWidget(body_, 1);

    side_ = new QWidget(this);
    side_->setFixedWidth(sideWidth);
    auto* sideColumn = new QVBoxLayout(side_);
    sideColumn->setContentsMargins(12, 0, 12, 0);
    sideColumn->setSpacing(6);
    // The 24 is the side column's left and right margin of 12 each.
    swatch_ = new LegendSwatch({}, QSize(sideWidth - 24, sideWidth - 24), side_);
    sideColumn->addWidget(swatch_);
    label_ = new ElidedLabel({}, 2, side_);
    label_->setFont(kit::themeFont(this, 13, 600));
    sideColumn->addWidget(label_);
    code_ = new ElidedLabel({}, 1, side_);
    code_->setFont(kit::themeFont(this, 11.5));
    code_->setColour(kit::themeMuted(this));
    sideColumn->addWidget(code_);
    sideColumn->addStretch(1);
    auto* actions = new QHBoxLayout;
    star_ = new LegendStarButton(side_);
    QObject::connect(star_, &QAbstractButton::clicked, this, [this] {
        // With nothing shown there is no tile to index.
        if (shown_.empty())
            return;
        kit::runDetached(toggleFavourite(this, &memory_, shown_[size_t(tile_)].value), "Marking a favourite legend");
    });
    actions->addWidget(star_);
    actions->addStretch(1);
    auto* use = new QPushButton(QStringLiteral("Use"), side_);
    use->setDefault(true);
    use->setFocusPolicy(Qt::NoFocus);
    QObject::connect(use, &QPushButton::clicked, this, [this] {
        if (!shown_.empty())
            take(tile_);
    });
    use_ = use;
    actions->addWidget(use);
    sideColumn->addLayout(actions);
    bodyRow->addWidget(side_);
    column->addLayout(bodyRow, 1);

    auto* footer = new ElidedLabel(
        QStringLiteral("Type to search · arrows move · Enter uses · Tab next group · Esc closes"), 1, this);
    footer->setFont(kit::themeFont(this, 11.5));
    footer->setColour(kit::themeMuted(this));
    column->addWidget(footer);

    // The tile is reset before refresh, because refresh updates the side panel from it.
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] {
        tile_ = 0;
        refresh();
    });

    // The first selection: without suggestions the current legend's group tab; then the
    // current legend's tile, else the first.
    if (suggested_.empty() && current) {
        auto found = std::find_if(options_.begin(), options_.end(), [&](const LegendOption& o) { return matches(o, current); });
        // With the tabs Recent, Soil and Rock, a current rock legend gives tab 2. The lower bound
        // turns a title that is not found, -1, into the first tab.
        if (found != options_.end())
            tab_ = std::max(0, int(tabs_.indexOf(legendGroupLabel(found->group))));
    }
    // Comes first because it fills shown_, where the current legend's tile is then looked up. The
    // side panel is updated again below, now for that tile.
    refresh();
    auto selected = std::find_if(shown_.begin(), shown_.end(), [&](const LegendOption& o) { return matches(o, current); });
    tile_ = selected == shown_.end() ? 0 : int(selected - shown_.begin());
    grid_->update();
    updateSide();
    setFocusProxy(search_);
}

// Asks for the strip's own hidden flag, so the answer does not depend on whether the popup itself
// is on screen.
bool LegendPicker::tabsVisible() const
{
    return !strip_->isHidden();
}

// The label keeps its last text while tiles are shown, so the list decides whether the message
// counts.
QString LegendPicker::emptyMessage() const
{
    return shown_.empty() ? empty_->text() : QString();
}

QWidget* LegendPicker::tileGrid() const
{
    return grid_;
}

QRect LegendPicker::tileRect(int index) const
{
    return grid_->tileRect(index);
}

QWidget* LegendPicker::tabChip(int index) const
{
    return strip_->chips.at(size_t(index));
}

QAbstractButton* LegendPicker::starButton() const
{
    return star_;
}

void LegendPicker::refresh()
{
    const QString text = search_->text();
    // Blanks alone do not count as a search and leave the tab's list showing. Otherwise the text
    // is passed on untrimmed.
    const bool searching = !text.trimmed().isEmpty();
    if (searching) {
        shown_ = searchLegends(options_, text);
    } else if (tabs_.isEmpty()) {
        shown_.clear();
    } else {
        // Tabs are told apart by title, since their positions depend on which ones were made. tab_
        // has to be a valid index here.
        const QString& title = tabs_[tab_];
        shown_.clear();
        // Keeps the order of the remembered values and skips those this field does not offer. The
        // memory is shared between fields, so a Recent tab may turn out empty and show the message
        // instead.
        auto byValues = [&](const QStringList& values) {
            for (const QString& value : values) {
                auto found = std::find_if(options_.begin(), options_.end(), [&](const LegendOption& o) { return o.value == value; });
                if (found != options_.end())
                    shown_.push_back(*found);
            }
        };
        if (title == QLatin1String("Suggested"))
            shown_ = suggested_;
        else if (title == QLatin1String("Recent"))
            byValues(memory_.recent());
        else if (title == QLatin1String("Favourites"))
            byValues(memory_.favourites());
        else
            for (const LegendOption& option : options_)
                if (legendGroupLabel(option.group) == title)
                    shown_.push_back(option);
    }
    // A search covers the options of all groups, so no tab applies while it lasts.
    strip_->setHidden(searching || tabs_.isEmpty());
    strip_->select(tab_);
    if (shown_.empty()) {
        empty_->setText(searching ? QStringLiteral("No legend matches “") + text + QStringLiteral("”.")
                                  : QStringLiteral("Nothing here yet."));
        body_->setCurrentWidget(empty_);
    } else {
        body_->setCurrentWidget(scroll_);
    }
    // The grid's height and the side panel both depend on shown_, so they follow once it is
    // filled.
    grid_->relayout();
    updateSide();
}

void LegendPicker::updateSide()
{
    const bool any = !shown_.empty();
    // Hides the panel's contents rather than the panel, which keeps its width so the tile area
    // does not jump. Direct children are enough, as deeper ones are hidden with their parents.
    for (QWidget* child : side_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(any);
    if (!any)
        return;
    // Keeps the index inside the list even if tile_ still belongs to a longer one.
    const LegendOption& option = shown_[size_t(std::clamp(tile_, 0, int(shown_.size()) - 1))];
    swatch_->setOption(option);
    label_->setText(option.label);
    code_->setText(option.code);
    star_->setFavourite(memory_.isFavourite(option.value));
}

void LegendPicker::selectTab(int index)
{
    if (tabs_.isEmpty())
        return;
    tab_ = index;
    tile_ = 0;
    if (!search_->text().isEmpty()) {
        // Clearing the field would emit textChanged and run refresh once more than needed; the
        // refresh below covers both the tab and the empty search.
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    refresh();
    // The new list starts at its first tile, so the old scroll position is dropped.
    scroll_->verticalScrollBar()->setValue(0);
}

void LegendPicker::selectByKey(int index)
{
    if (shown_.empty())
        return;
    // Moves past either end stop at the first or last tile. With four a row and 7 tiles, Down from
    // tile 5 asks for 9 and lands on 6.
    tile_ = std::clamp(index, 0, int(shown_.size()) - 1);
    grid_->update();
    updateSide();
    revealTile(tile_);
}

void LegendPicker::revealTile(int index)
{
    // Reveals the tile's whole row with its gap: with four a row, tile 6 is in row 1, which starts
    // one rowPitch down.
    revealRow(*scroll_, (index / perRow) * rowPitch, rowPitch);
}

void LegendPicker::take(int index)
{
    if (shown_.empty())
        return;
    // Copied out of shown_ before the callback runs, as that may end the popup.
    const QString value = shown_[size_t(std::clamp(index, 0, int(shown_.size()) - 1))].value;
    // Runs detached, so closing does not wait for the store.
    kit::runDetached(memory_.used(value), "Remembering a legend");
    if (onClose_)
        onClose_(value);
}

// The picker may close while the store is writing, so it is held by a guarded pointer and the
// memory is passed separately. The value is a copy for the same reason.
QCoro::Task<> LegendPicker::toggleFavourite(QPointer<LegendPicker> self, LegendMemory* memory, QString value)
{
    auto toggling = memory->toggleFavourite(value);
    co_await std::move(toggling);
    if (!self)
        co_return;
    // Repaints without refilling the list, so a legend just unmarked on the Favourites tab stays
    // there until the next refresh and tile_ keeps its meaning.
    self->grid_->update();
    self->updateSide();
    self->search_->setFocus(Qt::OtherFocusReason);
}

bool LegendPicker::eventFilter(QObject* watched, QEvent* event)
{
    // A true result keeps the key from the search field; false lets it through as ordinary typing.
    if (watched == search_ && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// Left and Right move between tiles, so they do not move the text cursor in the search field.
bool LegendPicker::handleKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        selectByKey(tile_ + 1);
        return true;
    case Qt::Key_Left:
        selectByKey(tile_ - 1);
        return true;
    case Qt::Key_Down:
        selectByKey(tile_ + perRow);
        return true;
    case Qt::Key_Up:
        selectByKey(tile_ - perRow);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // The key is still used up, since otherwise it would move the focus out of the search
        // field.
        if (tabs_.isEmpty())
            return true;
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        const int count = int(tabs_.size());
        // Going back adds count - 1 so the remainder never turns negative: with 5 tabs, tab 0 goes
        // to 4. selectTab also clears a search in progress.
        selectTab((tab_ + (back ? count - 1 : 1)) % count);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // When nothing matches, take returns without closing and the user can go on typing.
        take(tile_);
        return true;
    case Qt::Key_Escape:
        // Reports no value and leaves the recent legends as they are.
        if (onClose_)
            onClose_(std::nullopt);
        return true;
    default:
        return false;
    }
}

QCoro::Task<std::optional<QString>> showLegendPicker(QWidget* context, QRect anchor, std::optional<QString> current,
    LegendMemory& memory, std::vector<LegendOption> options, kit::Json rowValues, QString title)
{
    // The context widget may be destroyed while the memory loads, so it is checked again before a
    // popup is built on it.
    QPointer<QWidget> alive(context);
    LegendMemory* remembered = &memory;
    auto loading = remembered->load();
    co_await std::move(loading);
    if (!alive)
        co_return std::nullopt;
    auto* layer = new PopupLayer(alive);
    // The layer is the picker's parent, so the layer pointer in the callback stays valid for as
    // long as the picker exists.
    auto* picker = new LegendPicker(std::move(options), *remembered, rowValues, std::move(title), std::move(current),
        [layer](std::optional<QString> value) { layer->finish(std::move(value)); }, layer);
    layer->open(picker, PopupLayer::placement(anchor, LegendPicker::panelSize, layer->size(), 2));
    // Needed for the keyboard to work at once, since handleKey sees only keys sent to the search
    // field.
    picker->search()->setFocus(Qt::PopupFocusReason);
    auto closing = PopupLayer::closed(layer);
    co_return co_await std::move(closing);
}

} // namespace drelk
