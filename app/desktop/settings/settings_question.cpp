/*
 * Asks a yes or no question in an office dialog and waits for the answer as a coroutine. The
 * builder lambda lays out the title, the sentence and two buttons, whose clicks close the dialog
 * with false or true; the awaited result becomes the return value.
 */
#include "app/desktop/settings/settings_question.h"

#include "core/src/office/office_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

QCoro::Task<bool> askSettingsQuestion(QWidget* context, QString title, QString text, QString confirm)
{
    auto asked = kit::showOfficeDialog<bool>(context, [title, text, confirm](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* heading = new QLabel(title);
        heading->setProperty("officeRole", "dialogTitle");
        auto* sentence = new QLabel(text);
        sentence->setWordWrap(true);
        sentence->setFixedWidth(380);
        column->addWidget(heading);
        column->addWidget(sentence);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        auto* keep = new QPushButton(QStringLiteral("Cancel"));
        keep->setFlat(true);
        auto* yes = new QPushButton(confirm);
        yes->setDefault(true);
        actions->addWidget(keep);
        actions->addWidget(yes);
        column->addLayout(actions);
        // content is the context of both connections, so they end, with the dialog reference they
        // hold, when it is deleted.
        QObject::connect(keep, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(false); });
        QObject::connect(yes, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(true); });
        return content;
    });
    const std::optional<bool> answer = co_await std::move(asked);
    // An empty result, with neither true nor false given, counts as not confirmed.
    co_return answer.value_or(false);
}

} // namespace drelk
