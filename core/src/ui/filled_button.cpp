#include "core/src/ui/filled_button.h"

#include "core/src/ui/design_colours.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kit {

namespace {

// Room kept around the stadium for the shadow of the highest elevation: it falls below
// the button, spread over about as many pixels as the elevation; at the sides the button
// takes its full width, like the fields beside it, and its shadow fades at the edge.
constexpr int shadowSide = 0;
constexpr int shadowAbove = 2;
constexpr int shadowBelow = 9;

} // namespace

FilledButton::FilledButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QPushButton(label, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QPushButton::clicked, this, [this] {
        if (onPressed_)
            onPressed_();
    });
    setOnPressed(std::move(onPressed));
}

void FilledButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
    update();
}

const FilledButtonTheme& FilledButton::look() const
{
    return themeAt(this).filledButton;
}

double FilledButton::elevation() const
{
    const FilledButtonTheme& t = look();
    if (!isEnabled())
        return t.disabledElevation;
    if (isDown())
        return t.pressedElevation;
    if (underMouse())
        return t.hoveredElevation;
    return t.elevation;
}

QSize FilledButton::sizeHint() const
{
    const FilledButtonTheme& t = look();
    const QFontMetrics metrics(styledFont(themeAt(this), t.label));
    const int height = std::max(t.minimumHeight, metrics.height() + 2 * t.verticalPadding);
    return {metrics.horizontalAdvance(text()) + 2 * t.horizontalPadding + 2 * shadowSide,
        height + shadowAbove + shadowBelow};
}

QSize FilledButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF FilledButton::shape() const
{
    return QRectF(rect()).adjusted(shadowSide, shadowAbove, -shadowSide, -shadowBelow);
}

bool FilledButton::event(QEvent* event)
{
    // The elevation and overlay follow the pointer and the focus.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

void FilledButton::paintEvent(QPaintEvent*)
{
    const FilledButtonTheme& t = look();
    const QRectF body = shape();
    const double radius = body.height() / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The shadow: layers that spread further and fade, dropped by half the elevation.
    if (const double lift = elevation(); lift > 0) {
        const int layers = int(std::ceil(lift));
        QColor layer = t.shadow;
        layer.setAlphaF(t.shadow.alphaF() / layers);
        p.setBrush(layer);
        for (int i = 1; i <= layers; ++i) {
            const double spread = i * 0.8;
            const QRectF at = body.translated(0, lift / 2).adjusted(-spread, -spread / 2, spread, spread);
            p.drawRoundedRect(at, radius + spread, radius + spread);
        }
    }

    const bool enabled = isEnabled();
    p.setBrush(enabled ? t.background : t.disabledBackground);
    p.drawRoundedRect(body, radius, radius);
    if (enabled && (isDown() || underMouse() || hasFocus())) {
        p.setBrush(isDown() ? t.pressedOverlay : t.hoveredOverlay);
        p.drawRoundedRect(body, radius, radius);
    }

    p.setFont(styledFont(themeAt(this), t.label));
    p.setPen(enabled ? t.foreground : t.disabledForeground);
    const QRectF room = body.adjusted(t.horizontalPadding, 0, -t.horizontalPadding, 0);
    p.drawText(room, Qt::AlignCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, int(room.width())));
}

} // namespace kit
