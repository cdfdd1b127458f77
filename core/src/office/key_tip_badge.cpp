/*
 * Draws small key labels over the controls of a window. placeKeyTipBadges clears the host's old
 * badges, then makes, places and raises one for each control that has a tip and can be seen.
 */
#include "core/src/office/key_tip_badge.h"

#include "core/src/office/office_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kit {

namespace {

QFont badgeFont(const QWidget* context)
{
    return themeFont(context, 10, 700);
}

} // namespace

KeyTipBadge::KeyTipBadge(QString tip, QWidget* host)
    : QWidget(host)
    , tip_(std::move(tip))
{
    setObjectName(QStringLiteral("keyTipBadge"));
    // Mouse events go through to the control beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QSize KeyTipBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont(this));
    // An advance of 6.3 rounds up to 7 and gives a badge of 15 by 14: 4 of padding on either side,
    // and a line of 12 plus 2.
    return QSize(int(std::ceil(metrics.horizontalAdvance(tip_))) + 8, int(std::ceil(10 * 1.2)) + 2);
}

void KeyTipBadge::placeOver(const QWidget* control)
{
    // mapTo needs the badge's parent to be an ancestor of the control.
    const QPoint topLeft = control->mapTo(parentWidget(), QPoint(0, 0));
    const QSize size = sizeHint();
    setGeometry(topLeft.x() + (control->width() - size.width()) / 2, topLeft.y() + control->height() + 4 - size.height(),
        size.width(), size.height());
}

void KeyTipBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 61), 1));
    painter.setBrush(QColor::fromRgba(0xEE1F2024));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont(this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, tip_);
}

void placeKeyTipBadges(QWidget* host, const QWidget* root)
{
    // Deleted at once rather than later, so old and new badges never show together.
    for (KeyTipBadge* old : host->findChildren<KeyTipBadge*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    for (QWidget* control : root->findChildren<QWidget*>()) {
        const QVariant tip = control->property("keyTip");
        // The visible region is also empty for a control scrolled out of view or fully clipped,
        // which isVisibleTo does not tell.
        if (!tip.isValid() || tip.toString().isEmpty() || !control->isVisibleTo(host) || control->visibleRegion().isEmpty())
            continue;
        auto* badge = new KeyTipBadge(tip.toString(), host);
        badge->placeOver(control);
        badge->show();
        badge->raise();
    }
}

} // namespace kit
