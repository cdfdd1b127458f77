/*
 * Shows a title and a message in an office dialog and finishes only once that dialog has closed,
 * so a caller that awaits it goes on after the notice is gone.
 */
#include "app/desktop/import/notice_dialog.h"

#include "app/desktop/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

QCoro::Task<> showNotice(QWidget* context, QString title, QString text)
{
    auto showing = showDesktopDialog<bool>(context, [title, text](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("notice"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* heading = new QLabel(title);
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        auto* body = new QLabel(text);
        body->setWordWrap(true);
        // Messages can hold file names or server text, so a "<" in them must show as typed and not
        // start markup.
        body->setTextFormat(Qt::PlainText);
        body->setFixedWidth(420);
        column->addWidget(body);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        // Closes without a value: the dialog's bool result is not read here.
        QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
        buttons->addWidget(ok);
        column->addLayout(buttons);
        return content;
    });
    co_await std::move(showing);
}

} // namespace drelk
