/*
 * Builds a scrolling column of title, optional pill and sections, with a bar floating above it
 * rather than taking room in the layout. Scrolling drives the bar: the scroll bar's value decides
 * whether it is filled, and each move gives it a new picture of what lies beneath. The bar has no
 * layout to size it, so a filter on the viewport keeps it as wide as the visible content. Colours
 * and fonts are set only in restyle, which the base class calls.
 */
#include "core/src/ui/large_title_page.h"

#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/frosted_bar.h"
#include "core/src/ui/pull_gesture.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace kit {

namespace {

constexpr int barHeight = 44;

} // namespace

// The order of the fields matters here: the bar needs the scroll area, and the back button and
// small title need the bar as their parent.
LargeTitlePage::LargeTitlePage(const QString& title, std::vector<QWidget*> slivers, Refresh onRefresh, QWidget* pill,
    QWidget* parent)
    : ThemedView(parent)
    , onRefresh_(std::move(onRefresh))
    , scroll_(new QScrollArea(this))
    , bar_(new FrostedBar(scroll_, this))
    , back_(new QToolButton(bar_))
    , barTitle_(new QLabel(title, bar_))
    , largeTitle_(new QLabel(title))
    , indicator_(new ActivitySpinner)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("large-title-page"));
    column(this, 0)->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("large-title-content"));
    auto* layout = column(content, 0);
    // Leaves room for the floating bar, so that at scroll value 0 it covers no content.
    layout->addSpacing(barHeight);
    // The refresh indicator sits in a band of the bar's height above the large title.
    auto* band = new QWidget(content);
    band->setFixedHeight(barHeight);
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(0, 0, 0, 0);
    bandRow->addWidget(indicator_, 0, Qt::AlignCenter);
    // A hidden widget takes no room in a layout, so the title moves down by 44 only while a
    // refresh runs.
    band->hide();
    layout->addWidget(band);
    largeTitle_->setContentsMargins(16, 4, 16, 8);
    largeTitle_->setWordWrap(true);
    layout->addWidget(largeTitle_);
    if (pill) {
        auto* pillRow = new QWidget(content);
        auto* row = new QHBoxLayout(pillRow);
        row->setContentsMargins(16, 0, 16, 12);
        row->addWidget(pill, 0, Qt::AlignLeft);
        row->addStretch();
        layout->addWidget(pillRow);
    }
    for (QWidget* sliver : slivers)
        layout->addWidget(sliver);
    layout->addSpacing(96);
    // Takes up the spare height when the content is shorter than the view, so the sections stay
    // together at the top.
    layout->addStretch();
    scroll_->setWidget(content);

    // The bar floats over the top of the content, which scrolls under it.
    auto* barLayout = new QGridLayout(bar_);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->addWidget(barTitle_, 0, 0, Qt::AlignCenter);
    barLayout->addWidget(back_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar_->setFixedHeight(barHeight);
    back_->setText(QStringLiteral("‹ Back"));
    back_->setAutoRaise(true);
    back_->hide();
    // The callback is looked up at each click, so setOnBack can replace it without connecting
    // again.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (onBack_)
            onBack_();
    });
    bar_->raise();

    // Bouncing at both ends, scrollable whatever the content's height.
    if (onRefresh_)
        pull_ = new PullGesture(*scroll_, onRefresh_, [band](bool running) { band->setVisible(running); });
    else
        PullGesture::bounce(*scroll_);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &LargeTitlePage::scrolled);
}

void LargeTitlePage::setOnBack(std::function<void()> onBack)
{
    onBack_ = std::move(onBack);
    back_->setVisible(bool(onBack_));
}

bool LargeTitlePage::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is watched rather than the page because its width is what remains beside a
    // vertical scroll bar.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        bar_->setGeometry(0, 0, scroll_->viewport()->width(), barHeight);
        bar_->refresh();
    }
    return ThemedView::eventFilter(watched, event);
}

bool LargeTitlePage::refreshing() const
{
    return pull_ && pull_->refreshing();
}

void LargeTitlePage::scrolled()
{
    const bool filled = scroll_->verticalScrollBar()->value() > 0;
    // Even when the fill stays the same, other content now lies under the bar, so its picture is
    // taken again. When the fill changes, setFilled does that itself.
    if (filled == barFilled_) {
        bar_->refresh();
        return;
    }
    barFilled_ = filled;
    bar_->setFilled(filled);
}

void LargeTitlePage::restyle()
{
    const QColor paper = themePaper(this);
    // The names in the selectors keep the background from spreading to the sections, which a bare
    // declaration would do.
    setStyleSheet(QStringLiteral("#large-title-page,#large-title-content{background:%1;}").arg(cssColour(paper)));
    scroll_->viewport()->setStyleSheet(QStringLiteral("background:%1;").arg(cssColour(paper)));
    barTitle_->setStyleSheet(textStyle(themeInk(this), 17, 600));
    largeTitle_->setStyleSheet(textStyleSheet(themeAt(this).text.headlineLarge));
    back_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;") + textStyle(themeAccent(this), 17)
        + QStringLiteral("}"));
}

} // namespace kit
