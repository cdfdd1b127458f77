/*
 * Builds a message card with one button for each given action and turns the button used into a
 * number for the awaiting caller.
 */
#include "app/desktop/export/export_message.h"

#include "app/desktop/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

QCoro::Task<int> showExportMessage(QWidget* context, QString title, QString content, QStringList actions)
{
    auto asking = showDesktopDialog<int>(context, [title, content, actions](kit::OfficeDialog& dialog) {
        auto* card = new QWidget;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* heading = new QLabel(title);
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        auto* body = new QLabel(content);
        body->setWordWrap(true);
        body->setFixedWidth(420);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(body);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            auto* button = new QPushButton(actions[i]);
            const bool last = i == actions.size() - 1;
            button->setFlat(!last);
            button->setDefault(last);
            // The position in `actions` is the answer: with {"Cancel", "Save anyway"} the second
            // button closes the dialog with 1. `i` is captured by value, since the loop has moved
            // on by the time of a click.
            QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, i] { dialog.closeWith(int(i)); });
            buttons->addWidget(button);
        }
        column->addLayout(buttons);
        return card;
    });
    const std::optional<int> answer = co_await std::move(asking);
    // A dialog closed without a button leaves the answer empty, and -1 cannot be mistaken for a
    // button's index.
    co_return answer.value_or(-1);
}

} // namespace drelk
