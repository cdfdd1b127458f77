// The server's AGS 4 check: the format rules and the dictionary, one breach each from a
// file that keeps them all, the listing bound, odd texts, and the endpoint.
#include "server/ags_check.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QFile>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>

namespace {

using OrderedJson = nlohmann::ordered_json;

// Runs the AGS checker over whole file texts and compares what it answers, first by direct call
// and at the end through the HTTP endpoint. Most tests start from one sample file on disk that
// keeps every rule, edit it with a text replacement, check the result and flatten the answer's
// breach list into one string, so that rule, line, group, wording and order are compared at once.
// Line numbers in the expected messages count lines of the edited text, so a change to the sample
// file moves them. Other tests build short or very large texts by hand to try limits and malformed
// input. A sample file that cannot be opened fails its expectation but still returns an empty
// text.
std::string completeFile()
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/ags/server/complete.ags"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// Changes the first occurrence only, so a pattern must carry enough neighbouring text to land on
// the intended field. The text comes in by value, which leaves the caller's copy alone and lets
// calls be nested. A pattern that is not found fails the test and gives the text back unchanged;
// without that expectation an edit that did nothing could go unnoticed after the sample file
// changes.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Turns each breach into one line of the form "rule line N (GROUP) message". The line is read as a
// string, not a number, because it can also be "-" for a fault of the whole file; a numeric JSON
// value here would make get throw. An answer without breaches gives an empty string.
std::string breachesOf(const OrderedJson& answer)
{
    std::string out;
    // The answer is const, and operator[] on a const JSON object must not be asked for a key that
    // is absent, so every answer passed in has to hold "breaches", even if the array is empty.
    for (const OrderedJson& breach : answer["breaches"])
        out += breach["rule"].get<std::string>() + " line " + breach["line"].get<std::string>() + " ("
            + breach["group"].get<std::string>() + ") " + breach["desc"].get<std::string>() + "\n";
    return out;
}

// The baseline for the edits below: because the untouched file gives count 0, a breach seen after
// an edit comes from that edit. The breach text is printed on failure to show which rule the
// sample file no longer keeps.
TEST(AgsCheck, AFileThatKeepsEveryRuleIsClean)
{
    const OrderedJson answer = server::checkAgsText(completeFile());
    EXPECT_EQ(answer["count"], 0) << breachesOf(answer);
    EXPECT_EQ(answer["label"], "AGS 4 format rules and the AGS 4.1 standard dictionary");
    EXPECT_TRUE(answer["breaches"].empty());
}

// One edit of the sample file and its outcome. The first two members go to replaced() as they are,
// so they must match the file byte for byte, with its \r\n line ends where a pattern runs over
// several rows.
struct Case {
    const char* from;
    const char* to;
    const char* expected; // the one breach: rule, line, group and message
};

// Empty on purpose: it only gives TEST_P and the list of cases below a common name and the
// parameter type.
class OneBreach : public ::testing::TestWithParam<Case> {};

// Comparing the whole flattened list with one message and one "\n" also proves that the edit sets
// off no second rule. An edit that breaks two rules therefore cannot be a case here. The count
// must equal the length of the list, since a single breach is not cut off by the listing bound.
TEST_P(OneBreach, IsNamedWithItsRuleLineAndGroup)
{
    const Case& c = GetParam();
    const OrderedJson answer = server::checkAgsText(replaced(completeFile(), c.from, c.to));
    EXPECT_EQ(breachesOf(answer), std::string(c.expected) + "\n");
    EXPECT_EQ(answer["count"], answer["breaches"].size());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OneBreach,
    ::testing::Values(
        Case { "\"Quarry Road\"", "\"Quarry Röad\"", "AGS Format Rule 1 line 5 (PROJ) The line holds characters that are not ASCII." },
        Case { "\"City Works\"\r\n\r\n\"GROUP\",\"TRAN\"", "\"City Works\"\n\r\n\"GROUP\",\"TRAN\"",
               "AGS Format Rule 2a line 5 (PROJ) The line does not end with a carriage return and line feed." },
        Case { "\"DATA\",\"m\",\"metre\"\r\n\"DATA\",\"yyyy-mm-dd\",\"year month day\"\r\n\"DATA\",\"%\",\"percent\"\r\n",
               "\"DATA\",\"m\",\"metre\"\r\n\"DATA\",\"yyyy-mm-dd\",\"year month day\"\r\n\"DATA\",\"%\",\"percent\"\r\n\r\n\"GROUP\",\"DETL\"\r\n"
               "\"HEADING\",\"LOCA_ID\",\"DETL_TOP\",\"DETL_BASE\"\r\n\"UNIT\",\"\",\"m\",\"m\"\r\n\"TYPE\",\"ID\",\"2DP\",\"2DP\"\r\n",
               "AGS Format Rule 2 line 21 (DETL) The group has no DATA rows." },
        Case { "\"TYPE\",\"ID\",\"X\",\"X\",\"X\"\r\n\"DATA\",\"P1\"", "\"DATA\",\"P1\"",
               "AGS Format Rule 2b line 4 (PROJ) DATA comes before the group's UNIT and TYPE rows." },
        Case { "\"UNIT\",\"\",\"m\",\"m\",\"\",\"\"\r\n\"TYPE\",\"ID\",\"2DP\",\"2DP\",\"X\",\"X\"",
               "\"TYPE\",\"ID\",\"2DP\",\"2DP\",\"X\",\"X\"\r\n\"UNIT\",\"\",\"m\",\"m\",\"\",\"\"",
               "AGS Format Rule 2b line 56 (GEOL) TYPE comes before the group's UNIT row." },
        Case { "\"DATA\",\"BH1\",\"1.20\",\"15.00\"", "\"DATE\",\"BH1\",\"1.20\",\"15.00\"",
               "AGS Format Rule 3 line 59 (GEOL) The line starts with \"DATE\", not GROUP, HEADING, UNIT, TYPE or DATA." },
        Case { "\"GROUP\",\"PROJ\"", "\"GROUP\",\"PROJ\",\"\"",
               "AGS Format Rule 4 line 1 (PROJ) The GROUP row holds 2 fields after GROUP; it takes the group name alone." },
        Case { "\"DATA\",\"BH2\",\"0.00\",\"8.00\",\"Silty CLAY\",\"CI\"", "\"DATA\",\"BH2\",\"0.00\",\"8.00\",\"Silty CLAY\"",
               "AGS Format Rule 4 line 60 (GEOL) DATA has 4 fields for 5 headings." },
        Case { "\"Quarry Road\"", "Quarry Road", "AGS Format Rule 5 line 5 (PROJ) Not every field is enclosed in double quotes." },
        Case { "\"P1\",\"Quarry Road\"", "\"P1\", \"Quarry Road\"",
               "AGS Format Rule 6 line 5 (PROJ) The fields are not separated by single commas." },
        Case { "\"LOCA_ID\",\"GEOL_TOP\",\"GEOL_BASE\",\"GEOL_DESC\",\"GEOL_LEG\"\r\n\"UNIT\",\"\",\"m\",\"m\",\"\",\"\"\r\n\"TYPE\",\"ID\",\"2DP\",\"2DP\",\"X\",\"X\"\r\n"
               "\"DATA\",\"BH1\",\"0.00\",\"1.20\",\"Sandy CLAY\",\"CL\"\r\n\"DATA\",\"BH1\",\"1.20\",\"15.00\",\"Weathered SANDSTONE\",\"SS\"\r\n"
               "\"DATA\",\"BH2\",\"0.00\",\"8.00\",\"Silty CLAY\",\"CI\"",
               "\"LOCA_ID\",\"GEOL_TOP\",\"GEOL_BASE\",\"GEOL_LEG\",\"GEOL_DESC\"\r\n\"UNIT\",\"\",\"m\",\"m\",\"\",\"\"\r\n\"TYPE\",\"ID\",\"2DP\",\"2DP\",\"X\",\"X\"\r\n"
               "\"DATA\",\"BH1\",\"0.00\",\"1.20\",\"CL\",\"Sandy CLAY\"\r\n\"DATA\",\"BH1\",\"1.20\",\"15.00\",\"SS\",\"Weathered SANDSTONE\"\r\n"
               "\"DATA\",\"BH2\",\"0.00\",\"8.00\",\"CI\",\"Silty CLAY\"",
               "AGS Format Rule 7 line 55 (GEOL) Heading \"GEOL_DESC\" comes after \"GEOL_LEG\"; the AGS dictionary puts it before." },
        Case { "\"1.20\",\"15.00\",\"Weathered", "\"1.2\",\"15.00\",\"Weathered",
               "AGS Format Rule 8 line 59 (GEOL) The value \"1.2\" under \"GEOL_TOP\" does not follow its TYPE 2DP." },
        Case { "\"2025-03-06\",\"Rig 4\"", "\"06/03/2025\",\"Rig 4\"",
               "AGS Format Rule 8 line 52 (LOCA) The value \"06/03/2025\" under \"LOCA_STAR\" does not follow its TYPE DT and UNIT yyyy-mm-dd." },
        Case { "\"LOCA_STAR\",\"LOCA_XDRL\"", "\"LOCA_STAR\",\"LOCA_XRIG\"",
               "AGS Format Rule 9 line 48 (LOCA) Heading \"LOCA_XRIG\" is neither in the AGS dictionary of the group nor in the file's DICT group." },
        Case { "\"1.20\",\"15.00\",\"Weathered", "\"0.00\",\"1.20\",\"Weathered",
               "AGS Format Rule 10a line 59 (GEOL) The key fields repeat those of line 58." },
        Case { "\"City Works\",\"|\"", "\"\",\"|\"", "AGS Format Rule 10b line 11 (TRAN) The required heading \"TRAN_RECV\" is empty." },
        Case { "\"DATA\",\"BH2\",\"0.00\",\"8.00\"", "\"DATA\",\"BH3\",\"0.00\",\"8.00\"",
               "AGS Format Rule 10c line 60 (GEOL) No LOCA row has the key fields of this row." },
        Case { "\"LOCA|BH2\"", "\"LOCA|BH9\"",
               "AGS Format Rule 11c line 67 (SAMP) The record link \"LOCA|BH9\" names no row of the file." },
        Case { "\"DATA\",\"P1\",\"Quarry Road\",\"Brisbane\",\"City Works\"\r\n",
               "\"DATA\",\"P1\",\"Quarry Road\",\"Brisbane\",\"City Works\"\r\n\"DATA\",\"P2\",\"\",\"\",\"\"\r\n",
               "AGS Format Rule 13 line 1 (PROJ) The PROJ group has 2 DATA rows; it takes one." },
        Case { "\"m\",\"%\",\"\"", "\"m\",\"pct\",\"\"", "AGS Format Rule 15 line 64 (SAMP) The unit \"pct\" is not in the UNIT group." },
        Case { "\"U+B\"", "\"U+P\"", "AGS Format Rule 16 line 68 (SAMP) The abbreviation \"U+P\" under \"SAMP_TYPE\" is not in the ABBR group." },
        Case { "\"2DP\",\"X\",\"PA\"", "\"2DP\",\"XN\",\"PA\"", "AGS Format Rule 17 line 65 (SAMP) The type \"XN\" is not in the TYPE group." },
        Case { "\"LOCA_XDRL\",\"OTHER\"", "\"LOCA_XOLD\",\"OTHER\"",
               "AGS Format Rule 9 line 48 (LOCA) Heading \"LOCA_XDRL\" is neither in the AGS dictionary of the group nor in the file's DICT group." },
        Case { "\"LOCA_FDEP\",\"LOCA_STAR\",\"LOCA_XDRL\"", "\"LOCA_FDEP\",\"LOCA_XDRL\",\"LOCA_STAR\"",
               "AGS Format Rule 9 line 48 (LOCA) User-defined heading \"LOCA_XDRL\" comes before the standard heading \"LOCA_STAR\"." },
        Case { "\"GROUP\",\"GEOL\"", "\"GROUP\",\"geol\"",
               "AGS Format Rule 19 line 54 (geol) A group name is at most four characters, upper-case letters and digits only." },
        Case { "\"TYPE\",\"ID\",\"PA\",\"2DP\"", "\"UNIT\",\"\",\"\",\"m\",\"m\",\"m\",\"m\",\"yyyy-mm-dd\",\"\"\r\n\"TYPE\",\"ID\",\"PA\",\"2DP\"",
               "AGS Format Rule 2b line 50 (LOCA) The group has more than one UNIT row." }));

// A value tried under a given type and unit. The flag says whether the value is well formed for
// that pair, not whether the whole edited file keeps the rules.
struct Typed {
    const char* type;
    const char* unit;
    const char* value;
    bool fits;
};

// Rewrites the type, the unit and both values of one SAMP column for each entry, so that the two
// rows hold the same text under the type being tried.
TEST(AgsCheck, ValuesFollowTheirTypeAndUnit)
{
    // The pairs sit close to the limits of a type. 80 fails 2DP for want of decimals and 80.0
    // fails 0DP for having one. 3SF takes 0.0805, whose leading zeros do not count, and 1200, but
    // not 80 with its two digits. An elapsed time may pass 24 hours, as 125:30:00 does, and a date
    // alone does not fill a unit that asks for a time as well.
    for (const Typed& t : { Typed { "2DP", "%", "-1.25", true }, Typed { "2DP", "%", "80", false }, Typed { "0DP", "%", "80.0", false },
                            Typed { "3SF", "%", "0.0805", true }, Typed { "3SF", "%", "1200", true }, Typed { "3SF", "%", "80", false },
                            Typed { "2SCI", "%", "8.00E+01", true }, Typed { "2SCI", "%", "80", false }, Typed { "U", "%", "1.5e3", true },
                            Typed { "U", "%", "abc", false }, Typed { "DT", "yyyy-mm-ddThh:mm", "2025-03-07T08:30", true },
                            Typed { "DT", "yyyy-mm-ddThh:mm", "2025-03-07", false },
                            Typed { "DT", "yyyy-mm-ddThh:mm:ssZ(+hh:mm)", "2025-03-07T08:30:00+10:00", true },
                            Typed { "T", "hh:mm:ss", "125:30:00", true }, Typed { "T", "hh:mm:ss", "1:30", false }, Typed { "YN", "", "Y", true },
                            Typed { "YN", "", "maybe", false }, Typed { "DMS", "", "51:30:15.5", true } }) {
        std::string text = replaced(completeFile(), "\"0DP\",\"RL\"", std::string("\"") + t.type + "\",\"RL\"");
        text = replaced(text, "\"m\",\"%\",\"\"", std::string("\"m\",\"") + t.unit + "\",\"\"");
        // The inner call changes the 80 and the outer one the 95, the values of the column's two
        // rows. An entry whose value is itself 80 leaves the first as it was, which is fine
        // because the pattern is still found.
        text = replaced(replaced(text, "\"80\"", std::string("\"") + t.value + "\""), "\"95\"", std::string("\"") + t.value + "\"");
        const OrderedJson answer = server::checkAgsText(text);
        int breaches = 0;
        // Only rule 8 is counted, because a type or unit put into the column may be missing from
        // the file's TYPE or UNIT group and so add breaches of other rules that are not the
        // subject here.
        for (const OrderedJson& breach : answer["breaches"])
            breaches += breach["rule"] == "AGS Format Rule 8";
        // A value that does not fit is reported once for each of the two rows, hence 2 and not 1.
        EXPECT_EQ(breaches, t.fits ? 0 : 2) << t.type << " " << t.unit << " " << t.value;
    }
}

TEST(AgsCheck, MissingGroupsAndTheirContentsAreNamed)
{
    const OrderedJson empty = server::checkAgsText("");
    EXPECT_EQ(breachesOf(empty), "AGS Format Rule 13 line 0 (PROJ) The PROJ group is missing.\n"
                                 "AGS Format Rule 14 line 0 (TRAN) The TRAN group is missing.\n"
                                 "AGS Format Rule 15 line 0 (UNIT) The UNIT group is missing.\n"
                                 "AGS Format Rule 17 line 0 (TYPE) The TYPE group is missing.\n");

    // No ABBR and no DICT although the file needs them; no FILE for its file set; a heading
    // that names no group; LOCA renamed to a group this check does not know, so the
    // parent of GEOL, SAMP and WETH and the target of the record link are missing, and
    // each heading of the group itself is defined nowhere.
    std::string text = completeFile();
    // Cuts from the start of ABBR up to the start of TYPE, which takes out the whole group with
    // its blank line. The length is a difference of two positions, so it relies on ABBR standing
    // before TYPE in the sample file, and likewise on DICT standing before LOCA below. The two
    // cuts together remove 14 lines.
    const size_t abbr = text.find("\"GROUP\",\"ABBR\"");
    text.erase(abbr, text.find("\"GROUP\",\"TYPE\"") - abbr);
    const size_t dict = text.find("\"GROUP\",\"DICT\"");
    text.erase(dict, text.find("\"GROUP\",\"LOCA\"") - dict);
    text = replaced(text, "\"PROJ_CLNT\"\r\n\"UNIT\",\"\",\"\",\"\",\"\"\r\n\"TYPE\",\"ID\",\"X\",\"X\",\"X\"\r\n\"DATA\",\"P1\",\"Quarry Road\",\"Brisbane\",\"City Works\"",
                    "\"FILE_FSET\"\r\n\"UNIT\",\"\",\"\",\"\",\"\"\r\n\"TYPE\",\"ID\",\"X\",\"X\",\"X\"\r\n\"DATA\",\"P1\",\"Quarry Road\",\"Brisbane\",\"FS1\"");
    text = replaced(text, "\"GROUP\",\"LOCA\"", "\"GROUP\",\"WETH\"\r\n\"HEADING\",\"LOCA_ID\",\"WETH_TOP\",\"WETH_BASE\",\"XY_Z\"\r\n\"UNIT\",\"\",\"\",\"\",\"\"\r\n"
                                              "\"TYPE\",\"X\",\"X\",\"X\",\"X\"\r\n\"DATA\",\"BH1\",\"1\",\"2\",\"\"\r\n\r\n\"GROUP\",\"LOCA\"");
    text = replaced(text, "\"GROUP\",\"LOCA\"", "\"GROUP\",\"LOCX\"");
    EXPECT_EQ(breachesOf(server::checkAgsText(text)),
              "AGS Format Rule 19b line 34 (WETH) Heading \"XY_Z\" does not start with the name of its group, or of another group, and an underscore.\n"
              "AGS Format Rule 9 line 34 (WETH) Heading \"XY_Z\" is neither in the AGS dictionary of the group nor in the file's DICT group.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_ID\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_TYPE\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_NATE\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_NATN\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_GL\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_FDEP\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_STAR\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 9 line 40 (LOCX) Heading \"LOCA_XDRL\" not found in DICT group or the standard AGS4 dictionary.\n"
              "AGS Format Rule 18 line 0 (DICT) The DICT group is missing, and the file uses headings that are not in the AGS dictionary.\n"
              "AGS Format Rule 16 line 0 (ABBR) The ABBR group is missing, and the file uses abbreviations.\n"
              "AGS Format Rule 20 line 5 (PROJ) The file set \"FS1\" is not in the FILE group.\n"
              "AGS Format Rule 10c line 33 (WETH) Could not find parent group LOCA.\n"
              "AGS Format Rule 10c line 46 (GEOL) Could not find parent group LOCA.\n"
              "AGS Format Rule 10c line 54 (SAMP) Could not find parent group LOCA.\n"
              "AGS Format Rule 11c line 59 (SAMP) The record link \"LOCA|BH2\" names no row of the file.\n");
}

// Floods the checker with repeated breaches and expects the rare ones to stay visible: the count
// covers everything found, while the list stops at a bound and must still hold the single faults.
TEST(AgsCheck, OneRuleBrokenOnEveryLineLeavesRoomForTheOthers)
{
    std::string text = completeFile();
    std::string unix;
    for (char c : text)
        if (c != '\r')
            unix += c;
    // Spoils the only DATA row of PROJ, which costs two breaches: the unknown row name itself
    // (rule 3) and a PROJ group left without rows.
    unix = replaced(unix, "\"DATA\",\"P1\"", "\"DATE\",\"P1\"");
    // The text ends inside the SAMP group, so the added rows become more of its rows. Each one
    // repeats the key and the sample ID of a row already there, giving 300 breaches of either
    // kind; with the 68 lines of the file the text now has 368.
    for (int i = 0; i < 300; ++i)
        unix += "\"DATA\",\"BH2\",\"2.00\",\"1\",\"U+B\",\"S3\",\"2.45\",\"95\",\"\"\n";
    const OrderedJson answer = server::checkAgsText(unix);
    // The line ends (one fault of the whole file), rule 3, the repeated keys and sample
    // IDs, PROJ without rows.
    EXPECT_EQ(answer["count"], 1 + 1 + 300 + 300 + 1);
    // The count above is 603, more than the list may hold, so the list must be filled exactly to
    // its bound. It is an ASSERT because the checks below index into the list.
    ASSERT_EQ(answer["breaches"].size(), server::maxListedAgsBreaches);
    int rule3 = 0;
    int lineEnds = 0;
    for (const OrderedJson& breach : answer["breaches"]) {
        rule3 += breach["rule"] == "AGS Format Rule 3";
        lineEnds += breach["rule"] == "AGS Format Rule 2a";
    }
    EXPECT_EQ(rule3, 1);
    EXPECT_EQ(lineEnds, 1);
    EXPECT_EQ(answer["breaches"][0]["rule"], "AGS Format Rule 2a");
    // A fault shared by every line is told once for the file and has no line of its own, so the
    // line reads "-" instead of a number.
    EXPECT_EQ(answer["breaches"][0]["line"], "-");
    EXPECT_EQ(answer["breaches"][0]["desc"], "None of the file's 368 lines ends with a carriage return and line feed.");

    // A file that ends its last line without any line end is still every line alike; one
    // line with its carriage return left keeps the breaches a line each.
    const OrderedJson cut = server::checkAgsText(unix.substr(0, unix.size() - 1));
    // Without its final "\n" the last line has no line end at all, so the message counts the 367
    // lines that do end, out of 368.
    EXPECT_EQ(cut["breaches"][0]["desc"], "None of the file's 367 lines ends with a carriage return and line feed.");
    const OrderedJson mixed = server::checkAgsText("\"GROUP\",\"PROJ\"\r\n" + unix);
    // One good line in front is enough to go back to a breach per line, and the first line lacking
    // its carriage return is then the second.
    EXPECT_EQ(mixed["breaches"][0]["line"], "2");
}

// Malformed texts must give a complete answer rather than a crash or an exception: unclosed
// quotes, rows without a group, NUL bytes, stray carriage returns and a decimal count, 9999999999,
// that does not fit in 32 bits.
TEST(AgsCheck, OddTextsAreCheckedToTheEnd)
{
    // The text with NUL bytes is built with its length, 6, because a string made from the bare
    // literal would stop at the first NUL and be empty.
    for (const std::string& text :
         { std::string("\"GROUP\""), std::string("\"HEADING\",\"A_B\"\r\n\"DATA\",\"1\""), std::string("\"\"\"\",\"\r\n\"G"),
           std::string("\0\0\r\r\n\n", 6), std::string(100000, '"'), std::string("\"GROUP\",\"\"\r\n\"HEADING\"\r\n\"UNIT\"\r\n\"TYPE\"\r\n\"DATA\""),
           std::string("\"TYPE\",\"9999999999DP\"\r\n\"DATA\",\"x\"") }) {
        const OrderedJson answer = server::checkAgsText(text);
        // Four is the floor set by the empty text: none of these texts supplies a PROJ, TRAN, UNIT
        // or TYPE group, so those four are reported missing whatever else is found.
        EXPECT_GE(answer["count"].get<long long>(), 4) << text.substr(0, 40);
        // dump() throws on a string that is not valid UTF-8, so this also catches a message that
        // quotes broken bytes from the text or cuts a character in half.
        EXPECT_NO_THROW(answer.dump());
    }
    const OrderedJson longName = server::checkAgsText("\"GROUP\",\"" + std::string(5000, 'x') + "\u00e9\"\r\n");
    // The group name alone is over 5000 bytes, so an answer under 4000 shows that messages quote a
    // long name shortened. The accented letter at its end takes more than one byte, and dump()
    // would throw if a part of it were left over.
    EXPECT_LT(longName.dump().size(), 4000u);

    // One heading repeated on a very long HEADING row is one breach.
    std::string wide = "\"GROUP\",\"GEOL\"\r\n\"HEADING\"";
    // Adds 100,000 headings of 11 bytes each, about 1.1 MB on a single row. Reporting each repeat
    // would fill the list with one message.
    for (int i = 0; i < 100000; ++i)
        wide += ",\"GEOL_REM\"";
    int repeats = 0;
    const OrderedJson answer = server::checkAgsText(wide);
    for (const OrderedJson& breach : answer["breaches"])
        repeats += breach["desc"] == "Heading \"GEOL_REM\" appears more than once.";
    EXPECT_EQ(repeats, 1);
}

// Goes through the running server to cover what a direct call cannot: sign-in, the shape of the
// request, chunked bodies, encoding and the size limit.
TEST(AgsCheck, TheServerAnswersTheCheckForSignedInCallers)
{
    testing_support::LocalServer server;
    const std::string token = testing_support::signInDevice(server, "a@example.com", "1a2b3c4d-0000-4000-8000-00000000000a", "Rig laptop");
    const httplib::Headers auth { { "Authorization", "Bearer " + token } };
    auto client = testing_support::clientOf(server);

    // The pattern has only the opening quote, so the digits behind it stay: 1.20 turns into
    // 1.2340, which has four decimals where 2DP wants two. One value changed gives one rule 8
    // breach.
    const OrderedJson request { { "text", replaced(completeFile(), "\"1.2", "\"1.234") } };
    auto answered = client->Post("/api/v1/ags/check", auth, request.dump(), "application/json");
    // The result is empty when no response came back, so it has to be asserted before the arrow is
    // used on it; the same holds for each request below.
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->status, 200) << answered->body;
    const OrderedJson answer = OrderedJson::parse(answered->body);
    EXPECT_EQ(answer["count"], 1);
    EXPECT_EQ(answer["breaches"][0]["rule"], "AGS Format Rule 8");

    auto unnamed = client->Post("/api/v1/ags/check", auth, R"({"text": 4})", "application/json");
    ASSERT_TRUE(unnamed);
    // The number 4 is valid JSON but no text, and it is answered like a field left out: 422 with a
    // message under "text", not the 400 given to a body that cannot be parsed.
    EXPECT_EQ(unnamed->status, 422);
    EXPECT_EQ(OrderedJson::parse(unnamed->body)["errors"]["text"][0], "The text field is required.");
    auto stranger = client->Post("/api/v1/ags/check", request.dump(), "application/json");
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->status, 401);

    // A body sent in chunks, with no length given, is read all the same.
    const std::string body = request.dump();
    auto chunked = client->Post(
        "/api/v1/ags/check", auth,
        [&](size_t offset, httplib::DataSink& sink) {
            if (offset < body.size())
                sink.write(body.data() + offset, std::min<size_t>(1000, body.size() - offset));
            else
                sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    ASSERT_EQ(chunked->status, 200) << chunked->body;
    EXPECT_EQ(OrderedJson::parse(chunked->body)["count"], 1);

    // Bytes that are not UTF-8 make no JSON text, and a body over the server's bound is refused.
    auto notUtf8 = client->Post("/api/v1/ags/check", auth, "{\"text\": \"\\\"GROUP\\\",\\\"\xC0\xAF\\\"\"}", "application/json");
    ASSERT_TRUE(notUtf8);
    EXPECT_EQ(notUtf8->status, 400);
    EXPECT_EQ(OrderedJson::parse(notUtf8->body)["error"], "invalid_json");
    // One byte over 64 MiB, that is 67,108,865 bytes. Blanks alone are no JSON either, so a 413
    // rather than a 400 shows that the size is judged before the content.
    auto tooLarge = client->Post("/api/v1/ags/check", auth, std::string(64 * 1024 * 1024 + 1, ' '), "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    EXPECT_EQ(OrderedJson::parse(tooLarge->body)["error"], "payload_too_large");
}

} // namespace
