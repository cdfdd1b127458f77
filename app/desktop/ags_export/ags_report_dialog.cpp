/*
 * Shows the result of an AGS check and turns the user's reaction into a yes or no. showAgsReport
 * opens a desktop dialog whose body reportContent stacks up: the title, the AgsReportSummary line,
 * a note when the server took no part, the breaches by rule, and the buttons. The buttons close
 * the dialog with a bool or dismiss it, and the waiting coroutine reads a missing answer as false.
 * The summary is a widget of its own, with its sentence in a static function and a callback for
 * clicks.
 */
#include "app/desktop/ags_export/ags_report_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

// The values are 0xAARRGGBB, so the leading FF makes both colours opaque. They are constants and
// do not follow the theme.
const QColor cleanGreen = QColor::fromRgba(0xFF388E3C);
const QColor breachAmber = QColor::fromRgba(0xFFFF8F00);

// The new label has no parent yet, so the colour is read from `themed` and fixed in the style
// sheet at that moment.
QLabel* mutedLine(const QString& text, QWidget* themed)
{
    auto* line = new QLabel(text);
    line->setWordWrap(true);
    // A breach message may hold "<" or "&"; left to guess, QLabel could take such a text for rich
    // text and swallow part of it.
    line->setTextFormat(Qt::PlainText);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(themed))));
    return line;
}

// The returned widget has no parent. Its button handlers hold `dialog` by reference and are
// connected with the dialog as context, so they end with it.
QWidget* reportContent(kit::OfficeDialog& dialog, const AgsReport& report, const QString& title,
    const std::optional<QString>& proceed)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ags-report"));
    content->setFixedWidth(560);
    // The fixed height goes with the scrolling list below; a clean report has no list and takes
    // the height of its few lines.
    if (!report.clean())
        content->setFixedHeight(420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);
    column->addWidget(new AgsReportSummary(report));
    if (!report.server) {
        auto* offline = new QLabel(QStringLiteral("The dictionary check (headings, units, codes) needs a connection."));
        offline->setProperty("officeRole", "helper");
        offline->setWordWrap(true);
        column->addWidget(offline);
    }
    if (!report.clean()) {
        auto* list = new QWidget;
        auto* rules = new QVBoxLayout(list);
        rules->setContentsMargins(0, 0, 8, 0);
        rules->setSpacing(3);
        for (const auto& [rule, breaches] : report.byRule()) {
            auto* name = new QLabel(rule + QStringLiteral(" · ") + QString::number(breaches.size()));
            name->setFont(kit::themeFont(&dialog, 13, 600));
            rules->addSpacing(6);
            rules->addWidget(name);
            for (const AgsBreach& breach : breaches)
                rules->addWidget(mutedLine(agsBreachLine(breach), &dialog));
        }
        // The report may hold fewer breaches than were counted: a count of 250 with 100 listed
        // gives "…and 150 more."
        if (report.count && *report.count > (long long)report.breaches.size()) {
            rules->addSpacing(6);
            rules->addWidget(mutedLine(
                QStringLiteral("…and %1 more.").arg(*report.count - (long long)report.breaches.size()), &dialog));
        }
        // The scroll area stretches the list to its own height, so without this a short list would
        // spread its lines apart.
        rules->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        // This has to follow setWidget, which turns the background fill of its widget on.
        list->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    // With `proceed` the answer is a bool from either button; without it "OK" dismisses with no
    // value, which showAgsReport reads as false.
    if (proceed) {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setFlat(true);
        auto* go = new QPushButton(*proceed);
        go->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(go);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(false); });
        QObject::connect(go, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
    } else {
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        buttons->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    }
    column->addLayout(buttons);
    return content;
}

} // namespace

// Icon, colour and text are settled here from the report as it is now; a later result needs a new
// summary.
AgsReportSummary::AgsReportSummary(const AgsReport& report, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ags-report-summary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const bool clean = report.clean();
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    row->addWidget(new kit::OfficeIcon(clean ? kit::icons::fileCheck() : kit::icons::alertTriangle(),
                       clean ? cleanGreen : breachAmber, 18, true),
        0, Qt::AlignTop);
    auto* label = new QLabel(text(report));
    label->setObjectName(QStringLiteral("ags-report-summary-text"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
}

QString AgsReportSummary::text(const AgsReport& report)
{
    const QString start = QStringLiteral("Checked against ") + report.label + QStringLiteral(": ");
    if (report.clean())
        return start + QStringLiteral("no rule broken.");
    // The counted total wins over the number of breaches held. Each noun has its own singular, so
    // one breach gives "1 breach of 1 rule."
    const long long breaches = report.count.value_or((long long)report.breaches.size());
    const auto rules = (long long)report.byRule().size();
    return start + QString::number(breaches) + (breaches == 1 ? QStringLiteral(" breach") : QStringLiteral(" breaches"))
        + QStringLiteral(" of ") + QString::number(rules) + (rules == 1 ? QStringLiteral(" rule.") : QStringLiteral(" rules."));
}

void AgsReportSummary::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the widget before the release does not count as a click.
    if (event->button() == Qt::LeftButton && onClick && rect().contains(event->position().toPoint()))
        onClick();
    QWidget::mouseReleaseEvent(event);
}

QString agsBreachLine(const AgsBreach& breach)
{
    QString text;
    if (!breach.line.isEmpty() && breach.line != QLatin1String("0") && breach.line != QLatin1String("-"))
        text += QStringLiteral("Line ") + breach.line + QLatin1Char(' ');
    if (!breach.group.isEmpty())
        text += QLatin1Char('(') + breach.group + QStringLiteral(") ");
    return text + breach.desc;
}

// The report and texts are taken by value, since the coroutine goes on after the call that started
// it has returned.
QCoro::Task<bool> showAgsReport(QWidget* context, AgsReport report, QString title, std::optional<QString> proceed)
{
    auto showing = showDesktopDialog<bool>(context,
        [report, title, proceed](kit::OfficeDialog& dialog) { return reportContent(dialog, report, title, proceed); });
    const std::optional<bool> answer = co_await std::move(showing);
    co_return answer.value_or(false);
}

} // namespace drelk
