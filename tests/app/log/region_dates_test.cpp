/*
 * Checks how stored date values are shown in the regional format, how typed dates with month names
 * become year-month-day text, and how locale strings are split. Formatting reads a process-wide
 * format, so the tests set it through scoped setters that restore the old one. The first test
 * relies on that, as it expects the defaults to be in force.
 */
#include "app/log/region_dates.h"

#include "tests/app/log/regional_settings_for_tests.h"

#include <QDateTime>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include "tests/support/local_zone.h"

using drelk::DateLocale;
using drelk::RegionDates;
using Settings = drelk::RegionalSettingsForTests;

TEST(RegionDates, DefaultsBeforeAnyReplacement)
{
    EXPECT_EQ(RegionDates::dateFormat(), "d M Y");
    EXPECT_EQ(RegionDates::locale(), (DateLocale{"en", QString("AU")}));
    EXPECT_EQ(RegionDates::format("2024-03-05"), "05 Mar 2024");
}

TEST(RegionDates, FormatsStoredValues)
{
    struct Case {
        kit::Json value;
        const char* format;
        std::optional<QString> result;
    };
    // Surrounding spaces are dropped and a number is read by its digits. A backslash makes the
    // next letter literal, so \d\a\y gives "day", and a lone one at the end vanishes. An
    // impossible day or hour gives no result; 30 February does not roll over into March.
    const Case cases[] = {
        {"2024-03-05", "d/m/Y", "05/03/2024"},
        {"2024-03-05", "j F Y", "5 March 2024"},
        {"2024-03-05", "Y-m-d", "2024-03-05"},
        {"2024-03-04T23:30:00", "j F Y", "4 March 2024"},
        {" 2024-03-12 10:30 ", "n/j/y", "3/12/24"},
        {"20240312", "d.m.Y", "12.03.2024"},
        {"2007-11-09T08:05:06.125", "\\d\\a\\y d", "day 09"},
        {"2024-03-05", "j M y\\", "5 Mar 24"},
        {"not a date", "d M Y", std::nullopt},
        {"2024-02-30", "d M Y", std::nullopt},
        {"2024-03-12T25:00", "d M Y", std::nullopt},
        {nullptr, "d M Y", std::nullopt},
        {20240312, "d M Y", "12 Mar 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump() + " " + c.format);
        // The setter needs a name: a temporary would restore the old format before the next line
        // ran.
        Settings::DateFormat format(QString::fromLatin1(c.format));
        EXPECT_EQ(RegionDates::format(c.value), c.result);
    }
}

TEST(RegionDates, MomentsWithAZoneShowTheLocalDay)
{
    // In a POSIX zone string the sign is reversed, so -12 means twelve hours ahead of UTC. 23:30Z
    // on the 4th is then 11:30 on the 5th, and 01:30+1400 on the 5th is 23:30 on the 4th. Values
    // without a zone keep their written day.
    const drelk::test::LocalZone twelveAhead("<+12>-12");
    Settings::DateFormat format("j F Y");
    EXPECT_EQ(RegionDates::format("2024-03-04T23:30:00Z"), "5 March 2024");
    EXPECT_EQ(RegionDates::format("20240304T2330Z"), "5 March 2024");
    EXPECT_EQ(RegionDates::format("2024-03-05T10:30:00+12:00"), "5 March 2024");
    EXPECT_EQ(RegionDates::format("2024-03-05T01:30:00+1400"), "4 March 2024");
    EXPECT_EQ(RegionDates::format("2024-03-04T23:30:00"), "4 March 2024");
    EXPECT_EQ(RegionDates::format("2024-03-04"), "4 March 2024");
}

TEST(RegionDates, ParsesDatesWithMonthNames)
{
    struct Case {
        const char* text;
        std::optional<QString> result;
    };
    // Three letters are enough to settle the month and the rest of the word is not checked, so
    // "marzipan" reads as March while "Ma" is too short. The year needs four digits, and nothing
    // may follow the date.
    const Case cases[] = {
        {"12 March 2024", "2024-03-12"},
        {"March 12, 2024", "2024-03-12"},
        {"12 Mar. 2024", "2024-03-12"},
        {"  3   Sept  2023 ", "2023-09-03"},
        {"sep. 3 2023", "2023-09-03"},
        {"1 marzipan 2024", "2024-03-01"},
        {"29 Feb 2024", "2024-02-29"},
        {"29 Feb 2023", std::nullopt},
        {"31 February 2024", std::nullopt},
        {"0 May 2024", std::nullopt},
        {"Ma 3 2024", std::nullopt},
        {"3 March 24", std::nullopt},
        {"3 Foo 2024", std::nullopt},
        {"3 March 2024 extra", std::nullopt},
        {"2024-03-12", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RegionDates::parseNamed(QString::fromLatin1(c.text)), c.result);
    }
}

TEST(RegionDates, ReadsLocales)
{
    EXPECT_EQ(RegionDates::localeOf(QString("en_NZ")), (DateLocale{"en", QString("NZ")}));
    EXPECT_EQ(RegionDates::localeOf(QString("fr")), (DateLocale{"fr", std::nullopt}));
    // Parts after the country are ignored, and a language alone leaves the country empty.
    EXPECT_EQ(RegionDates::localeOf(QString("de-CH-x")), (DateLocale{"de", QString("CH")}));
    EXPECT_EQ(RegionDates::localeOf(std::nullopt), (DateLocale{"en", QString("AU")}));
}
