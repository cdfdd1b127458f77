/*
 * Lays out its items in one row by hand, without a QLayout, and moves those that do not fit into a
 * popup panel. Adding an item, changing the margins, a resize and a layout request all lead to
 * refold, which measures the items, picks the ones to fold, moves them through place and sets the
 * geometry of the rest. An event filter on each item tells the owner's hiding and showing from the
 * bar's own moves by means of the moving_ flag.
 */
#include "core/src/office/folding_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace kit {

namespace {

// The size an item takes: its hint, held within its fixed or minimum size.
QSize hintSize(const QWidget* widget)
{
    return widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

int hintWidth(const QWidget* widget) { return hintSize(widget).width(); }

} // namespace

FoldingBar::FoldingBar(QWidget* parent, int gap) : QWidget(parent), gap_(gap)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("moreMenu"));
    more_->setText(QStringLiteral("More  ▾"));
    more_->setToolTip(QStringLiteral("More"));
    more_->setAutoRaise(true);
    more_->hide();
    panel_ = new QFrame(this, Qt::Popup);
    panel_->setObjectName(QStringLiteral("morePanel"));
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    panelColumn_ = new QVBoxLayout(panel_);
    panelColumn_->setContentsMargins(8, 8, 8, 8);
    panelColumn_->setSpacing(6);
    panelColumn_->setSizeConstraint(QLayout::SetFixedSize);
    connect(more_, &QToolButton::clicked, this, [this] {
        // The panel takes its size first, because its width sets its position: the right edges
        // line up, so a panel 200 wide under a button 60 wide starts 140 left of the button.
        panel_->adjustSize();
        panel_->move(more_->mapToGlobal(QPoint(more_->width() - panel_->width(), more_->height())));
        panel_->show();
    });
}

// The items are children of the bar or its panel and are destroyed after this body, so the filter
// comes off while the bar is still whole. An added widget must live as long as the bar, since
// items_ keeps its plain pointer.
FoldingBar::~FoldingBar()
{
    for (const Item& item : items_)
        item.widget->removeEventFilter(this);
}

void FoldingBar::addItem(QWidget* widget, int foldRank)
{
    // Reparenting and showing send the same events as the owner's own hiding, so moving_ is set
    // around them. The filter goes on only afterwards.
    moving_ = true;
    // A widget not yet shown counts as hidden only when its owner hid it.
    const bool wanted = !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
    widget->setParent(this);
    widget->setVisible(wanted);
    moving_ = false;
    widget->installEventFilter(this);
    items_.push_back({.widget = widget, .rank = foldRank, .wanted = wanted, .folded = false});
    refold();
}

void FoldingBar::setMargins(int left, int top, int right, int bottom)
{
    margins_ = QMargins(left, top, right, bottom);
    updateGeometry();
    refold();
}

std::vector<QWidget*> FoldingBar::foldedItems() const
{
    std::vector<QWidget*> folded;
    for (const Item& item : items_)
        if (item.folded && item.wanted)
            folded.push_back(item.widget);
    return folded;
}

int FoldingBar::rowHeight() const
{
    int height = hintSize(more_).height();
    for (const Item& item : items_)
        if (item.wanted)
            height = std::max(height, hintSize(item.widget).height());
    return height;
}

// The width at which nothing needs to fold: items of 100, 80 and 60 with gaps of 8 and side
// margins of 10 give 10 + 240 + 16 + 10 = 276. The "More" button adds no width here, though its
// height counts in the row.
QSize FoldingBar::sizeHint() const
{
    int width = 0;
    int count = 0;
    for (const Item& item : items_)
        if (item.wanted) {
            width += hintWidth(item.widget);
            ++count;
        }
    return {margins_.left() + width + std::max(0, count - 1) * gap_ + margins_.right(),
            margins_.top() + rowHeight() + margins_.bottom()};
}

// The narrowest row holds the items that never fold and the "More" button, with a gap after each
// item: one such item of 100 and a button of 50 give 10 + 100 + 8 + 50 + 10 = 178 with the default
// margins and gap.
QSize FoldingBar::minimumSizeHint() const
{
    int kept = 0;
    for (const Item& item : items_)
        if (item.wanted && item.rank == neverFolds)
            kept += hintWidth(item.widget) + gap_;
    return {margins_.left() + kept + hintWidth(more_) + margins_.right(), sizeHint().height()};
}

void FoldingBar::place(Item& item, bool folded)
{
    if (item.folded == folded)
        return;
    moving_ = true;
    if (folded)
        panelColumn_->addWidget(item.widget, 0, Qt::AlignLeft);
    else {
        panelColumn_->removeWidget(item.widget);
        item.widget->setParent(this);
    }
    // Changing the parent hides a widget, so it is shown again here unless the owner has hidden
    // it.
    item.widget->setVisible(item.wanted);
    moving_ = false;
    item.folded = folded;
}

// Decides from the current width which items fold, then places everything. The choice starts from
// nothing folded each time, so widening the bar brings items back by the same path.
void FoldingBar::refold()
{
    // Moving and showing children can lead back here; the nested call returns and leaves the
    // running one to finish.
    if (refolding_)
        return;
    refolding_ = true;
    const int available = width() - margins_.left() - margins_.right();
    std::vector<int> widths(items_.size(), 0);
    int total = 0;
    int shown = 0;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].wanted) {
            widths[i] = hintWidth(items_[i].widget);
            // The gap is added before each wanted item but the first, so hidden items leave no
            // double gap.
            total += widths[i] + (shown++ > 0 ? gap_ : 0);
        }
    std::vector<bool> fold(items_.size(), false);
    if (total > available) {
        // Fold by rank, the later item first among equals, until the rest and "More" fit.
        std::vector<size_t> order(items_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
            return items_[a].rank != items_[b].rank ? items_[a].rank > items_[b].rank : a > b;
        });
        // Once anything folds, the button needs room too. With items of 100, 80 and 60, gaps of 8,
        // a button of 50 and 200 available, this starts at 256 + 8 + 50 = 314. Folding the 60
        // leaves 246 and folding the 80 leaves 158, which fits.
        int needed = total + gap_ + hintWidth(more_);
        for (const size_t i : order) {
            if (needed <= available)
                break;
            if (items_[i].rank == neverFolds || !items_[i].wanted)
                continue;
            fold[i] = true;
            needed -= widths[i] + gap_;
        }
    }
    // When the folded set changes: all back onto the row, then into the panel in row order.
    bool changed = false;
    for (size_t i = 0; i < items_.size(); ++i)
        changed = changed || items_[i].folded != fold[i];
    // The panel's layout appends, so folding one more item in place could put it after items that
    // follow it on the row.
    if (changed) {
        for (Item& item : items_)
            place(item, false);
        for (size_t i = 0; i < items_.size(); ++i)
            if (fold[i])
                place(items_[i], true);
    }
    const int height = rowHeight();
    int x = margins_.left();
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (!item.wanted || item.folded)
            continue;
        const int h = std::min(height, hintSize(item.widget).height());
        item.widget->setGeometry(x, margins_.top() + (height - h) / 2, widths[i], h);
        x += widths[i] + gap_;
    }
    const bool anyFolded = !foldedItems().empty();
    more_->setVisible(anyFolded);
    // x already lies one gap past the last item on the row. With nothing folded the panel is
    // closed, as it has nothing left to show.
    if (anyFolded) {
        const QSize hint = hintSize(more_);
        more_->setGeometry(x, margins_.top() + (height - std::min(height, hint.height())) / 2, hint.width(),
                           std::min(height, hint.height()));
    } else
        panel_->hide();
    refolding_ = false;
}

void FoldingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refold();
}

bool FoldingBar::event(QEvent* event)
{
    // Qt posts this request to a parent without a layout when a child's size hint changes; the
    // event filter posts it too.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        refold();
        return true;
    }
    return QWidget::event(event);
}

bool FoldingBar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!moving_ && (type == QEvent::ShowToParent || type == QEvent::HideToParent))
        for (Item& item : items_)
            if (item.widget == watched && item.wanted != (type == QEvent::ShowToParent)) {
                item.wanted = type == QEvent::ShowToParent;
                // Posted rather than handled at once, because the item is still in the middle of
                // its own show or hide.
                QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
            }
    return QWidget::eventFilter(watched, event);
}

} // namespace kit
