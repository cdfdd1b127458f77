/*
 * Builds a full-window menu: a rail of page titles on the left and the chosen page, with its
 * commands as tiles, on the right. backstagePages merges grouped commands with explicitly given
 * pages into the ordered list that OfficeBackstage takes. Every change of page or page list goes
 * through build, which discards the rail items and the page and makes them anew, so items and
 * tiles keep the state they were made with. A tile or the back button calls onClose_, and a tile
 * then runs its command.
 */
#include "core/src/office/office_backstage.h"

#include "core/src/office/empty_state.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/shared_views.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kit {

namespace {

// The position here is a page's rank in backstagePages; titles must match exactly, case included.
const QStringList fixedOrder = {QStringLiteral("Info"), QStringLiteral("New"), QStringLiteral("Open"),
    QStringLiteral("Save"), QStringLiteral("Import"), QStringLiteral("Export"), QStringLiteral("Share"),
    QStringLiteral("Print"), QStringLiteral("Options"), QStringLiteral("Account")};

constexpr int tileWidth = 300;
constexpr int tileGap = 14;

QColor white(double alpha)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(alpha));
    return colour;
}

// One page of the rail: its icon and title; lit when selected.
class RailItem : public QAbstractButton {
public:
    // The selection is fixed for the item's lifetime; another choice makes new items.
    RailItem(const BackstagePage& page, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(page.icon)
        , selected_(selected)
    {
        setText(page.title);
        setObjectName(QStringLiteral("rail:") + page.title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        setFont(themeFont(parent, 14, selected ? 600 : 400));
        // Makes Qt repaint the item when the pointer enters or leaves, which the test of
        // underMouse in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setCheckable(true);
        setChecked(selected);
    }

protected:
    // Keeps a click from toggling the check mark, which would otherwise differ from selected_.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 1, -8, -1);
        if (selected_ || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(selected_ ? 0.16 : 0.08));
            painter.drawRoundedRect(box, 6, 6);
        }
        paintIcon(painter, QRectF(box.left() + 12, (height() - 18) / 2.0, 18, 18), icon_, Qt::white, Qt::white);
        painter.setPen(Qt::white);
        painter.setFont(font());
        // The text starts 42 into the box: 12 of padding, 18 of icon and 12 between icon and text.
        painter.drawText(box.adjusted(12 + 18 + 12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    IconData icon_;
    bool selected_;
};

// One command as a tile: the two-tone icon, the label, the tooltip and the shortcut.
class BackstageTile : public QAbstractButton {
public:
    // Whether the command is enabled is asked once, here; a later change shows when the page is
    // next built.
    BackstageTile(const OfficeCommand& command, QWidget* parent)
        : QAbstractButton(parent)
    {
        const bool enabled = command.isEnabled();
        setObjectName(QStringLiteral("tile:") + command.id);
        setAccessibleName(command.label);
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFixedWidth(tileWidth);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(14);
        row->addWidget(new OfficeIcon(command.icon, command.colour, 32, enabled, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->setContentsMargins(0, 0, 0, 0);
        auto add = [&](const QString& text, const QColor& colour, int size, int weight, int gap) {
            auto* label = new QLabel(text, this);
            label->setWordWrap(true);
            // The mouse passes through the text, so a click on a label lands on the tile.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setStyleSheet(textStyle(colour, size, weight));
            if (gap)
                texts->addSpacing(gap);
            texts->addWidget(label);
        };
        add(command.label, enabled ? themeInk(parent) : themeMuted(parent), 14, 600, 0);
        if (command.tooltip)
            add(*command.tooltip, themeMuted(parent), 12, 400, 3);
        if (const auto keys = shortcutLabel(command))
            add(*keys, themeMuted(parent), 11, 400, 4);
        // Keeps the texts at the top when a taller neighbour stretches the tile to the height of
        // its row.
        texts->addStretch();
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeLine(this), 1));
        painter.setBrush(isEnabled() && underMouse() ? mixColour(themeSurface(this), themeAccent(this), 0.06)
                                                     : themeSurface(this));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The tiles flowing left to right and wrapping, 14 apart both ways.
class TileFlow : public QWidget {
public:
    using QWidget::QWidget;
    // Filled by the caller with children of this widget, before the flow gets its size: tiles are
    // placed on a resize, not when they are added.
    std::vector<QWidget*> tiles;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return QSize(tileWidth, heightForWidth(tileWidth)); }
    QSize minimumSizeHint() const override { return QSize(tileWidth, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Walks the tiles row by row and returns the total height, moving them only when place is set.
    // Measuring and placing share this code, so the height promised to the layout is the height
    // used.
    int arrange(int width, bool place) const
    {
        // The added gap stands for the one a row's last tile does not need: 928 holds three tiles,
        // as 942 / 314 = 3, while 927 holds two. A width below one tile still gives one per row,
        // so the loop advances.
        const int perRow = std::max(1, (width + tileGap) / (tileWidth + tileGap));
        int top = 0;
        for (size_t start = 0; start < tiles.size(); start += size_t(perRow)) {
            int rowHeight = 0;
            for (size_t i = start; i < std::min(tiles.size(), start + size_t(perRow)); ++i)
                rowHeight = std::max(rowHeight, tiles[i]->heightForWidth(tileWidth));
            for (size_t i = start; i < std::min(tiles.size(), start + size_t(perRow)); ++i) {
                if (place)
                    tiles[i]->setGeometry(int(i - start) * (tileWidth + tileGap), top, tileWidth, rowHeight);
            }
            top += rowHeight + tileGap;
        }
        // Takes off the gap after the last row: rows of 80 and 100 add up to 208 and give 194.
        // Without tiles there is no such gap to take off.
        return tiles.empty() ? 0 : top - tileGap;
    }
};

} // namespace

// Makes one page for each group of the "Project" tab and for each given page, joining those of the
// same name. Commands of other tabs are left out.
std::vector<BackstagePage> backstagePages(const std::vector<OfficeCommand>& commands,
    const std::vector<BackstagePage>& pages)
{
    std::vector<QString> names;
    std::vector<std::vector<OfficeCommand>> groups;
    for (const OfficeCommand& command : commands) {
        if (command.tab != QStringLiteral("Project"))
            continue;
        // A linear search, so that groups keep the order in which they first appear.
        auto at = std::find(names.begin(), names.end(), command.group);
        if (at == names.end()) {
            names.push_back(command.group);
            groups.emplace_back();
            at = names.end() - 1;
        }
        groups[size_t(at - names.begin())].push_back(command);
    }
    // Names below this index have an entry in groups; those appended from here on come from pages
    // alone.
    const size_t groupCount = names.size();
    for (const BackstagePage& page : pages) {
        if (std::find(names.begin(), names.end(), page.title) == names.end())
            names.push_back(page.title);
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Names in the fixed order rank 0 to 9, the others from 10 up in the order found. Groups
    // "Tools" and "Save" with a page "Info" rank 10, 3 and 0, which gives Info, Save, Tools. The
    // 10 must not be less than the length of fixedOrder, or other names would mix with the fixed
    // ones.
    auto rank = [&](size_t i) {
        const qsizetype fixed = fixedOrder.indexOf(names[i]);
        return fixed >= 0 ? size_t(fixed) : 10 + i;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });

    std::vector<BackstagePage> result;
    for (size_t i : order) {
        const QString& name = names[i];
        const std::vector<OfficeCommand> none;
        const std::vector<OfficeCommand>& group = i < groupCount ? groups[i] : none;
        // If several given pages share a title, the first one is used and the rest are dropped.
        auto explicitPage = std::find_if(pages.begin(), pages.end(), [&](const BackstagePage& p) { return p.title == name; });
        BackstagePage page{.title = name, .icon = nullptr, .commands = {}};
        if (explicitPage != pages.end()) {
            page.icon = explicitPage->icon;
            page.commands = explicitPage->commands;
            page.subtitle = explicitPage->subtitle;
            page.builder = explicitPage->builder;
        } else if (!group.empty()) {
            // A group without a page of its own borrows the icon of its first command.
            page.icon = group.front().icon;
        }
        // The page's own commands come before those of the group.
        page.commands.insert(page.commands.end(), group.begin(), group.end());
        result.push_back(std::move(page));
    }
    return result;
}

// Builds the fixed frame once: the rail with its header, the empty column for the rail items, the
// optional footer and the scroll area. onClose must be callable, since it is called without a
// test. A footer is moved into the rail, which then owns it.
OfficeBackstage::OfficeBackstage(QString title, std::vector<BackstagePage> pages, std::function<void()> onClose,
    QWidget* footer, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , pages_(std::move(pages))
    , onClose_(std::move(onClose))
    , rail_(new QWidget(this))
    , page_(nullptr)
{
    setObjectName(QStringLiteral("backstage"));
    // Lets the backstage take the keyboard focus, so that Escape can reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    rail_->setObjectName(QStringLiteral("backstageRail"));
    rail_->setFixedWidth(220);
    auto* railColumn = new QVBoxLayout(rail_);
    railColumn->setContentsMargins(0, 12, 0, 0);
    railColumn->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 12, 12);
    header->setSpacing(4);
    auto* back = new QToolButton(rail_);
    back->setObjectName(QStringLiteral("backstageBack"));
    back->setToolTip(QStringLiteral("Back (Esc)"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(20, 20));
    // Drawn at twice the pixel density, 40 by 40 pixels for an icon of 20, to stay sharp on dense
    // screens.
    back->setIcon(QIcon(oneToneIcon(icons::chevronLeft(), 20, Qt::white, 2)));
    back->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:4px;}"
                                       "QToolButton:hover{background:rgba(255,255,255,0.08);border-radius:4px;}"));
    connect(back, &QToolButton::clicked, this, [this] { onClose_(); });
    header->addWidget(back);
    auto* caption = new QLabel(title_, rail_);
    caption->setStyleSheet(textStyle(Qt::white, 17, 700));
    header->addWidget(caption, 1);
    railColumn->addLayout(header);
    items_ = new QVBoxLayout;
    items_->setContentsMargins(0, 0, 0, 0);
    items_->setSpacing(2);
    railColumn->addLayout(items_);
    railColumn->addStretch(1);
    if (footer) {
        auto* foot = new QVBoxLayout;
        foot->setContentsMargins(12, 12, 12, 12);
        footer->setParent(rail_);
        foot->addWidget(footer);
        railColumn->addLayout(foot);
    }
    row->addWidget(rail_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("backstagePages"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    row->addWidget(scroll, 1);
    // Comes last, because build fills items_ and looks up the scroll area by its object name.
    build();
}

// The selected index is kept, so a refreshed list of the same pages stays on the same page.
void OfficeBackstage::setPages(std::vector<BackstagePage> pages)
{
    pages_ = std::move(pages);
    build();
}

void OfficeBackstage::select(int index)
{
    selected_ = index;
    build();
}

// Brings the stored index into the range of the current pages: index 5 with three pages shows page
// 2. With no pages it answers -1, and build then leaves the page empty.
int OfficeBackstage::shownPage() const
{
    if (pages_.empty())
        return -1;
    return std::clamp(selected_, 0, int(pages_.size()) - 1);
}

// Replaces the rail items and the page. It is often entered from the click of a rail item that it
// is about to replace, which decides how the old widgets are removed.
void OfficeBackstage::build()
{
    while (QLayoutItem* item = items_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            // Deleting the item directly would destroy a button still sending its clicked signal;
            // until the event loop deletes it, it is hidden. Deleting the layout item below does
            // not delete the widget.
            old->deleteLater();
        }
        delete item;
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        auto* item = new RailItem(pages_[i], int(i) == selected_, rail_);
        connect(item, &QAbstractButton::clicked, this, [this, i] { select(int(i)); });
        items_->addWidget(item);
    }

    auto* scroll = findChild<QScrollArea*>(QStringLiteral("backstagePages"));
    // Made inside the scroll area, so that its views find the theme in effect.
    page_ = new QWidget(scroll->viewport());
    page_->setObjectName(QStringLiteral("backstagePage"));
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(40, 32, 40, 40);
    column->setSpacing(0);
    // The index is in range for pages_ whenever it is not negative.
    if (const int shown = shownPage(); shown >= 0) {
        const BackstagePage& page = pages_[size_t(shown)];
        auto* heading = new QLabel(page.title, page_);
        heading->setObjectName(QStringLiteral("backstageHeading"));
        heading->setStyleSheet(textStyle(themeInk(this), 26, 600) + QStringLiteral("letter-spacing:-0.4px;"));
        column->addWidget(heading);
        if (page.subtitle) {
            column->addSpacing(6);
            auto* subtitle = new QLabel(*page.subtitle, page_);
            subtitle->setObjectName(QStringLiteral("backstageSubtitle"));
            subtitle->setWordWrap(true);
            subtitle->setStyleSheet(textStyle(themeMuted(this), 13));
            column->addWidget(subtitle);
        }
        column->addSpacing(22);
        if (page.builder) {
            // A builder may return null to add nothing. Its view stands above the tiles, in the
            // same scrolling column.
            if (QWidget* body = page.builder(page_)) {
                body->setParent(page_);
                column->addWidget(body);
                column->addSpacing(22);
            }
        }
        auto* flow = new TileFlow(page_);
        for (const OfficeCommand& command : page.commands) {
            auto* tile = new BackstageTile(command, flow);
            if (tile->isEnabled()) {
                // The command is copied into the closure, so it still exists if closing the
                // backstage replaces pages_. Disabled tiles get no connection.
                connect(tile, &QAbstractButton::clicked, this, [this, run = command.run] {
                    // The backstage goes first; the command runs over the window.
                    onClose_();
                    // A command without a function only closes the backstage.
                    if (run)
                        run();
                });
            }
            flow->tiles.push_back(tile);
        }
        column->addWidget(flow);
    }
    column->addStretch(1);
    // setWidget would delete the previous page at once, perhaps while one of its views is still
    // handling a click. Taking it out first allows it to be deleted later.
    QWidget* old = scroll->takeWidget();
    scroll->setWidget(page_);
    // Has to follow setWidget, which turns the background fill on; with it off, the surface
    // painted by the backstage shows through.
    page_->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
}

void OfficeBackstage::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier held goes on to the base class like other keys. Keys that a focused
    // child ignores arrive here as well.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        onClose_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OfficeBackstage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeSurface(this));
    // The rail paints no background itself; its geometry is in this widget's coordinates because
    // it is a direct child.
    painter.fillRect(rail_->geometry(), mixColour(themeAccent(this), Qt::black, 0.18));
}

} // namespace kit
