#include "app/desktop/project/panel_parts.h"

#include "app/desktop/grid/elided_label.h"

#include <QFrame>
#include <QLabel>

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

} // namespace drelk
