// Replicating holes: the suggested range, reading typed identifiers and ranges with their
// messages, and the header copied into each new hole.
#include "app/log/replication/replicate.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::IdentifierFormatError;
using drelk::Replicate;
using kit::Json;

TEST(Replicate, Suggestion)
{
    struct Case {
        QString identifier;
        QStringList existing;
        QString suggestion;
    };
    // The range starts after the highest number that shares the prefix, the hole's own included,
    // and covers four holes. Existing names are trimmed and compared without case: BH03 with "
    // bh07 " gives BH08 to BH11, while TP12 and BH3A do not count. Zero padding is kept. All four
    // numbers must fit in a signed 64-bit integer, so ...803 still works and ...804 gives no
    // suggestion. An existing number that is too long is passed over.
    const std::vector<Case> cases{
        {"BH03", {"BH01", " bh07 ", "TP12", "BH3A"}, "BH08-BH11"},
        {"BH99", {}, "BH100-BH103"},
        {"12", {"7", "x9"}, "13-16"},
        {"BH", {"BH1"}, ""},
        {"BH-1", {"bh-20", "BH-3"}, "BH-21-BH-24"},
        {"BH9223372036854775803", {}, "BH9223372036854775804-BH9223372036854775807"},
        {"BH9223372036854775804", {}, ""},
        {"BH99999999999999999999", {}, ""},
        {"BH01", {"BH99999999999999999999"}, "BH02-BH05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Replicate::suggestion(c.identifier, c.existing), c.suggestion) << c.identifier.toStdString();
}

TEST(Replicate, TypedIdentifiers)
{
    struct Case {
        QString text;
        QStringList identifiers;
    };
    // Builds BH001 to BH200, exactly the largest number of holes accepted at once.
    QStringList two00;
    for (int i = 1; i <= 200; ++i)
        two00 << QStringLiteral("BH%1").arg(i, 3, 10, QChar(u'0'));
    // The end of a range may leave out the prefix, and the number may outgrow its padding, as from
    // BH99 to BH100. BH-01 stays a single identifier despite its dash. Repeated names are kept,
    // and text made of separators alone gives an empty list.
    const std::vector<Case> cases{
        {"BH02-BH05, TP1", {"BH02", "BH03", "BH04", "BH05", "TP1"}},
        {"BH08 .. 10", {"BH08", "BH09", "BH10"}},
        {"BH8–BH12", {"BH8", "BH9", "BH10", "BH11", "BH12"}},
        {"BH-01", {"BH-01"}},
        {" BH1 ;\nBH1\n\n", {"BH1", "BH1"}},
        {",;\n ,\n;", {}},
        {"BH98-BH100", {"BH98", "BH99", "BH100"}},
        {"BH001-BH200", two00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Replicate::identifiers(c.text), c.identifiers) << c.text.toStdString();
}

TEST(Replicate, TextsThatCannotBeRead)
{
    // Prefixes are compared before numbers, so BH10-TP02 is reported for its prefix and not for
    // running backwards. Case matters here, unlike in the suggestion. The message quotes just the
    // failing part of the text. The limit holds for a single range and for the whole text: 150 and
    // 101 holes pass one by one but make 251 together.
    const std::vector<std::pair<QString, QString>> cases{
        {"BH02-TP05", "BH02-TP05: a range keeps one prefix, such as BH02-BH10."},
        {"BH10-TP02", "BH10-TP02: a range keeps one prefix, such as BH02-BH10."},
        {"BH1, BH02-bh05", "BH02-bh05: a range keeps one prefix, such as BH02-BH10."},
        {"BH10-BH02", "BH10-BH02: the range runs backwards."},
        {"BH001-BH201", "BH001-BH201: more than 200 holes."},
        {"BH001-BH150, BH151-BH251", "More than 200 holes at once."},
        {"BH1-BH99999999999999999999", "BH1-BH99999999999999999999: the numbers are too long."},
        {"BH9223372036854775807-9223372036854775808", "BH9223372036854775807-9223372036854775808: the numbers are too long."},
    };
    for (const auto& [text, message] : cases) {
        // A plain try block is used because the message has to be compared as well as the
        // exception type.
        try {
            Replicate::identifiers(text);
            ADD_FAILURE() << "no failure for " << text.toStdString();
        } catch (const IdentifierFormatError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    // The largest numbers still read, and do not wrap past the end.
    EXPECT_EQ(Replicate::identifiers("9223372036854775806-9223372036854775807"),
        (QStringList{"9223372036854775806", "9223372036854775807"}));
}

TEST(Replicate, CopyTakesTheHeaderOnly)
{
    // Mixes fields that are copied with ones that belong to the old hole, such as ids, dates,
    // people and survey. Nulls and a data section that is not a map are included to show that they
    // are left out.
    const Json source{
        {"uuid", "u-1"}, {"id", 4}, {"identifier", "BH01"}, {"location_type", "borehole"}, {"contractor", nullptr},
        {"drilling_method", "rotary"}, {"status", "completed"}, {"final_depth", 12.5}, {"started_at", "2024-03-01"},
        {"logged_by_user_id", 3}, {"easting", 334000}, {"northing", 6252000}, {"latitude", nullptr},
        {"ground_level", 101.2},
        {"borehole_data",
            {{"rig", "Comacchio"}, {"sheet_number", 1}, {"termination_reason", "target"}, {"logged_by", "AB"},
                {"logged_at", "2024-03-02"}, {"reviewed_by", "CD"}, {"reviewed_at", "2024-03-04"},
                {"survey", Json::array({1})}, {"hole_location", "North corner"}, {"site_location", "Pit 2"},
                {"rl_approximate", true}, {"core_size", nullptr}, {"barrel", "HQ"}}},
        {"test_pit_data", "not a map"},
    };
    // With both flags off the depth becomes 0 and the position fields go, including the location
    // texts inside borehole_data. The status is planned whatever the source says.
    const Json plain = Replicate::copy(source, "BH02", false, false);
    // Comparing dumped text also tells 0 from 0.0, which comparing the JSON values would treat as
    // equal.
    EXPECT_EQ(plain.dump(), Json({{"identifier", "BH02"}, {"location_type", "borehole"}, {"drilling_method", "rotary"},
                                     {"status", "planned"}, {"final_depth", 0},
                                     {"borehole_data", {{"rig", "Comacchio"}, {"barrel", "HQ"}}}})
                                .dump());
    const Json kept = Replicate::copy(source, "BH03", true, true);
    EXPECT_EQ(kept.dump(), Json({{"identifier", "BH03"}, {"location_type", "borehole"}, {"drilling_method", "rotary"},
                                    {"status", "planned"}, {"final_depth", 12.5}, {"easting", 334000},
                                    {"northing", 6252000}, {"ground_level", 101.2},
                                    {"borehole_data",
                                        {{"rig", "Comacchio"}, {"hole_location", "North corner"},
                                            {"site_location", "Pit 2"}, {"rl_approximate", true}, {"barrel", "HQ"}}}})
                               .dump());
    // No depth to keep gives 0; data maps left empty are still written.
    const Json bare = Replicate::copy(
        {{"final_depth", nullptr}, {"borehole_data", {{"sheet_number", 2}, {"termination_reason", "refusal"}}},
            {"test_pit_data", Json::object()}},
        "TP1", true, false);
    // Both borehole entries belong to the old hole and are dropped, which leaves that map empty.
    EXPECT_EQ(bare.dump(), Json({{"identifier", "TP1"}, {"status", "planned"}, {"final_depth", 0},
                                   {"borehole_data", Json::object()}, {"test_pit_data", Json::object()}})
                              .dump());
}
