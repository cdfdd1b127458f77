#include "app/desktop/ags_export/ags_report_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

QWidget* reportContent(kit::OfficeDialog& dialog, const AgsReport& report, const QString& title,
    const std::optional<QString>& proceed)
{
    auto* content = new QWidget;
    content->setFixedWidth(520);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);
    const long long count = report.count.value_or((long long)report.breaches.size());
    auto* summary = new QLabel(report.label + QStringLiteral(": ") + QString::number(count)
                               + (count == 1 ? QStringLiteral(" rule broken.") : QStringLiteral(" rules broken.")));
    summary->setProperty("officeRole", "helper");
    summary->setWordWrap(true);
    column->addWidget(summary);

    auto* list = new QWidget;
    auto* rules = new QVBoxLayout(list);
    rules->setContentsMargins(0, 0, 0, 0);
    rules->setSpacing(4);
    for (const auto& [rule, breaches] : report.byRule()) {
        auto* name = new QLabel(rule);
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        rules->addSpacing(4);
        rules->addWidget(name);
        for (const AgsBreach& breach : breaches) {
            const QString where = breach.line == QLatin1String("0") ? QStringLiteral("File")
                                                                    : QStringLiteral("Line ") + breach.line;
            auto* line = new QLabel(where + (breach.group.isEmpty() ? QString() : QStringLiteral(" · ") + breach.group)
                                    + QStringLiteral(": ") + breach.desc);
            line->setWordWrap(true);
            rules->addWidget(line);
        }
    }
    rules->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setFixedHeight(std::min(360, list->sizeHint().height() + 8));
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    buttons->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(false); });
    if (proceed) {
        ok->setFlat(true);
        auto* go = new QPushButton(*proceed);
        go->setDefault(true);
        buttons->addWidget(go);
        QObject::connect(go, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
    } else {
        ok->setDefault(true);
    }
    column->addLayout(buttons);
    return content;
}

} // namespace

QCoro::Task<bool> showAgsReport(QWidget* context, AgsReport report, QString title, std::optional<QString> proceed)
{
    auto showing = showDesktopDialog<bool>(context,
        [report, title, proceed](kit::OfficeDialog& dialog) { return reportContent(dialog, report, title, proceed); });
    const std::optional<bool> answer = co_await std::move(showing);
    co_return answer.value_or(false);
}

} // namespace drelk
