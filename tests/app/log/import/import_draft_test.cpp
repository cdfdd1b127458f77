/*
 * Checks how an AGS file or a Corvek JSON document becomes an ImportDraft: holes with a header and
 * tables of records, plus messages about what was not brought in. AGS text is decoded and parsed
 * into an AgsFile before ImportDraft::fromAgs reads it, while ImportDraft::fromCorvek takes parsed
 * JSON directly. Two fixtures carry most of the AGS cases, one in good order and one with flaws,
 * and short inline texts cover hole types and material types. Problems go to one of three places:
 * the draft's messages, the notes of a hole, or an "_unread" list inside the record concerned.
 */
#include "app/log/import/ags_file.h"
#include "app/log/import/ags_hole_type.h"
#include "app/log/import/import_draft.h"
#include "tests/app/log/import/ags_fixtures.h"

#include "core/src/json_values.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Json keeps its keys in the order they were put in, so the lists compared with this also fix the
// order of the tables, not just which ones are there.
QStringList tablesOf(const ImportHole& hole) {
    QStringList keys;
    for (const auto& [key, rows] : hole.records.items())
        keys << QString::fromStdString(key);
    return keys;
}

// Decodes and parses the fixture again at each call, so no test sees a draft another one has
// touched.
ImportDraft fixtureDraft() { return ImportDraft::fromAgs(AgsFile::parse(decodeAgsText(agsBytes("draft.ags")))); }

} // namespace

// Two spellings name the same hole when their keys are equal. Case, spaces, hyphens and
// underscores drop out, but zeros count: "bh-01" gives BH01, which is a different hole from BH1.
TEST(ImportHole, keyKeepsLettersAndDigits) {
    EXPECT_EQ(ImportHole::key("bh-01"), "BH01");
    EXPECT_EQ(ImportHole::key("BH 01"), "BH01");
    EXPECT_EQ(ImportHole::key(" bh_1 "), "BH1");
    EXPECT_NE(ImportHole::key("BH1"), ImportHole::key("BH01"));
}

TEST(ImportDraftFromAgs, holesAndHeaders) {
    const ImportDraft draft = fixtureDraft();
    ASSERT_EQ(draft.holes.size(), 3u);
    const ImportHole& bh1 = draft.holes[0];
    EXPECT_EQ(bh1.identifier, "bh-1");
    // The expected time is worked out when the test runs, because 08:30 is taken as local time and
    // stored as UTC. In a zone ten hours ahead it becomes 22:30 on 5 March; a fixed string would
    // hold in one zone only. The start date has no time and stays a plain date.
    const QString completed =
        QDateTime(QDate(2024, 3, 6), QTime(8, 30)).toUTC().toString(Qt::ISODateWithMs);
    // The same reason for ending a hole goes to borehole_data here and to test_pit_data for the
    // trial pit below, so the location type decides the nested map as well as the label.
    EXPECT_EQ(bh1.header, Json::parse(R"({"location_type": "borehole",
        "ags_type": {"code": "BH", "type": "borehole"}, "easting": 300100.5, "northing": 6200200.25,
        "ground_level": 12.3, "final_depth": 15.0, "started_at": "2024-03-05", "completed_at": ")" +
                                      completed.toStdString() + R"(", "remarks": "Near gate",
        "borehole_data": {"termination_reason": "Target depth", "corehole_break_depth": 3.0},
        "ags_project_id": "P1", "ags_project": {"PROJ_NAME": "Quarry Road"}})"));
    EXPECT_EQ(tablesOf(bh1), (QStringList{"strata", "samples", "tests", "boring_methods", "core_runs",
                                          "discontinuities", "weathering_bands", "groundwater", "comments"}));

    const ImportHole& tp1 = draft.holes[1];
    EXPECT_EQ(tp1.identifier, "TP1");
    // 05/03/2024 is no ISO date; a test pit gets no coring break depth.
    EXPECT_EQ(tp1.header, Json::parse(R"({"location_type": "trial_pit",
        "ags_type": {"code": "TP", "type": "trial_pit"}, "final_depth": 2.5,
        "test_pit_data": {"termination_reason": "Refusal on rock"}, "ags_project_id": "P1",
        "ags_project": {"PROJ_NAME": "Quarry Road"}})"));
    // The bad date costs the hole only that one field, and the note quotes the value and its line
    // so that it can be found in the file.
    EXPECT_EQ(tp1.notes, QStringList{"LOCA_STAR \"05/03/2024\" on line 12 is not a date; the hole comes in without it."});

    // A hole named only by other groups has only the file's project identifier in its
    // header; rows without LOCA_ID are dropped.
    const ImportHole& bh2 = draft.holes[2];
    EXPECT_EQ(bh2.identifier, "BH2");
    EXPECT_EQ(bh2.header, Json::parse(R"({"ags_project_id": "P1", "ags_project": {"PROJ_NAME": "Quarry Road"}})"));
    EXPECT_EQ(tablesOf(bh2), (QStringList{"strata", "core_runs"}));
    // The first hole holds 21 of these: 3 strata, 3 samples, 4 tests, 3 boring methods, 3 core
    // runs, 2 discontinuities and one row in each of three more tables. The other 4 belong to the
    // other holes.
    EXPECT_EQ(draft.recordCount(), 25);
    // Groups without a table are gathered into one message for the whole draft, not one for each
    // hole.
    EXPECT_EQ(draft.messages, QStringList{"Not brought in (no table for them yet): MOND, ISAT."});
}

TEST(ImportDraftFromAgs, holeTypesFromTheCodesTheirAbbreviationsOrAsTheyStand) {
    struct Case {
        const char *code, *description, *type;
    };
    // The code is looked up first, trimmed and without regard to case, so " ws " is a borehole.
    // Where it is not known, the description decides: "Q9" is a borehole as "Cable percussion
    // borehole" but stays "Q9" as "Spare". What is left over keeps its own case, trimmed, so " zz
    // " gives "zz".
    for (const Case& c : std::initializer_list<Case>{
             {"TP", "", "trial_pit"},          {" ws ", "", "borehole"},       {"CP", "", "borehole"},
             {"CP+RC", "", "borehole"},        {"WLS", "", "borehole"},        {"DP", "", "borehole"},
             {"CPT", "", "cpt"},               {"PZ", "", "monitoring_well"},  {"TT", "", "trial_pit"},
             {"XT", "Trial trench", "trial_pit"}, {"S1", "Standpipe piezometer", "monitoring_well"},
             {"Q9", "Cable percussion borehole", "borehole"}, {"Q9", "Spare", "Q9"}, {" zz ", "", "zz"}})
        EXPECT_EQ(holeTypeOfAgsCode(c.code, c.description), c.type) << c.code << " " << c.description;

    // In a file, the description is the ABBR group's for LOCA_TYPE; the code is kept with
    // the type it was read as.
    const ImportDraft draft = ImportDraft::fromAgs(AgsFile::parse(QStringLiteral(
        "\"GROUP\",\"ABBR\"\n\"HEADING\",\"ABBR_HDNG\",\"ABBR_CODE\",\"ABBR_DESC\"\n\"UNIT\",\"\",\"\",\"\"\n"
        "\"TYPE\",\"X\",\"X\",\"X\"\n\"DATA\",\"LOCA_TYPE\",\"XT\",\"Trial trench\"\n"
        "\"DATA\",\"HDPH_TYPE\",\"ZZ\",\"Trial pit\"\n\n"
        "\"GROUP\",\"LOCA\"\n\"HEADING\",\"LOCA_ID\",\"LOCA_TYPE\"\n\"UNIT\",\"\",\"\"\n\"TYPE\",\"ID\",\"PA\"\n"
        "\"DATA\",\"T1\",\"XT\"\n\"DATA\",\"Z1\",\"ZZ\"\n\"DATA\",\"N1\",\"\"\n")));
    // The holes come in the order of their LOCA rows: T1, Z1, N1. The checks below rely on that
    // order.
    ASSERT_EQ(draft.holes.size(), 3u);
    EXPECT_EQ(draft.holes[0].header, Json::parse(R"({"location_type": "trial_pit",
        "ags_type": {"code": "XT", "type": "trial_pit", "description": "Trial trench"}})"));
    EXPECT_EQ(draft.holes[1].header, Json::parse(R"({"location_type": "ZZ", "ags_type": {"code": "ZZ", "type": "ZZ"}})"))
        << "another heading's abbreviation describes no hole type";
    // A hole of no LOCA_TYPE shows as a borehole and remembers that its file gave no code.
    EXPECT_EQ(draft.holes[2].header, Json::parse(R"({"location_type": "borehole", "ags_type": {"type": "borehole"}})"));
}

TEST(ImportDraftFromAgs, recordsOfEachGroup) {
    const ImportDraft draft = fixtureDraft();
    // Stops here when there is no hole, since the next line would otherwise reach into an empty
    // vector.
    ASSERT_FALSE(draft.holes.empty());
    // Reading a key through a const Json does not add it, so each table named below must exist.
    // The test of holes and headers checks that list of tables.
    const Json& r = draft.holes[0].records;
    // A value that is not there leaves its key out instead of giving null: the third stratum has
    // no graphic_pattern or classification_code.
    EXPECT_EQ(r["strata"], Json::parse(R"([
        {"top_depth": 0.0, "bottom_depth": 1.2, "description": "FILL: gravelly sand", "graphic_pattern": "sandy_clay_fill",
         "classification_code": "SC", "geology_unit": "Made ground", "material_type": "fill", "boundary_type": "solid"},
        {"top_depth": 1.2, "bottom_depth": 5.0, "description": "Silty CLAY with BACKFILL", "graphic_pattern": "cl",
         "classification_code": "CL", "geology_unit": "Alluvium", "geology_unit_2": "Upper", "remarks": "soft",
         "material_type": "soil", "boundary_type": "solid"},
        {"top_depth": 5.0, "bottom_depth": 15.0, "description": "weathered SANDSTONE", "geology_unit": "Hawkesbury",
         "material_type": "rock", "boundary_type": "solid"}])"));
    // The first number, U1.50, matches the code U followed by the top depth 1.5 with two decimals,
    // and the third matches its ags_sample_id, ID7. The code ZZ is read as disturbed, but ags_type
    // keeps the code itself so that it is not lost.
    EXPECT_EQ(r["samples"], Json::parse(R"([
        {"sample_number": "U1.50", "sample_type": "undisturbed_100",
         "ags_type": {"type": "undisturbed_100", "code": "U", "description": "Undisturbed"},
         "top_depth": 1.5, "bottom_depth": 1.95, "recovery_percent": 80.0},
        {"sample_number": "S2", "sample_type": "disturbed", "ags_type": {"type": "disturbed", "code": "D"},
         "top_depth": 3.0, "bottom_depth": 3.5, "remarks": "bag"},
        {"sample_number": "ID7", "sample_type": "disturbed", "ags_type": {"type": "disturbed", "code": "ZZ"},
         "top_depth": 4.0, "ags_sample_id": "ID7"}])"));
    // An SPT can come with its blows in result_data or with just a value, here 17. The vane test
    // has its peak of 45 twice, as result_value and beside the remoulded strength in result_data.
    EXPECT_EQ(r["tests"], Json::parse(R"([
        {"test_type": "SPT", "depth": 1.5, "result_data": {"blows": [3, 7, 11], "penetrations_mm": [150, 150, 150],
         "observations": ["normal", "normal", "normal"]}, "remarks": "note"},
        {"test_type": "SPT", "depth": 4.5, "result_value": 17.0, "remarks": "N=17"},
        {"test_type": "VST", "depth": 2.0, "result_value": 45.0, "result_unit": "kPa",
         "result_data": {"peak_strength_kpa": 45.0, "remoulded_strength_kpa": 20.0}},
        {"test_type": "PP", "depth": 0.5, "result_value": 150.0, "result_unit": "kPa"}])"));
    // The rows are not sorted by depth: the coring from 3.0 to 5.2 m comes after the one that
    // starts at 5.2 m.
    EXPECT_EQ(r["boring_methods"], Json::parse(R"([
        {"top_depth": 0.0, "bottom_depth": 3.0, "method_code": "wb2", "method_name": "Washbore with bentonite",
         "diameter_mm": 100.0, "equipment": "Rig 4"},
        {"top_depth": 5.2, "bottom_depth": 15.0, "method_code": "NMLC", "method_name": "NMLC rock coring"},
        {"top_depth": 3.0, "bottom_depth": 5.2, "method_code": "HQ", "method_name": "HQ wireline coring"}])"));
    // A recovery figure that is missing is left out, not set to 0: the second run has only its
    // tcr_percent, and the third has none of the three.
    EXPECT_EQ(r["core_runs"], Json::parse(R"([
        {"run_number": "R1", "top_depth": 5.2, "bottom_depth": 6.7, "tcr_percent": 100.0, "scr_percent": 90.0,
         "rqd_percent": 75.0, "boundary_type": "solid"},
        {"run_number": "R2", "top_depth": 6.7, "bottom_depth": 8.2, "tcr_percent": 98.0, "boundary_type": "solid"},
        {"run_number": "R3", "top_depth": 8.2, "bottom_depth": 9.7, "boundary_type": "solid", "remarks": "lost"}])"));
    // Run numbers belong to their hole: the second run here is R2, although the first hole already
    // has R1 to R3.
    EXPECT_EQ(draft.holes[2].records["core_runs"][1]["run_number"], "R2");
    EXPECT_EQ(r["discontinuities"], Json::parse(R"([
        {"depth": 6.1, "defect_type": "joint", "angle_deg": 30.0, "dip_direction_deg": 120.0, "defect_set": "S1"},
        {"depth": 7.0, "end_depth": 7.1, "defect_type": "other"}])"));
    EXPECT_EQ(r["weathering_bands"], Json::parse(R"([{"top_depth": 5.0, "bottom_depth": 8.0, "weathering": "HW"}])"));
    EXPECT_EQ(r["groundwater"], Json::parse(R"([{"depth": 4.2, "observation_type": "encountered",
        "observed_at": "2024-03-05", "remarks": "seepage"}])"));
    EXPECT_EQ(r["comments"], Json::parse(R"([{"top_depth": 2.0, "bottom_depth": 2.5, "category": "geology", "comment": "Cobbles"}])"));
}

TEST(ImportDraftFromAgs, onlyKnownGroupsGiveNoMessage) {
    // The parser also takes fields without quotes and groups without UNIT and TYPE rows. PROJ,
    // ABBR and DICT give no records of their own, yet they are not reported as left out.
    const ImportDraft draft = ImportDraft::fromAgs(
        AgsFile::parse("GROUP,PROJ\nGROUP,LOCA\nHEADING,LOCA_ID\nDATA,BH1\nGROUP,ABBR\nGROUP,DICT\n"));
    EXPECT_TRUE(draft.messages.isEmpty());
    ASSERT_EQ(draft.holes.size(), 1u);
    EXPECT_EQ(draft.recordCount(), 0);
}

TEST(ImportDraftFromCorvek, locationsAndTables) {
    // Each entry tries one case: an identifier that is a number, one that is blank, one that is
    // missing, an entry that is no object, and one with spaces around its name. Two of the five
    // become holes. Inside the first, "samples" is empty, "photos" and "secrets" are lists of no
    // known kind, and "notes" is plain text.
    const Json document = Json::parse(R"({"locations": [
        {"identifier": 12, "status": "completed", "final_depth": 5, "borehole_data": {"plunge_deg": 60},
         "strata": [{"uuid": "u1", "id": 4, "top_depth": 0, "remarks": null, "description": "Clay"}, "text"],
         "samples": [], "photos": [{"name": "x"}], "secrets": [{"sql": "drop"}], "notes": "free text"},
        {"identifier": "   "},
        {"final_depth": 3},
        "not a location",
        {"identifier": " BH-2 ", "tests": ["only text"], "photos": [{}]}]})");
    const ImportDraft draft = ImportDraft::fromCorvek(document, {"From the server."});
    ASSERT_EQ(draft.holes.size(), 2u);
    EXPECT_EQ(draft.holes[0].identifier, "12");
    EXPECT_EQ(draft.holes[0].header,
              Json::parse(R"({"status": "completed", "final_depth": 5, "borehole_data": {"plunge_deg": 60}})"));
    // The row loses its uuid, its id and its null remarks, and the entry that is only text is
    // dropped. The empty samples list gives no table at all.
    EXPECT_EQ(draft.holes[0].records, Json::parse(R"({"strata": [{"top_depth": 0, "description": "Clay"}]})"));
    EXPECT_EQ(draft.holes[1].identifier, "BH-2");
    // A list that had entries keeps its table even when none of them can be used, unlike the empty
    // list above.
    EXPECT_EQ(draft.holes[1].records, Json::parse(R"({"tests": []})"));
    // Tables that are no record kind are not taken, and are named.
    EXPECT_EQ(draft.messages,
              (QStringList{"From the server.", "Not brought in (no table for them yet): photos, secrets."}));
    // A document that is not an object gives a draft without holes and does not throw.
    EXPECT_TRUE(ImportDraft::fromCorvek(Json::array(), {}).holes.empty());
}

// The material type from the main constituent where the description names it in
// capitals; from the whole description where it does not.
TEST(ImportDraftFromAgs, materialTypeFromTheMainConstituent) {
    // In "Firm brown CLAY with SANDSTONE cobbles" the capitals make CLAY decide, so it is soil. In
    // "SANDY CLAY WITH SANDSTONE GRAVEL" capitals single nothing out, the whole text is searched
    // and SANDSTONE makes it rock. An empty description falls back to soil.
    const std::pair<const char*, const char*> cases[] = {
        {"Firm brown CLAY with gravel of sandstone", "soil"},
        {"Medium strong grey SILTSTONE", "rock"},
        {"MADE GROUND: brick, tile and CONCRETE", "fill"},
        {"Firm brown CLAY with SANDSTONE cobbles", "soil"},
        {"Silty CLAY with BACKFILL", "soil"},
        {"FILL: gravelly sand", "fill"},
        {"weathered SANDSTONE", "rock"},
        {"made ground of sandy clay", "fill"}, // no capitals: the whole description
        {"SANDY CLAY WITH SANDSTONE GRAVEL", "rock"}, // all in capitals: the whole description
        {"sandy clay, made ground", "fill"},
        {"Dense brown SAND, made ground below", "soil"},
        {"", "soil"},
    };
    for (const auto& [description, type] : cases) {
        // There is no LOCA group; the GEOL row alone brings the hole in. The description is quoted
        // because some of them contain commas, which would otherwise split the field.
        const ImportDraft draft = ImportDraft::fromAgs(AgsFile::parse(
            QStringLiteral("GROUP,GEOL\nHEADING,LOCA_ID,GEOL_TOP,GEOL_DESC\nDATA,BH1,0,\"%1\"\n").arg(QString::fromUtf8(description))));
        ASSERT_EQ(draft.holes.size(), 1u);
        EXPECT_EQ(draft.holes[0].records["strata"][0]["material_type"], type) << description;
    }
}

// A file with flaws: each is named with its line, and nothing it leaves out goes unsaid.
TEST(ImportDraftFromAgs, flawsOfTheFileAreNamed) {
    // The line numbers in the expected texts are those of the fixture, so adding or removing a
    // line in it changes them.
    const ImportDraft draft = ImportDraft::fromAgs(AgsFile::parse(decodeAgsText(agsBytes("flawed.ags"))));
    ASSERT_EQ(draft.holes.size(), 3u);
    const ImportHole& bh1 = draft.holes[0];
    // Two LOCA rows of one hole: the later one's values are taken, and which one is said.
    EXPECT_EQ(bh1.notes, QStringList{"LOCA rows on lines 11 and 13 both name this hole: line 13's values are taken, "
                                     "line 11's only where line 13 has none."});
    // The default of 0.0 turns a missing key into a plain mismatch, as 0 is none of the values
    // expected here.
    EXPECT_EQ(bh1.header.value("easting", 0.0), 300111.0);
    EXPECT_EQ(bh1.header.value("northing", 0.0), 6200200.25);
    EXPECT_EQ(bh1.header.value("final_depth", 0.0), 12.0);
    // Degrees, minutes and seconds read as decimal degrees.
    EXPECT_NEAR(bh1.header.value("latitude", 0.0), -(27 + 28 / 60.0 + 4.1243 / 3600), 1e-12);
    // One minute is 1/60 and one second 1/3600 of a degree, so this is about 153.02514. For the
    // latitude above, the minus sign covers the whole sum and gives about -27.46781; applied to
    // the degrees alone it would move the hole north.
    EXPECT_NEAR(bh1.header.value("longitude", 0.0), 153 + 1 / 60.0 + 30.5 / 3600, 1e-12);
    EXPECT_EQ(bh1.header["ags_project"], Json::parse(R"({"PROJ_NAME": "Rail corridor", "PROJ_CLNT": "Transport Authority",
        "PROJ_ENG": "Coast Geotechnics"})"));
    // The hole has LOCA rows of its own, and that is what listed records.
    EXPECT_TRUE(bh1.listed);
    // A value that is not a number: left out of its record, with the reason kept for the plan.
    EXPECT_EQ(bh1.records["strata"][1], Json::parse(R"({"top_depth": 1.2, "description": "Silty SAND",
        "material_type": "soil", "boundary_type": "solid", "_unread": ["GEOL_BASE \"abc\" on line 20 is not a number"]})"));
    EXPECT_EQ(bh1.records["samples"][0]["ags_sample_id"], "R77-BH1-D1");
    // The reason travels inside the record under "_unread", and the plan takes it from there to
    // explain what is missing.
    EXPECT_EQ(bh1.records["samples"][0]["_unread"], Json::parse(R"(["SAMP_RECV \"ninety\" on line 28 is not a number"])"));

    const ImportHole& bh2 = draft.holes[1];
    // The unreadable easting is left out altogether; a 0 in its place would look like a real
    // position.
    EXPECT_FALSE(bh2.header.contains("easting"));
    // A latitude that is already in decimal degrees passes through unchanged.
    EXPECT_EQ(bh2.header.value("latitude", 0.0), -27.468);
    EXPECT_EQ(bh2.notes, QStringList{"LOCA_NATE \"east\" on line 12 is not a number; the hole comes in without it."});
    // A hole that only GEOL names is not listed.
    EXPECT_EQ(draft.holes[2].identifier, "BH9");
    EXPECT_FALSE(draft.holes[2].listed);
    // The missing LOCA row is not noted here. The plan warns of it, and only when the hole is new
    // to the log.
    EXPECT_TRUE(draft.holes[2].notes.isEmpty());
}
