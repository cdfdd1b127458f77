#pragma once
// A day typed as text: an office dialog with one input read in the date pickers' locale
// (its short day form, or year-month-day), between a first and a last day.

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

class QWidget;

namespace drelk {

// The day the text names in `locale` ("en-AU": 5/3/2024) or as 2024-03-05; none when
// it names no day.
std::optional<QDate> readDay(const QString& text, const QString& locale);

// Opens at `initial`; completes with the day chosen, none when dismissed. A day outside
// first … last, or a text that names none, is refused under the input.
QCoro::Task<std::optional<QDate>> showDayPicker(QWidget* context, QString title, QDate initial, QDate first, QDate last);

} // namespace drelk
