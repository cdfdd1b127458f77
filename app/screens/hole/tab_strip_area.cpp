/*
 * Keeps two edge fades in step with a horizontally scrolled row of tabs. The constructor sets up
 * drag scrolling on the viewport and listens to the horizontal scroll bar. Scrolling, a changed
 * range and a resize all end in placeFades(), which asks moreBefore() and moreAfter() which fade
 * to show. The scroll bar is the sole source of that state, so nothing needs resetting when tabs
 * change.
 */
#include "app/screens/hole/tab_strip_area.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>

namespace drelk {

namespace {

constexpr int fadeWidth = 28;

} // namespace

// A fade from the page's colour at the edge into the row, with a small chevron; it takes
// no presses, so a tab under it stays reachable.
class TabStripArea::EdgeFade : public QWidget {
public:
    // Starts hidden; placeFades() shows it once the scroll bar reports something beyond its edge.
    EdgeFade(bool leading, QWidget* parent) : QWidget(parent), leading_(leading)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(fadeWidth);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor paper = kit::themePaper(this);
        // Same colour at zero alpha, so the ramp changes opacity and not hue.
        QColor clear = paper;
        clear.setAlpha(0);
        // Runs from the inner side to the outer edge: of the 28 pixels, the first 16.8 fade in and
        // the rest are solid behind the chevron.
        QLinearGradient fade(leading_ ? QPointF(width(), 0) : QPointF(0, 0), leading_ ? QPointF(0, 0) : QPointF(width(), 0));
        fade.setColorAt(0, clear);
        fade.setColorAt(0.6, paper);
        fade.setColorAt(1, paper);
        painter.fillRect(rect(), fade);
        const QRectF mark(leading_ ? 2 : width() - 16, (height() - 14) / 2.0, 14, 14);
        const QColor muted = kit::themeMuted(this);
        kit::paintIcon(painter, mark, leading_ ? kit::icons::chevronLeft() : kit::icons::chevronRight(), muted, muted,
                       2);
    }

private:
    bool leading_;
};

TabStripArea::TabStripArea(QWidget* parent)
    : kit::SidewaysScrollArea(parent), before_(new EdgeFade(true, this)), after_(new EdgeFade(false, this))
{
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport());
    // This is a copy; the changes count once it is set back below.
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // A tap on a pill goes to the pill at once; only a drag scrolls.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(properties);
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { placeFades(); });
    // The range can change without any scrolling, for example when the row gets wider.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { placeFades(); });
}

// With a range of 0 to 200, value 0 gives false here and true in moreAfter(); if everything fits,
// minimum equals maximum and both are false.
bool TabStripArea::moreBefore() const
{
    return horizontalScrollBar()->value() > horizontalScrollBar()->minimum();
}

bool TabStripArea::moreAfter() const
{
    return horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
}

void TabStripArea::resizeEvent(QResizeEvent* event)
{
    kit::SidewaysScrollArea::resizeEvent(event);
    placeFades();
}

void TabStripArea::placeFades()
{
    before_->setGeometry(0, 0, fadeWidth, height());
    after_->setGeometry(width() - fadeWidth, 0, fadeWidth, height());
    before_->setVisible(moreBefore());
    after_->setVisible(moreAfter());
    // The fades are children of the area, not of the scrolled content, so they stay at the edges
    // but must be kept above the viewport.
    before_->raise();
    after_->raise();
}

} // namespace drelk
