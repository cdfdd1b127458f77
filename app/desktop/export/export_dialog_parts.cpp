/*
 * Builds small widgets and a button row without a parent, which the calling dialog places in its
 * own layout and so takes over.
 */
#include "app/desktop/export/export_dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace drelk {

QLabel* exportHelper(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "helper");
    return label;
}

QScrollArea* exportScroll(QWidget* rows)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the widget's background filling on; set earlier,
    // it would be undone and the rows would cover the dialog's colour.
    rows->setAutoFillBackground(false);
    return scroll;
}

ExportActions exportActions()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    auto* save = new QPushButton;
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    return {row, cancel, save};
}

} // namespace drelk
