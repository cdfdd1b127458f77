#pragma once
// Stored dates in the workspace's regional form, dates written with month names, and
// the process-wide date format and date-picker locale. Only the reference store writes
// the two settings (on every replacement of the reference data); everything else reads.
//
// Format letters: d day (2 digits), j day, m month (2 digits), n month, M "Jan".."Dec",
// F "January".."December", Y year, y year modulo 100 (2 digits); a backslash writes the
// next character unchanged (nothing at the very end); other characters are copied.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

class QDateTime;

namespace drelk {

// A language code and an optional country code ("en-AU", "fr").
struct DateLocale {
    QString language;
    std::optional<QString> country;

    bool operator==(const DateLocale&) const = default;
};

class RegionDates {
public:
    RegionDates() = delete;

    // The workspace's date format, "d M Y" until the reference data says otherwise.
    static const QString& dateFormat();
    // The locale of the date pickers, en-AU until the reference data says otherwise.
    static const DateLocale& locale();

    // A stored ISO 8601 date or date-time (any value; null is absent) written with
    // `dateFormat`; a moment with "Z" or an offset is first converted to local time.
    // Nothing when the value is absent or not such a date.
    static std::optional<QString> format(const kit::Json& value);
    // The date of `moment` written with `dateFormat`; the time of day is never shown.
    static QString formatDay(const QDateTime& moment);
    // "12 March 2024", "March 12, 2024", "12 Mar. 2024" → "2024-03-12"; nothing for
    // other texts and for days that do not exist.
    static std::optional<QString> parseNamed(const QString& text);
    // "en_NZ" → en, NZ; "fr" → fr without country; absent → en-AU.
    static DateLocale localeOf(const std::optional<QString>& text);

private:
    friend class ReferenceStore;
    friend struct RegionalSettingsForTests;

    static void setDateFormat(const QString& format);
    static void setLocale(const DateLocale& locale);
};

} // namespace drelk
