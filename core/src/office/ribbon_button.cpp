/*
 * Draws the ribbon's buttons by hand and carries out what a click on one means. A button is
 * measured once, in its constructor, and keeps that fixed size; refresh() may later swap in a
 * command of the same look. A click passes through runOrMenu(), which either runs the command or
 * builds a menu whose picked item runs in the same way. The enabled state is a stored flag that
 * drives colour, cursor and clicks, while the widget itself stays enabled for Qt.
 */
#include "core/src/office/ribbon_button.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/office/ribbon_layout.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace kit {

namespace {

constexpr double labelSize = 11.5;
constexpr double lineHeight = 1.15;

QIcon menuIcon(const OfficeCommand& command, bool enabled, const QWidget* themed)
{
    // 32 device pixels at a ratio of 2 give a 16 by 16 picture that stays sharp on dense screens.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintOfficeIcon(painter, QRectF(0, 0, 16, 16), command.icon, command.colour, enabled, themed);
    painter.end();
    QIcon icon;
    // The same picture serves the disabled state: it is already faded.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

} // namespace

// Reads command_ in the initialisers after moving the parameter into it, which relies on command_
// being declared before enabled_ and wrapWidth_.
RibbonButton::RibbonButton(OfficeCommand command, Kind kind, const RibbonMeasure& measure,
    std::function<void()> beforeRun, QWidget* parent)
    : QAbstractButton(parent)
    , command_(std::move(command))
    , kind_(kind)
    , enabled_(command_.isEnabled())
    , wrapWidth_(measure.wrapWidth(command_.label))
{
    setObjectName(command_.id);
    setAccessibleName(command_.label);
    setToolTip(ribbonTooltip(command_));
    // A click must not take the keyboard focus from the view the command is to work on.
    setFocusPolicy(Qt::NoFocus);
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    width_ = kind_ == Kind::large ? int(std::ceil(measure.largeWidth(command_)))
                                  : int(std::ceil(measure.smallWidth(command_, kind_ == Kind::small)));
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this, beforeRun = std::move(beforeRun)] {
        // Qt still emits clicked for a command that is disabled, since setEnabled() is not used,
        // so the flag has to be tested here.
        if (enabled_)
            runOrMenu(this, command_, beforeRun);
    });
}

// Neither the width nor the wrap width is measured again, so the new command must have the same
// label, kind of size and menu presence. RibbonPanel::refresh() checks this before calling.
void RibbonButton::refresh(OfficeCommand command)
{
    command_ = std::move(command);
    setToolTip(ribbonTooltip(command_));
    const bool enabled = command_.isEnabled();
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize RibbonButton::sizeHint() const
{
    if (kind_ != Kind::large)
        return QSize(width_, 23);
    // Room for two lines is kept even for a one-line label, so large buttons line up: 2 * 11.5 *
    // 1.15 = 26.45 rounds up to 27, giving a height of 63, or 77 with a menu arrow.
    const int label = int(std::ceil(2 * labelSize * lineHeight));
    return QSize(width_, 4 + 28 + 3 + label + (command_.menu ? 14 : 0) + 1);
}

void RibbonButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RibbonButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RibbonButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (enabled_ && (hovered_ || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(officeHover(this));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    QColor text = themeInk(this);
    if (!enabled_) {
        text = themeMuted(this);
        text.setAlphaF(0.5f);
    }
    const QFont font = themeFont(this, labelSize);
    painter.setFont(font);
    painter.setPen(text);
    if (kind_ == Kind::large) {
        paintOfficeIcon(painter, QRectF((width() - 28) / 2.0, 4, 28, 28), command_.icon, command_.colour, enabled_, this);
        const auto [first, second] = twoLines(command_.label);
        const double line = labelSize * lineHeight;
        // The text box is as wide as the wrapped label was measured, centred in a button that may
        // be wider because of its minimum width.
        const double left = (width() - wrapWidth_) / 2.0;
        double top = 4 + 28 + 3;
        QStringList lines{first};
        if (second)
            lines << *second;
        for (const QString& l : lines) {
            painter.drawText(QRectF(left, top, wrapWidth_, line), Qt::AlignHCenter | Qt::AlignVCenter, l);
            top += line;
        }
        // The arrow sits below the second line's place, whether or not the label has a second
        // line.
        if (command_.menu)
            paintDropArrow(painter, QRectF((width() - 14) / 2.0, 4 + 28 + 3 + 2 * line, 14, 14), text);
        return;
    }
    paintOfficeIcon(painter, QRectF(6, (height() - 16) / 2.0, 16, 16), command_.icon, command_.colour, enabled_, this);
    if (kind_ == Kind::iconOnly)
        return;
    const double labelLeft = 6 + 16 + 6;
    // For a label with a menu, smallWidth() gives the text plus 48, and 28 + 6 + 14 are taken off
    // here, which leaves just the text's width. The 2 added when drawing keeps the last letter
    // from being cut.
    const double labelWidth = width() - labelLeft - 6 - (command_.menu ? 14 : 0);
    painter.drawText(QRectF(labelLeft, 0, labelWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, command_.label);
    if (command_.menu)
        paintDropArrow(painter, QRectF(width() - 6 - 14, (height() - 14) / 2.0, 14, 14), text);
}

QString ribbonTooltip(const OfficeCommand& command)
{
    QString text = command.tooltip.value_or(command.label);
    if (const auto keys = shortcutLabel(command))
        text += QStringLiteral("  ·  ") + *keys;
    return text;
}

void runOrMenu(QWidget* button, const OfficeCommand& command, const std::function<void()>& beforeRun)
{
    // With a menu, opening it calls neither beforeRun nor the command's own run; beforeRun waits
    // until an item is picked.
    if (!command.menu) {
        if (beforeRun)
            beforeRun();
        if (command.run)
            command.run();
        return;
    }
    if (!button->isVisible() || !button->window()->isVisible())
        return;
    auto* menu = new QMenu(button);
    // A new menu is built for each opening and deletes itself on closing, so items and their
    // enabled states are current each time.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("ribbonMenu"));
    menu->setFont(themeFont(button, 13));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0; border-radius: 6px; }"
                                       "QMenu::item { min-height: 32px; max-height: 32px; padding: 0 16px 0 36px; color: %3; }"
                                       "QMenu::item:selected { background: %4; }"
                                       "QMenu::item:disabled { color: %5; }"
                                       "QMenu::icon { left: 10px; }")
                            .arg(cssColour(themeSurface(button)), cssColour(themeLine(button)), cssColour(themeInk(button)),
                                cssColour(officeHover(button)), cssColour([&] {
                                    QColor c = themeMuted(button);
                                    c.setAlphaF(0.5f);
                                    return c;
                                }())));
    for (const OfficeCommand& item : command.menu()) {
        const bool enabled = item.isEnabled();
        QAction* action = menu->addAction(menuIcon(item, enabled, button), item.label);
        action->setObjectName(item.id);
        action->setEnabled(enabled);
        // Both functions are captured by value, because the pick comes after this loop and its
        // items are gone.
        QObject::connect(action, &QAction::triggered, menu, [beforeRun, run = item.run] {
            if (beforeRun)
                beforeRun();
            if (run)
                run();
        });
    }
    // bottomLeft() is the last pixel row inside the button, so for a height of 23 it is 22, and
    // one more puts the menu directly beneath. popup() returns at once, without waiting for a
    // choice.
    menu->popup(button->mapToGlobal(button->rect().bottomLeft() + QPoint(0, 1)));
}

void paintDropArrow(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    paintIcon(painter, rect, icons::chevronDown(), colour, colour, 2.0);
}

} // namespace kit
