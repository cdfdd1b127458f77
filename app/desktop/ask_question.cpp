#include "app/desktop/ask_question.h"

#include "app/desktop/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

QCoro::Task<bool> askQuestion(QWidget* context, QString title, QString text, QString decline, QString accept)
{
    auto asked = showDesktopDialog<bool>(context, [title, text, decline, accept](kit::OfficeDialog& dialog) {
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
        auto* no = new QPushButton(decline);
        no->setFlat(true);
        auto* yes = new QPushButton(accept);
        yes->setDefault(true);
        actions->addWidget(no);
        actions->addWidget(yes);
        column->addLayout(actions);
        QObject::connect(no, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(false); });
        QObject::connect(yes, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(true); });
        return content;
    });
    const std::optional<bool> answer = co_await std::move(asked);
    co_return answer.value_or(false);
}

} // namespace drelk
