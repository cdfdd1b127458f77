#include "app/desktop/project/panel_parts.h"

#include "app/desktop/grid/elided_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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

PanelFoot panelFoot(QVBoxLayout& column, const QString& statusName, const QString& saveText)
{
    auto* bottom = new QHBoxLayout;
    auto* status = new QLabel;
    status->setObjectName(statusName);
    status->setWordWrap(true);
    bottom->addWidget(status, 1);
    auto* save = new QPushButton(saveText);
    save->setAutoDefault(false);
    bottom->addWidget(save);
    column.addLayout(bottom);
    return {status, save};
}

} // namespace drelk
