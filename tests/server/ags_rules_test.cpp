// The server's AGS 4 check rule by rule over small files, each with its breach and,
// where there is one, its twin without; the standard dictionaries it carries against
// the ones shipped in assets/ags; the dictionary chosen by the file's version.
#include "server/ags_check.h"
#include "server/ags_dictionary.h"
#include "server/ags_routes.h"
#include "server/http.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using OrderedJson = nlohmann::ordered_json;

std::string wholeFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

std::string rulesFile(const char* name)
{
    return wholeFile(QStringLiteral(DRELK_TEST_DATA "/ags/server/rules/") + QString::fromUtf8(name) + QStringLiteral(".ags"));
}

std::string listedBreaches(const OrderedJson& answer)
{
    std::string out;
    for (const OrderedJson& breach : answer["breaches"])
        out += breach["rule"].get<std::string>().substr(16) + " line " + breach["line"].get<std::string>() + " ("
            + breach["group"].get<std::string>() + ") " + breach["desc"].get<std::string>() + "\n";
    return out;
}

struct RuleCase {
    const char* file;     // its twin without the breach, if any, is "<file>_kept"
    const char* expected; // the breaches: rule, line, group and message, one a line
    bool twin = true;
};

class RuleFiles : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleFiles, BreakTheirRuleAndTheirTwinsKeepIt)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(listedBreaches(server::checkAgsText(rulesFile(c.file))), c.expected) << c.file;
    if (c.twin) {
        const std::string kept = std::string(c.file) + "_kept";
        const OrderedJson answer = server::checkAgsText(rulesFile(kept.c_str()));
        EXPECT_EQ(answer["count"], 0) << kept << "\n" << listedBreaches(answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleFiles,
    ::testing::Values(
        // Standard headings of standard groups (SPEC_REF and SPEC_DPTH in LLPL, TEST_STAT in
        // ISPT) are known; a heading neither the dictionary nor DICT defines is not.
        RuleCase { "standard_headings",
                   "9 line 60 (ISPT) Heading \"ISPT_XSTA\" is neither in the AGS dictionary of the group nor in the file's DICT group.\n"
                   "18 line 0 (DICT) The DICT group is missing, and the file uses headings that are not in the AGS dictionary.\n" },
        // A user group in a file without a DICT: each of its headings is rule 9, and the
        // missing DICT rule 18 once.
        RuleCase { "test_group_without_dict",
                   "9 line 48 (TEST) Heading \"LOCA_ID\" not found in DICT group or the standard AGS4 dictionary.\n"
                   "9 line 48 (TEST) Heading \"TEST_COL\" not found in DICT group or the standard AGS4 dictionary.\n"
                   "18 line 0 (DICT) The DICT group is missing, and the file uses headings that are not in the AGS dictionary.\n" },
        // A group of the file's DICT whose parent's keys are not its keys.
        RuleCase { "dict_parent_keys",
                   "10c line 51 (ZZTS) The DICT group does not make the key heading \"LOCA_ID\" of the parent group LOCA a key of this group.\n",
                   false },
        // Keys, required values and parent entries hold for a group only DICT defines.
        RuleCase { "dict_group_entries",
                   "10a line 60 (ZZTS) The key fields repeat those of line 59.\n"
                   "10c line 61 (ZZTS) No LOCA row has the key fields of this row.\n",
                   false },
        // KEY fields may be empty, and a row whose parent key fields are all empty names
        // no parent row.
        RuleCase { "keys_empty", "", false },
        RuleCase { "keys_repeated", "10a line 52 (GEOL) The key fields repeat those of line 51.\n", false },
        RuleCase { "required_empty", "10b line 11 (TRAN) The required heading \"TRAN_RECV\" is empty.\n", false },
        // An empty TRAN_RCON, in a file without record links.
        RuleCase { "rcon_empty", "11b line 7 (TRAN) TRAN_RCON missing.\n" },
        RuleCase { "date", "8 line 51 (SAMP) The value \"2023-02-29\" under \"SAMP_REM\" does not follow its TYPE DT and UNIT yyyy-mm-dd.\n" },
        RuleCase { "month", "8 line 51 (SAMP) The value \"2024-13-01\" under \"SAMP_REM\" does not follow its TYPE DT and UNIT yyyy-mm-dd.\n",
                   false },
        RuleCase { "offset",
                   "8 line 52 (SAMP) The value \"2025-03-07T08:30+1000\" under \"SAMP_REM\" does not follow its TYPE DT and UNIT "
                   "yyyy-mm-ddThh:mmZ(+hh:mm).\n" },
        RuleCase { "elapsed", "8 line 53 (SAMP) The value \"01:60:00\" under \"SAMP_REM\" does not follow its TYPE T and UNIT hh:mm:ss.\n" },
        RuleCase { "yes_no", "8 line 52 (SAMP) The value \"Yes\" under \"SAMP_REM\" does not follow its TYPE YN.\n" },
        RuleCase { "dms", "8 line 52 (SAMP) The value \"51:60:15.5\" under \"SAMP_REM\" does not follow its TYPE DMS.\n" },
        RuleCase { "moisture", "8 line 52 (SAMP) The value \"25.3\" under \"SAMP_REM\" does not follow its TYPE MC.\n" },
        RuleCase { "id_repeated",
                   "8 line 52 (SAMP) The ID \"S1\" under \"SAMP_ID\" is also on line 51; an ID is unique in its group.\n" },
        // Each part of a "+" combination is listed on its own.
        RuleCase { "combination",
                   "16 line 50 (SAMP) The abbreviation \"U+B\" under \"SAMP_TYPE\" is not in the ABBR group.\n" },
        RuleCase { "spaces_line", "5 line 6 (PROJ) Not every field is enclosed in double quotes.\n" },
        RuleCase { "tabs", "6 line 5 (PROJ) The fields are not separated by single commas.\n", false },
        RuleCase { "tabs_unquoted",
                   "5 line 46 (LOCA) Not every field is enclosed in double quotes.\n"
                   "6 line 46 (LOCA) The fields are not separated by single commas.\n" },
        RuleCase { "heading_repeated", "7 line 41 (LOCA) Heading \"LOCA_FDEP\" appears more than once.\n", false },
        RuleCase { "old_version", "", false },
        // A parent group the file lacks; a parent looked for by the keys of samples that
        // give no SAMP_ID; a parent without key fields.
        RuleCase { "parent_missing", "10c line 41 (SAMP) Could not find parent group LOCA.\n" },
        RuleCase { "parent_row", "10c line 60 (LLPL) No SAMP row has the key fields of this row.\n" },
        // A missing PROJ is rule 13 alone, not a missing parent of LOCA besides.
        RuleCase { "proj_missing", "13 line 0 (PROJ) The PROJ group is missing.\n" },
        // A sample named by its SAMP_ID alone names no LOCA row; one naming a hole not
        // there still breaks the rule.
        RuleCase { "sample_by_id", "10c line 54 (SAMP) No LOCA row has the key fields of this row.\n" },
        RuleCase { "parent_without_keys", 
                   "10c line 56 (ZZCH) The parent group ZZPA has no key fields in the DICT group or the AGS dictionary.\n", false },
        // Record links with an empty TRAN_RCON or TRAN_DLIM, and a link to a row not there.
        RuleCase { "links_without_rcon",
                   "11b line 7 (TRAN) TRAN_RCON missing.\n"
                   "11c line 53 (SAMP) The record link \"LOCA|BH9\" names no row of the file.\n", false },
        RuleCase { "links_without_dlim",
                   "11b line 7 (TRAN) TRAN_RCON missing.\n"
                   "11a line 52 (SAMP) TRAN_DLIM does not give the delimiter, so the record link cannot be read.\n", false },
        RuleCase { "links_kept", "", false },
        // A TRAN group without the TRAN_RCON heading, whether or not the file links records.
        RuleCase { "rcon_missing", "11b line 7 (TRAN) TRAN_RCON missing.\n" },
        // Five characters after the group's name, in a heading the DICT defines.
        RuleCase { "heading_field_part", 
                   "19a line 48 (LOCA) Heading \"LOCA_DEPTH\" is more than nine characters long or holds other than upper-case letters, digits and the underscore.\n"
                   "19b line 48 (LOCA) Heading \"LOCA_DEPTH\" has more than four characters after its group's name and the underscore.\n", false },
        RuleCase { "dict_first", 
                   "9 line 53 (ZZCH) Heading \"ZZCH_XTRA\" of a user-defined group is not in the file's DICT group.\n"
                   "10c line 57 (ZZCH) No ZZPA row has the key fields of this row.\n", false },
        RuleCase { "version_4_0", "", false },
        // Headings against the DICT: in a group that neither the standard dictionary nor
        // the file's DICT defines, each heading is rule 9, and no rule 18 as the file has
        // its DICT; an unknown heading of a standard group is rule 9 where the file has a
        // DICT; in a group the DICT gives headings but no GROUP row, the heading it lacks
        // is rule 9.
        RuleCase { "undefined_group_with_dict",
                   "9 line 62 (ZZUN) Heading \"LOCA_ID\" not found in DICT group or the standard AGS4 dictionary.\n"
                   "9 line 62 (ZZUN) Heading \"ZZUN_A\" not found in DICT group or the standard AGS4 dictionary.\n" },
        RuleCase { "standard_group_with_dict",
                   "9 line 62 (GEOL) Heading \"GEOL_XXX\" is neither in the AGS dictionary of the group nor in the file's DICT group.\n", false },
        RuleCase { "dict_headings_only",
                   "9 line 62 (ZZHD) Heading \"ZZHD_B\" not found in DICT group or the standard AGS4 dictionary.\n", false },
        // A group that a DICT after it defines is no rule 18; its heading the DICT lacks is
        // rule 9.
        RuleCase { "dict_after", "9 line 49 (ZZTS) Heading \"ZZTS_XTRA\" of a user-defined group is not in the file's DICT group.\n" },
        // In a group only the DICT defines, a heading of another group and one of its own
        // that the DICT does not list, each on the HEADING line.
        RuleCase { "dict_group_headings",
                   "9 line 57 (TEST) Heading \"LOCA_ID\" of a user-defined group is not in the file's DICT group.\n"
                   "9 line 57 (TEST) Heading \"TEST_COL\" of a user-defined group is not in the file's DICT group.\n" }));

// The breaches without their lines, sorted.
std::vector<std::string> withoutLines(const OrderedJson& answer)
{
    std::vector<std::string> out;
    for (const OrderedJson& breach : answer["breaches"])
        out.push_back(breach["rule"].get<std::string>() + " (" + breach["group"].get<std::string>() + ") " + breach["desc"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AgsDictionaries, TheFilesDictIsReadWhereverItStands)
{
    const OrderedJson first = server::checkAgsText(rulesFile("dict_first"));
    const OrderedJson last = server::checkAgsText(rulesFile("dict_last"));
    EXPECT_GT(first["count"], 0);
    EXPECT_EQ(first["count"], last["count"]);
    EXPECT_EQ(withoutLines(first), withoutLines(last)) << listedBreaches(last);
}

TEST(AgsDictionaries, TheServerCarriesTheShippedStandardDictionaries)
{
    const std::pair<const char*, const char*> files[] = { { "4.0.3", "4_0_3" }, { "4.0.4", "4_0_4" }, { "4.1", "4_1" },
                                                          { "4.1.1", "4_1_1" }, { "4.2", "4_2" } };
    ASSERT_EQ(server::standardAgsVersions().size(), std::size(files));
    for (const auto& [version, name] : files) {
        const std::string text = wholeFile(QStringLiteral(DRELK_SOURCE_DIR "/assets/ags/Standard_dictionary_v") + QString::fromUtf8(name)
                                          + QStringLiteral(".ags"));
        const server::AgsDictionary shipped = server::AgsDictionary::fromDictGroup(text);
        const server::StandardAgsDictionary carried = server::standardAgsDictionary(version);
        EXPECT_TRUE(carried.known);
        EXPECT_EQ(carried.version, version);
        ASSERT_EQ(carried.dictionary.groups().size(), shipped.groups().size()) << version;
        EXPECT_GT(shipped.groups().size(), 100u) << version;
        for (const auto& group : shipped.groups()) {
            const server::AgsGroupEntry* same = carried.dictionary.group(group->name);
            ASSERT_NE(same, nullptr) << version << " " << group->name;
            EXPECT_EQ(same->parent, group->parent) << version << " " << group->name;
            EXPECT_EQ(same->headings, group->headings) << version << " " << group->name;
        }
    }
    // Statuses as the dictionary marks them.
    const server::AgsGroupEntry* geol = server::standardAgsDictionary("4.1.1").dictionary.group("GEOL");
    ASSERT_NE(geol, nullptr);
    EXPECT_EQ(geol->parent, "LOCA");
    const server::AgsHeadingEntry& locaId = geol->headings[size_t(geol->indexOf("LOCA_ID"))];
    EXPECT_TRUE(locaId.key);
    EXPECT_FALSE(locaId.required);
    const server::AgsGroupEntry* tran = server::standardAgsDictionary("4.1.1").dictionary.group("TRAN");
    EXPECT_FALSE(tran->headings[size_t(tran->indexOf("TRAN_RCON"))].required);
    EXPECT_EQ(server::standardAgsDictionary("4.1.1").dictionary.group("PROJ")->parent, "");
}

TEST(AgsDictionaries, TheFilesVersionChoosesTheDictionaryAndTheLabelSaysWhich)
{
    EXPECT_EQ(server::checkAgsText(rulesFile("old_version"))["label"], "AGS 4 format rules and the AGS 4.0.3 standard dictionary");
    // "4.0" is AGS 4.0, whose dictionary is the 4.0.3 one.
    EXPECT_EQ(server::checkAgsText(rulesFile("version_4_0"))["label"], "AGS 4 format rules and the AGS 4.0.3 standard dictionary");
    const OrderedJson unknown = server::checkAgsText(rulesFile("unknown_version"));
    EXPECT_EQ(unknown["label"], "AGS 4 format rules and the AGS 4.1.1 standard dictionary (TRAN_AGS \"4.9\" is not a version of the standard)");
    EXPECT_EQ(unknown["count"], 0) << listedBreaches(unknown);
    EXPECT_EQ(server::checkAgsText("")["label"], "AGS 4 format rules and the AGS 4.1.1 standard dictionary (the file gives no TRAN_AGS version)");
    // A heading that 4.2 has and 4.0.3 has not.
    const server::AgsDictionary& older = server::standardAgsDictionary("4.0.3").dictionary;
    const server::AgsDictionary& newer = server::standardAgsDictionary("4.2").dictionary;
    EXPECT_GT(newer.groups().size(), older.groups().size());
    EXPECT_FALSE(server::standardAgsDictionary("4.3").known);
}

} // namespace

namespace {

// The text of a check's body read the quick way and the whole-document way alike.
TEST(AgsCheckBody, TheTextIsReadWhateverTheBodysForm)
{
    const std::string text = "\"GROUP\",\"PROJ\"\r\n\"DATA\",\"a\\\\b/é😀\"\t\u0001";
    const std::string dumped = OrderedJson { { "text", text } }.dump();
    EXPECT_EQ(server::agsTextOfBody(dumped), text);
    EXPECT_EQ(server::agsTextOfBody(OrderedJson { { "text", text } }.dump(2)), text);
    EXPECT_EQ(server::agsTextOfBody(R"({"text": "a\u00e9\ud83d\ude00\/b"})"), "a\u00e9\U0001F600/b");
    EXPECT_EQ(server::agsTextOfBody(R"({"other": 1, "text": "x"})"), "x");
    EXPECT_EQ(server::agsTextOfBody(R"({"text": "x", "other": 1})"), "x");
    EXPECT_EQ(server::agsTextOfBody(R"({"text": "x", "text": "y"})"), "y");
    EXPECT_EQ(server::agsTextOfBody(R"({"text": "x", "text": 2})"), std::nullopt);
    // Long runs of plain characters between escapes and characters of several bytes, as
    // an AGS file's lines are, each beginning where a word of the body may.
    for (size_t shift = 0; shift < 9; ++shift) {
        std::string lines(shift, 'a');
        for (int line = 0; line < 40; ++line)
            lines += "\"DATA\",\"BH" + std::to_string(line) + "\",\"Silty CLAY, \u00e9 \\ / brown\"\r\n";
        EXPECT_EQ(server::agsTextOfBody(OrderedJson { { "text", lines } }.dump()), lines) << shift;
    }
    EXPECT_EQ(server::agsTextOfBody(R"({"text": 4})"), std::nullopt);
    EXPECT_EQ(server::agsTextOfBody(R"({})"), std::nullopt);
    // Among them bytes that are not UTF-8: a stray continuation, an overlong form, a
    // surrogate, a cut sequence, a code past U+10FFFF.
    for (const char* broken : { R"({"text": "x)", R"({"text": "\ud83d"})", R"([1])", "", R"({"text": "x"} [)", R"({"text": "x",})",
                                R"({"text": "x", "a": })", "{\"text\": \"a\x80\"}",
                                "{\"text\": \"\xC0\xAF\"}", "{\"text\": \"\xED\xA0\x80\"}", "{\"text\": \"\xE2\x82\"}",
                                "{\"text\": \"\xF4\x90\x80\x80\"}" })
        EXPECT_THROW(server::agsTextOfBody(broken), server::HttpError) << broken;
}

} // namespace
