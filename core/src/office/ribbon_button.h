#pragma once
// The ribbon's buttons: a large button (icon over a label of up to two lines) or a small
// one (icon and, unless icon-only, the label), each running its command or opening its
// drop-down menu. The key tip of a button is kept in its "keyTip" property.

#include "core/src/office/office_command.h"

#include <QAbstractButton>
#include <functional>

namespace kit {

class RibbonMeasure;

class RibbonButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { large, small, iconOnly };
    RibbonButton(OfficeCommand command, Kind kind, const RibbonMeasure& measure, std::function<void()> beforeRun,
        QWidget* parent = nullptr);

    const OfficeCommand& command() const { return command_; }
    // Takes a command that looks the same (label, icon, size, menu): its run, enabled
    // test and tooltip, the enabled test asked again.
    void refresh(OfficeCommand command);
    Kind kind() const { return kind_; }
    bool commandEnabled() const { return enabled_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    OfficeCommand command_;
    Kind kind_;
    bool enabled_; // asked once per build or refresh
    bool hovered_ = false;
    int width_;
    int wrapWidth_;
};

// The ribbon tooltip: the command's tooltip, else its label, then "  ·  " and its keys.
QString ribbonTooltip(const OfficeCommand& command);

// Calls the before-run callback and runs the command, or, when it has a menu, opens
// the menu under the button; a picked item is run the same way.
void runOrMenu(QWidget* button, const OfficeCommand& command, const std::function<void()>& beforeRun);

// Paints a drop-down arrow (a small chevron) centred in the rectangle.
void paintDropArrow(QPainter& painter, const QRectF& rect, const QColor& colour);

} // namespace kit
