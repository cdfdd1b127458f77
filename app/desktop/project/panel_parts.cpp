/*
 * Builds the widgets that panels are put together from. The labels, rule and foot are created
 * without a parent, so the caller has to place them in a layout or under a widget that takes
 * ownership. A menu belongs to its owner from the start.
 */
#include "app/desktop/project/panel_parts.h"

#include "app/desktop/grid/elided_label.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

QLabel* panelTitle(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    return label;
}

ElidedLabel* panelNote(const QString& text)
{
    auto* note = new ElidedLabel(text);
    note->setObjectName(QStringLiteral("panelNote"));
    QFont font = note->font();
    font.setPixelSize(12);
    note->setFont(font);
    return note;
}

QFrame* panelRule()
{
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    return rule;
}

QMenu* themedMenu(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    // Colours are worked out at each opening, so a theme change in between is picked up. The
    // lambda keeps a plain pointer to owner, which holds because owner is the menu's parent and
    // deletes it.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, owner] {
        menu->setStyleSheet(
            QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0; }"
                           "QMenu::item { padding: 6px 20px; color: %3; }"
                           "QMenu::item:selected { background: %4; }"
                           "QMenu::separator { height: 1px; background: %2; margin: 4px 0; }")
                .arg(kit::cssColour(kit::themeSurface(owner)), kit::cssColour(kit::themeLine(owner)),
                    kit::cssColour(kit::themeInk(owner)), kit::cssColour(kit::officeHover(owner))));
    });
    return menu;
}

PanelFoot panelFoot(QVBoxLayout& column, const QString& statusName, const QString& saveText)
{
    auto* bottom = new QHBoxLayout;
    auto* status = new QLabel;
    status->setObjectName(statusName);
    status->setWordWrap(true);
    bottom->addWidget(status, 1);
    auto* save = new QPushButton(saveText);
    // In a dialog, Enter in a text field would otherwise press this button and start a save.
    save->setAutoDefault(false);
    bottom->addWidget(save);
    column.addLayout(bottom);
    return {status, save};
}

} // namespace drelk
