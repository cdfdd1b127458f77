/*
 * Runs AGS text through the checks made on this computer and compares the breaches found with
 * those expected for a set of fixtures and built-up strings. Fixture bytes are decoded as UTF-8
 * and handed to AgsReport::local, while a server's answer comes in through AgsReport::fromJson;
 * both give the same report type, read through breaches, clean() and byRule(). The last test joins
 * the two ways: checkAgs gets a server that cannot be reached and must come back with the local
 * report. The tests share no state, only the helpers that load a fixture, build a breach and print
 * a list.
 */
#include "app/log/import/ags_check.h"
#include "app/log/import/ags_report.h"
#include "core/src/api.h"
#include "tests/core/src/await_task.h"
#include "tests/app/log/import/ags_fixtures.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// An unreadable fixture has to be named here: empty text still gives a report, with four missing
// groups, and would pass for a failure of the rules. EXPECT is used because ASSERT needs a
// function that returns void.
AgsReport checkFile(const char* name) {
    const QByteArray bytes = agsBytes(QStringLiteral("rules/") + QString::fromLatin1(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return AgsReport::local(QString::fromUtf8(bytes));
}

// The arguments run rule, line, group, desc, but the struct is filled by position as desc, group,
// line, rule. Swapping two of them still compiles, since they are all text. "2b" becomes "AGS
// Format Rule 2b".
AgsBreach breach(const char* rule, const char* line, const char* group, const QString& desc) {
    return {desc, QString::fromLatin1(group), QString::fromLatin1(line),
            QStringLiteral("AGS Format Rule ") + QString::fromLatin1(rule)};
}

std::string show(const std::vector<AgsBreach>& breaches) {
    std::string text;
    for (const AgsBreach& b : breaches)
        text += (b.rule + " | " + b.line + " | " + b.group + " | " + b.desc + "\n").toStdString();
    return text;
}

} // namespace

TEST(AgsReportLocal, eachRuleHasItsBreach) {
    // The furniture groups take lines 1 to 24; the group under test starts on line 25.
    struct Case {
        const char* file;
        // Compared as a whole vector, so a breach too many, one too few or two in another order
        // fails the case.
        std::vector<AgsBreach> breaches;
    };
    // Line "0" stands for a breach that has no line of its own, as when a group is missing from
    // the file. The rule 19 case expects the group name as the file spells it, "Loca", not in
    // upper case.
    const Case cases[] = {
        {"rule2.ags", {breach("2", "31", "LOCA", "The group appears more than once.")}},
        {"rule2b_heading.ags", {breach("2b", "26", "LOCA", "UNIT comes before the group's HEADING row.")}},
        {"rule2b_order.ags",
         {breach("2b", "28", "LOCA", "DATA comes before the group's UNIT and TYPE rows."),
          breach("2b", "29", "LOCA", "DATA comes before the group's UNIT and TYPE rows.")}},
        {"rule3.ags",
         {breach("3", "31", "LOCA",
                 "The line starts with \"NOTE\", not GROUP, HEADING, UNIT, TYPE or DATA.")}},
        {"rule4.ags", {breach("4", "29", "LOCA", "DATA has 2 fields for 3 headings.")}},
        {"rule5.ags",
         {breach("5", "29", "LOCA", "Not every field is enclosed in double quotes."),
          breach("5", "31", "LOCA", "Not every field is enclosed in double quotes."),
          breach("5", "32", "LOCA", "Not every field is enclosed in double quotes.")}},
        {"rule19.ags", {breach("19", "25", "Loca", "A group name is four upper-case letters or digits.")}},
        {"rule19a.ags",
         {breach("19a", "26", "LOCA",
                 "Heading \"LOCAID\" is not a group name, an underscore and up to four letters or digits."),
          breach("19a", "26", "LOCA",
                 "Heading \"LOCA_IDENT\" is not a group name, an underscore and up to four letters or digits.")}},
        {"rule19b.ags", {breach("19b", "26", "LOCA", "Heading \"LOCA_ID\" appears more than once.")}},
        {"rule13.ags", {breach("13", "0", "PROJ", "The PROJ group is missing.")}},
        {"rule14.ags", {breach("14", "0", "TRAN", "The TRAN group is missing.")}},
        {"rule15.ags", {breach("15", "0", "UNIT", "The UNIT group is missing.")}},
        {"rule17.ags", {breach("17", "0", "TYPE", "The TYPE group is missing.")}},
    };
    for (const Case& c : cases) {
        const AgsReport report = checkFile(c.file);
        EXPECT_EQ(report.breaches, c.breaches) << c.file << "\n" << show(report.breaches);
        EXPECT_FALSE(report.clean()) << c.file;
    }
}

TEST(AgsReportLocal, validFilePassesWithEitherLineEnd) {
    const QString text = QString::fromUtf8(agsBytes(QStringLiteral("rules/valid.ags")));
    ASSERT_FALSE(text.isEmpty());
    // The replacement works on a temporary copy, since text is const and is also the first
    // variant. It expects a fixture with bare line feeds; one that had carriage returns already
    // would get them twice.
    for (const QString& variant : {text, QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))}) {
        const AgsReport report = AgsReport::local(variant);
        EXPECT_TRUE(report.clean()) << show(report.breaches);
        EXPECT_EQ(report.label, QStringLiteral("AGS format rules (checked on this computer)"));
        EXPECT_FALSE(report.server);
        // A local report carries no total of its own, unlike a server's answer, where count may be
        // given.
        EXPECT_EQ(report.count, std::nullopt);
    }
}

TEST(AgsReportLocal, abbreviationsAreLeftToTheDictionaryCheck) {
    // Codes that no ABBR row lists (a "+" combination, DICT_STAT "OTHER", ISPT_TYPE "S",
    // SAMP_TYPE "D" and "U") break none of the rules checked here, with or without an
    // ABBR group; a rule that is checked here still shows beside them.
    const QString valid = QString::fromUtf8(agsBytes(QStringLiteral("rules/valid.ags")));
    ASSERT_FALSE(valid.isEmpty());
    // The leading line feed leaves a blank line after the text this is joined to. DICT has to stay
    // the last group, because the third case appends a DATA row that must fall under its four
    // headings.
    const QString codes = QStringLiteral(
        "\n\"GROUP\",\"SAMP\"\n\"HEADING\",\"LOCA_ID\",\"SAMP_TOP\",\"SAMP_REF\",\"SAMP_TYPE\",\"SAMP_ID\"\n"
        "\"UNIT\",\"\",\"m\",\"\",\"\",\"\"\n\"TYPE\",\"ID\",\"2DP\",\"X\",\"PA\",\"ID\"\n"
        "\"DATA\",\"BH1\",\"1.00\",\"1\",\"D\",\"S1\"\n\"DATA\",\"BH1\",\"2.00\",\"2\",\"U\",\"S2\"\n"
        "\n\"GROUP\",\"ISPT\"\n\"HEADING\",\"LOCA_ID\",\"ISPT_TOP\",\"ISPT_TYPE\"\n\"UNIT\",\"\",\"m\",\"\"\n"
        "\"TYPE\",\"ID\",\"2DP\",\"PA\"\n\"DATA\",\"BH1\",\"1.00\",\"S\"\n"
        "\n\"GROUP\",\"DICT\"\n\"HEADING\",\"DICT_TYPE\",\"DICT_GRP\",\"DICT_HDNG\",\"DICT_STAT\"\n"
        "\"UNIT\",\"\",\"\",\"\",\"\"\n\"TYPE\",\"PA\",\"X\",\"X\",\"PA\"\n"
        "\"DATA\",\"HEADING\",\"LOCA\",\"LOCA_XTRA\",\"OTHER\"\n");
    QString joined = valid;
    joined.replace(QStringLiteral("\"DATA\",\"BH1\",\"BH\",\"10.00\""), QStringLiteral("\"DATA\",\"BH1\",\"CP+RC\",\"10.00\""));
    // Replacing text that is not found changes nothing and gives no error, so without this stop a
    // reworded fixture would leave the "+" combination untested.
    ASSERT_NE(joined, valid);
    const qsizetype abbr = joined.indexOf(QStringLiteral("\"GROUP\",\"ABBR\""));
    // A group that is not found gives -1, and left(-1) returns the whole text, so the case without
    // an ABBR group would then still have one. That cut also drops whatever follows ABBR, so the
    // groups the rules require must stand before it.
    ASSERT_GT(abbr, 0);
    struct Case {
        const char* name;
        QString text;
        std::vector<AgsBreach> breaches;
    };
    const qsizetype lastLine = joined.count(QLatin1Char('\n')) + codes.count(QLatin1Char('\n')) + 1;
    const Case cases[] = {
        {"with ABBR rows for other codes", joined + codes, {}},
        {"without an ABBR group", joined.left(abbr) + codes, {}},
        {"beside a DATA row short of fields", joined + codes + QStringLiteral("\"DATA\",\"HEADING\",\"LOCA\"\n"),
         {breach("4", QByteArray::number(lastLine).constData(), "DICT", QStringLiteral("DATA has 2 fields for 4 headings."))}},
    };
    for (const Case& c : cases) {
        const AgsReport report = AgsReport::local(c.text);
        EXPECT_EQ(report.breaches, c.breaches) << c.name << "\n" << show(report.breaches);
    }
}

TEST(AgsReportLocal, emptyTextMissesTheFourGroups) {
    // A null string counts as a file with nothing in it: it gets the four missing-group breaches
    // and no others.
    const AgsReport report = AgsReport::local(QString());
    EXPECT_EQ(report.breaches, (std::vector<AgsBreach>{breach("13", "0", "PROJ", "The PROJ group is missing."),
                                                       breach("14", "0", "TRAN", "The TRAN group is missing."),
                                                       breach("15", "0", "UNIT", "The UNIT group is missing."),
                                                       breach("17", "0", "TYPE", "The TYPE group is missing.")}));
    EXPECT_EQ(report.byRule().size(), 4u);
    EXPECT_FALSE(report.clean());
}

TEST(AgsReportLocal, neverFailsOnOddText) {
    // Lone and doubled quotes, a heading row without names, a trailing comma and bytes that are
    // not text. The second string gives its length of 3, as its first byte is zero and would
    // otherwise end it at once.
    const QString texts[] = {
        QStringLiteral("\"\n\"\"\n,\n\"GROUP\"\n\"HEADING\"\n\"DATA\",\"x\"\n\"GROUP\",\"\"\"\"\n"),
        QString::fromUtf8("\x00\x01\xff", 3),
        QStringLiteral("\"GROUP\",\"X\",\n\"\"\"\"\n"),
    };
    for (const QString& text : texts) {
        const AgsReport report = AgsReport::local(text);
        // None of these texts has a PROJ, TRAN, UNIT or TYPE group, so four breaches are the least
        // there can be; what else is found is left open.
        EXPECT_GE(report.breaches.size(), 4u);
    }
}

TEST(AgsReport, readsTheServerAnswer) {
    // The list mixes a line given as a number, one given as text, an entry without group and line,
    // and an entry that is no object.
    const Json answer = kit::parseJson(R"({"label": "AGS 4.1.1", "count": 250, "breaches": [
        {"desc": "Unit not in UNIT group.", "group": "LOCA", "line": 12, "rule": "Rule 16"},
        "skipped",
        {"desc": "Heading unknown.", "rule": "Rule 9"},
        {"desc": "Unit again.", "rule": "Rule 16", "line": "14"}]})");
    const AgsReport report = AgsReport::fromJson(answer);
    EXPECT_TRUE(report.server);
    EXPECT_EQ(report.label, QStringLiteral("AGS 4.1.1"));
    // The server's own total is kept as sent, though only three entries of the list can be read.
    EXPECT_EQ(report.count, 250);
    ASSERT_EQ(report.breaches.size(), 3u);
    EXPECT_EQ(report.breaches[0], (AgsBreach{"Unit not in UNIT group.", "LOCA", "12", "Rule 16"}));
    EXPECT_EQ(report.breaches[1], (AgsBreach{"Heading unknown.", "", "", "Rule 9"}));
    // Both Rule 16 entries land in one group although the Rule 9 entry stands between them.
    const auto rules = report.byRule();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].first, QStringLiteral("Rule 16"));
    EXPECT_EQ(rules[0].second.size(), 2u);
    EXPECT_EQ(rules[1].first, QStringLiteral("Rule 9"));

    const AgsReport bare = AgsReport::fromJson(Json::object());
    EXPECT_EQ(bare.label, QStringLiteral("AGS"));
    EXPECT_TRUE(bare.clean());
    // A count decides when there is one: 0 is clean even beside a listed breach. Without a count
    // the list decides, and a count that is not a number throws instead of being passed over.
    EXPECT_TRUE(AgsReport::fromJson(kit::parseJson(R"({"count": 0, "breaches": [{"desc": "x"}]})")).clean());
    EXPECT_FALSE(AgsReport::fromJson(kit::parseJson(R"({"breaches": [{"desc": "x"}]})")).clean());
    EXPECT_THROW(AgsReport::fromJson(kit::parseJson(R"({"count": "many"})")), kit::JsonFormatError);
}

TEST(CheckAgs, checksHereWhenTheServerCannotBeReached) {
    // Port 1 on this machine is expected to refuse the connection, which sends checkAgs to the
    // local rules. The empty text then gives the same four missing groups as above.
    kit::Api api(QStringLiteral("https://127.0.0.1:1"));
    const AgsReport report = testing_support::awaitTask(checkAgs(api, QString()));
    EXPECT_FALSE(report.server);
    EXPECT_EQ(report.label, AgsReport::localLabel);
    EXPECT_EQ(report.breaches.size(), 4u);
}
