/*
 * Asks for a day as text in an office dialog and completes with it once it reads and lies within
 * the bounds. One locale, taken from the region's settings, gives both the format shown and the
 * format read. A refused text leaves the dialog open, with the reason in the message line.
 */
#include "app/desktop/holes/day_picker.h"

#include "app/desktop/holes/dialog_parts.h"
#include "app/log/region_dates.h"
#include "core/src/office/office_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

QLocale localeNamed(const QString& name) { return QLocale(QString(name).replace(QLatin1Char('-'), QLatin1Char('_'))); }

// The locale's short day form with the year in four digits.
QString dayFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened, "d/M/yy" to "d/M/yyyy". A format that already has four digits
    // is left alone, as replacing both of its "yy" pairs would give eight.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString pickerLocale()
{
    const DateLocale& locale = RegionDates::locale();
    return locale.language + (locale.country ? QStringLiteral("-") + *locale.country : QString());
}

} // namespace

std::optional<QDate> readDay(const QString& text, const QString& locale)
{
    const QString typed = text.trimmed();
    // The ISO form is tried first, so 2024-03-05 reads the same whatever the locale; the locale's
    // own form is tried only when that fails.
    QDate day = QDate::fromString(typed, Qt::ISODate);
    if (!day.isValid()) {
        const QLocale reading = localeNamed(locale);
        day = reading.toDate(typed, dayFormat(reading));
    }
    return day.isValid() ? std::optional(day) : std::nullopt;
}

// The title and the days are taken by value, because the coroutine goes on after the caller's
// arguments may be gone.
QCoro::Task<std::optional<QDate>> showDayPicker(QWidget* context, QString title, QDate initial, QDate first, QDate last)
{
    const QString locale = pickerLocale();
    const QLocale shown = localeNamed(locale);
    const QString format = dayFormat(shown);
    auto builder = [=](kit::OfficeDialog& dialog) -> QWidget* {
        auto* content = new QWidget;
        content->setFixedWidth(300);
        auto* column = kit::column(content, 10);
        column->addWidget(dialogTitle(title));
        auto* input = new QLineEdit(shown.toString(initial, format));
        input->selectAll();
        // The day and the month differ and are both below 13, so the example shows which of them
        // the locale puts first.
        const QString example = shown.toString(QDate(2024, 3, 5), format);
        column->addWidget(labelled(QStringLiteral("Day"), input, example + QStringLiteral(" or 2024-03-05")));
        auto* message = new MessageLine;
        column->addWidget(message);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        auto* choose = new QPushButton(QStringLiteral("OK"));
        column->addLayout(dialogActions(cancel, choose));
        QObject::connect(cancel, &QPushButton::clicked, content, [&dialog] { dialog.dismiss(); });
        // The first and the last day are themselves accepted; only a day before or after them is
        // refused.
        auto pick = [&dialog, input, message, locale, shown, format, example, first, last] {
            const std::optional<QDate> day = readDay(input->text(), locale);
            if (!day)
                message->show(QStringLiteral("A day, such as ") + example + QStringLiteral("."), true);
            else if (*day < first || *day > last)
                message->show(QStringLiteral("A day from ") + shown.toString(first, format) + QStringLiteral(" to ")
                                  + shown.toString(last, format) + QStringLiteral("."),
                              true);
            else
                dialog.closeWith(*day);
        };
        QObject::connect(choose, &QPushButton::clicked, content, pick);
        QObject::connect(input, &QLineEdit::returnPressed, content, pick);
        return content;
    };
    auto picking = kit::showOfficeDialog<QDate>(context, builder);
    co_return co_await std::move(picking);
}

} // namespace drelk
