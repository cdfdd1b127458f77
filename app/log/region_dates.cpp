/*
 * Converts between stored dates and the text people read and type. Writing goes from an ISO text
 * through a parsed local moment to a walk over the format letters; reading month names gives an
 * ISO day back. Both directions share one table of English month names. The format and locale live
 * in a single process-wide object, and the getters return references into it, so a reference kept
 * by a caller shows later changes.
 */
#include "app/log/region_dates.h"

#include "app/log/value_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <nlohmann/json.hpp>

namespace drelk {
namespace {

struct Settings {
    QString dateFormat = QStringLiteral("d M Y");
    DateLocale locale{QStringLiteral("en"), QStringLiteral("AU")};
};

Settings& settings()
{
    // Built on first use, so code that runs during static initialisation in other files already
    // finds the defaults.
    static Settings s;
    return s;
}

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// An ISO 8601 date, or date and time with optional seconds, fraction and zone, in the
// extended or the compact form.
std::optional<QDateTime> parseIso(const QString& text)
{
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. The zone sits
    // inside the optional time part, so "2024-03-12Z" does not match.
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})-?(\\d{2})-?(\\d{2})"
        "(?:[T ](\\d{2}):?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?"
        "(Z|[+-]\\d{2}:?\\d{2})?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msecs = 0;
    // The digits are read as a decimal fraction, so "5" gives 500 ms. "9996" rounds to 1000, which
    // QTime would refuse, hence the cap at 999 below.
    if (m.hasCaptured(7))
        msecs = qRound(QStringLiteral("0.%1").arg(m.captured(7)).toDouble() * 1000);
    // Seconds left out are an empty capture, which toInt turns into 0.
    const QTime time = m.hasCaptured(4)
        ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), qMin(msecs, 999))
        : QTime(0, 0);
    if (!time.isValid())
        return std::nullopt;
    // Without a zone the text is taken as local time already and its day cannot shift.
    if (!m.hasCaptured(8))
        return QDateTime(date, time);
    const QString zone = m.captured(8);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        // Seconds east of UTC: "+09:30" becomes "+0930", then (9 * 60 + 30) * 60 = 34200. The sign
        // is applied afterwards so that it covers the minutes too.
        offset = (digits.mid(1, 2).toInt() * 60 + digits.mid(3, 2).toInt()) * 60;
        if (digits.startsWith(QLatin1Char('-')))
            offset = -offset;
    }
    // The conversion can change the day: 20:00Z on 12 March is 13 March in a zone ten hours ahead.
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

} // namespace

const QString& RegionDates::dateFormat()
{
    return settings().dateFormat;
}

const DateLocale& RegionDates::locale()
{
    return settings().locale;
}

void RegionDates::setDateFormat(const QString& format)
{
    settings().dateFormat = format;
}

void RegionDates::setLocale(const DateLocale& locale)
{
    settings().locale = locale;
}

std::optional<QString> RegionDates::format(const kit::Json& value)
{
    if (value.is_null())
        return std::nullopt;
    const std::optional<QDateTime> moment = parseIso(valueText(value).trimmed());
    if (!moment)
        return std::nullopt;
    return formatDay(*moment);
}

// `moment` must hold a valid date, because the month is used as an index into the names. With "d M
// Y", 5 March 2024 becomes "05 Mar 2024".
QString RegionDates::formatDay(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QString& format = dateFormat();
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        switch (c.unicode()) {
        case 'd': out += twoDigits(date.day()); break;
        case 'j': out += QString::number(date.day()); break;
        case 'm': out += twoDigits(date.month()); break;
        case 'n': out += QString::number(date.month()); break;
        case 'M': out += QLatin1String(monthNames[date.month() - 1]).left(3); break;
        case 'F': out += QLatin1String(monthNames[date.month() - 1]); break;
        case 'Y': out += QString::number(date.year()); break;
        case 'y': out += twoDigits(date.year() % 100); break;
        case '\\':
            // Steps over the escaped character so the loop does not read it as a format letter;
            // "\\d" writes a plain d.
            if (++i < format.size())
                out += format.at(i);
            break;
        default: out += c;
        }
    }
    return out;
}

std::optional<QString> RegionDates::parseNamed(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2}) ([A-Za-z]+)\\.? (\\d{4})$"));
    static const QRegularExpression monthFirst(QStringLiteral("^([A-Za-z]+)\\.? (\\d{1,2}) (\\d{4})$"));

    // Commas become spaces before runs of blanks are collapsed, so "March 12, 2024" ends up with
    // the single spaces both patterns expect.
    const QString line = text.trimmed().replace(QLatin1Char(','), QLatin1Char(' ')).replace(blanks, QStringLiteral(" "));
    QString word, day;
    QRegularExpressionMatch m = dayFirst.match(line);
    if (m.hasMatch()) {
        day = m.captured(1);
        word = m.captured(2);
    } else {
        m = monthFirst.match(line);
        if (!m.hasMatch())
            return std::nullopt;
        word = m.captured(1);
        day = m.captured(2);
    }
    // Two letters could mean several months, such as "Ma" or "Ju"; three are enough to tell all
    // twelve apart.
    if (word.size() < 3)
        return std::nullopt;
    // Only these three letters are compared, so "Sept" is September and a misspelt ending is
    // accepted.
    const QString start = word.left(3).toLower();
    int month = 0;
    for (int i = 0; i < 12 && month == 0; ++i)
        if (QString::fromLatin1(monthNames[i]).toLower().startsWith(start))
            month = i + 1;
    // The year is group 3 in both patterns. An unknown month is replaced by 1 only to build the
    // date, and is rejected on the next line.
    const QDate date(m.captured(3).toInt(), month == 0 ? 1 : month, day.toInt());
    if (month == 0 || !date.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

DateLocale RegionDates::localeOf(const std::optional<QString>& text)
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    // Splitting an empty text still gives one empty piece, so first() has something to return.
    // Pieces after the second are ignored.
    const QStringList pieces = text.value_or(QStringLiteral("en-AU")).split(separators);
    DateLocale result{pieces.first(), std::nullopt};
    if (pieces.size() > 1)
        result.country = pieces.at(1);
    return result;
}

} // namespace drelk
