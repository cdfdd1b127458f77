/*
 * Asks the user a question in a desktop dialog and gives the answer to the waiting coroutine.
 * askChoice builds the dialog with a button for each answer and completes with the index pressed;
 * askQuestion is the case of two answers, read as a bool.
 */
#include "app/desktop/ask_question.h"

#include "app/desktop/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

QCoro::Task<bool> askQuestion(QWidget* context, QString title, QString text, QString decline, QString accept)
{
    // The order carries the meaning: decline is 0 and accept is 1, so a dismissal, which askChoice
    // reports as 0, counts as declining.
    auto asked = askChoice(context, std::move(title), std::move(text), {std::move(decline), std::move(accept)});
    co_return co_await std::move(asked) == 1;
}

QCoro::Task<int> askChoice(QWidget* context, QString title, QString text, QStringList answers)
{
    auto asked = showDesktopDialog<int>(context, [title, text, answers](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("desktop-question"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* heading = new QLabel(title);
        heading->setProperty("officeRole", "dialogTitle");
        auto* sentence = new QLabel(text);
        sentence->setWordWrap(true);
        sentence->setFixedWidth(400);
        column->addWidget(heading);
        column->addWidget(sentence);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        for (int i = 0; i < answers.size(); ++i) {
            auto* button = new QPushButton(answers[i]);
            const bool last = i == answers.size() - 1;
            button->setFlat(!last);
            button->setDefault(last);
            actions->addWidget(button);
            // The index is captured by value, so each button closes the dialog with its own
            // position.
            QObject::connect(button, &QPushButton::clicked, content, [&dialog, i] { dialog.closeWith(i); });
        }
        column->addLayout(actions);
        return content;
    });
    const std::optional<int> answer = co_await std::move(asked);
    // A dismissal cannot be told from the first answer, so that one should be the harmless choice.
    co_return answer.value_or(0);
}

} // namespace drelk
