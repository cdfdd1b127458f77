// Dates on a sheet, in the template's date format or the region's.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/iso_time.h"
#include "app/log/value_text.h"

#include <QDate>

namespace drelk {

QString SheetPage::date(const Json& value) const
{
    const QString text = valueText(value).trimmed();
    if (text.isEmpty())
        return {};
    // A moment with a zone is shown in local time; one without is taken as written.
    const std::optional<QDateTime> moment = parseIsoMoment(text);
    if (!moment)
        return text;
    const QDate day = moment->date();
    auto two = [](int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); };
    const QString year = QString::number(day.year());
    const std::optional<QString>& format = geometry.logTemplate().formats.date;
    if (format == QStringLiteral("d/m/yy"))
        return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(two(day.year() % 100));
    if (format == QStringLiteral("yyyy-mm-dd"))
        return year + QLatin1Char('-') + two(day.month()) + QLatin1Char('-') + two(day.day());
    const bool monthFirst = format == QStringLiteral("mm/dd/yyyy")
                            || (format != QStringLiteral("dd/mm/yyyy") && snapshot.region() == QStringLiteral("US"));
    if (monthFirst)
        return two(day.month()) + QLatin1Char('/') + two(day.day()) + QLatin1Char('/') + year;
    return two(day.day()) + QLatin1Char('/') + two(day.month()) + QLatin1Char('/') + year;
}

} // namespace drelk
