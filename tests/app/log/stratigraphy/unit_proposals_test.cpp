#include "app/log/stratigraphy/unit_proposals.h"

#include <gtest/gtest.h>

using namespace drelk;

namespace {

// Shared by all tests and not reset, so generated uuids stay distinct but their numbers depend on
// which tests ran before. Tests that check a uuid set their own.
int next = 0;

StratumEntry entry(const char* hole, kit::Json stratum, bool editable = true)
{
    // A uuid given by the test is kept; otherwise the entry gets the next one in the series s1, s2
    // and so on.
    if (!stratum.contains("uuid"))
        stratum["uuid"] = "s" + std::to_string(++next);
    return {.editable = editable, .hole = hole, .holeIdentifier = QString(hole).toUpper(), .stratum = stratum};
}

QString labelOf(const QString& pattern)
{
    if (pattern == "sst")
        return "Sandstone";
    if (pattern == "wsst")
        return "Weathered Sandstone";
    // Two patterns share one label, which lets a test check that groups with the same name end up
    // in the same unit.
    if (pattern == "clay" || pattern == "clay2")
        return "CLAY";
    return pattern.left(1).toUpper() + pattern.mid(1);
}

QString colourOf(const QString& pattern)
{
    // Not a real colour, but it shows in the result which pattern the colour was asked for.
    return "#" + pattern;
}

GeologyUnit unit(const char* code, const char* name = nullptr)
{
    kit::Json map = {{"code", code}};
    // Without a name the field is left out of the JSON, so the unit's name is absent rather than
    // empty.
    if (name)
        map["name"] = name;
    return GeologyUnit::fromJson(map);
}

} // namespace

TEST(UnitProposals, FillTest)
{
    // Letter case is ignored throughout. The classification code is trimmed but the pattern is
    // not. In a description fill must stand as a whole word, and letters, digits and underscores
    // around it count as part of the word, which rules out backfill, fill2 and fill_material.
    struct Case {
        kit::Json stratum;
        bool fill;
    } cases[] = {
        {{{"classification_code", " fill "}}, true},
        {{{"graphic_pattern", "Made_Ground"}}, true},
        {{{"graphic_pattern", "FILL"}}, true},
        {{{"graphic_pattern", " fill"}}, false}, // the pattern is not trimmed
        {{{"description", "Gravelly FILL: clay"}}, true},
        {{{"description", "backfill"}}, false},
        {{{"description", "fill_material, fill2"}}, false},
        {{{"description", "sand"}, {"classification_code", "SP"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFill(c.stratum), c.fill) << c.stratum.dump();
}

TEST(UnitProposals, GroupsByPatternAndFillMostStrataFirst)
{
    // The first stratum is fill by its description, the next two are natural. The fourth already
    // has a unit and the fifth has a blank pattern, so neither joins a group.
    const std::vector<StratumEntry> strata = {
        entry("h1", {{"graphic_pattern", " sand "}, {"description", "sand fill"}}),
        entry("h1", {{"graphic_pattern", "sand"}, {"description", "sand"}}),
        entry("h2", {{"graphic_pattern", "sand"}}),
        entry("h2", {{"graphic_pattern", "sand"}, {"geology_unit", "U1"}}),
        entry("h3", {{"graphic_pattern", "  "}}),
    };
    const std::vector<UnitGroup> groups = unitGroups(strata, labelOf);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id(), "sand|natural");
    EXPECT_EQ(groups[0].label(), "Sand");
    EXPECT_EQ(groups[0].strata.size(), 2u);
    // Counts distinct holes, here h1 and h2.
    EXPECT_EQ(groups[0].holes(), 2);
    EXPECT_EQ(groups[1].id(), "sand|fill");
    EXPECT_EQ(groups[1].label(), "Sand (fill)");
    EXPECT_EQ(groups[1].holes(), 1);
    // The group carries the record as it was given: " sand " is trimmed for the id but not in the
    // stratum.
    EXPECT_EQ(groups[1].strata[0].stratum, strata[0].stratum);
}

TEST(UnitProposals, UnitAlreadyUsedOnTheLegendWins)
{
    // One sandstone stratum lacks a unit, one has U1 and three have U2. The unit used most often
    // on the same pattern is proposed.
    std::vector<StratumEntry> strata = {entry("h1", {{"graphic_pattern", "sst"}})};
    for (const char* code : {"U1", "U2", "U2", "U2"})
        strata.push_back(entry("h2", {{"graphic_pattern", "sst"}, {"geology_unit", code}}));
    strata.push_back(entry("h2", {{"graphic_pattern", "clay"}, {"geology_unit", "U9"}}));
    strata.push_back(entry("h3", {{"graphic_pattern", "clay"}}));
    const std::vector<UnitProposal> proposals =
        proposeUnits(strata, {unit("U1"), unit("U2", "Sandstone unit")}, colourOf, labelOf);
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[0].unit.code, "U2");
    EXPECT_EQ(proposals[0].unit.name, "Sandstone unit");
    // The count covers the strata with the winning unit, not all four that have one, and the label
    // appears in lower case.
    EXPECT_EQ(proposals[0].note, "3 other sandstone strata are U2");
    EXPECT_FALSE(proposals[0].isNew);
    // A code in use that the project's list lacks is still no new unit.
    EXPECT_EQ(proposals[1].unit.code, "U9");
    EXPECT_FALSE(proposals[1].unit.name);
    EXPECT_EQ(proposals[1].note, "1 other clay stratum is U9");
    EXPECT_FALSE(proposals[1].isNew);
}

TEST(UnitProposals, NewUnitsForFillAndLegendsAreSharedByLaterGroups)
{
    // Seven strata form six groups. The two gravel strata are one fill group and come first for
    // their number; the other groups hold one each and keep the order in which they appear.
    const std::vector<StratumEntry> strata = {
        entry("h1", {{"graphic_pattern", "gravel"}, {"description", "FILL"}}),
        entry("h1", {{"graphic_pattern", "gravel"}, {"description", "fill"}}),
        entry("h1", {{"graphic_pattern", "made_ground"}}),
        entry("h1", {{"graphic_pattern", "wsst"}}),
        entry("h1", {{"graphic_pattern", "clay"}}),
        entry("h2", {{"graphic_pattern", "clay2"}}),
        entry("h2", {{"graphic_pattern", "silt"}}),
    };
    // WEATHERE is already taken, which forces a number onto the code derived from Weathered
    // Sandstone. S1 bears the name Silt and can be found by it.
    const std::vector<UnitProposal> proposals =
        proposeUnits(strata, {unit("WEATHERE"), unit("S1", "Silt")}, colourOf, labelOf);
    // Rows follow the order of the proposals. Fill takes the colour of made_ground even when the
    // group is gravel, and a later group reusing a new unit is still marked new, because the
    // project does not have that unit yet. clay2 keeps the colour of clay, which created CLAY.
    struct Expected {
        const char* code;
        const char* name;
        const char* colour;
        const char* note;
        bool isNew;
    } expected[] = {
        {"FILL", "Fill", "#made_ground", "a new unit for fill", true},
        {"FILL", "Fill", "#made_ground", "fill", true},
        {"WEATHERE2", "Weathered Sandstone", "#wsst", "a new unit named after the legend", true},
        {"CLAY", "CLAY", "#clay", "a new unit named after the legend", true},
        {"CLAY", "CLAY", "#clay", "same name as the legend", true},
        {"S1", "Silt", nullptr, "same name as the legend", false},
    };
    // Stops here on a different count, as the loop indexes expected by the position in proposals.
    ASSERT_EQ(proposals.size(), std::size(expected));
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(proposals[i].unit.code, expected[i].code);
        EXPECT_EQ(proposals[i].unit.name, expected[i].name);
        // A null colour in the table stands for a unit without a colour.
        EXPECT_EQ(proposals[i].unit.colour,
                  expected[i].colour ? std::optional<QString>(expected[i].colour) : std::nullopt);
        EXPECT_EQ(proposals[i].note, expected[i].note);
        EXPECT_EQ(proposals[i].isNew, expected[i].isNew);
    }
    EXPECT_EQ(proposals[0].group.id(), "gravel|fill");
    EXPECT_EQ(proposals[1].group.id(), "made_ground|fill");
}

TEST(UnitProposals, CodeFor)
{
    // Every call adds its result to this set, so the order of the calls matters: the second
    // weathered sandstone gets its 2 because the first took the plain code.
    QSet<QString> taken{"FILL"};
    // The first word in upper case, cut to eight characters. A number needed to make it unique is
    // added after the cut, so WEATHERE2 has nine.
    EXPECT_EQ(codeFor("Weathered Sandstone", taken), "WEATHERE");
    EXPECT_EQ(codeFor("weathered sandstone", taken), "WEATHERE2");
    EXPECT_EQ(codeFor("FILL", taken), "FILL2");
    // Nothing in this name can be used in a code, so the fallback UNIT applies.
    EXPECT_EQ(codeFor("— é —", taken), "UNIT");
    // Leading punctuation is skipped and the hyphen ends the word.
    EXPECT_EQ(codeFor("(clay-silt)", taken), "CLAY");
    EXPECT_TRUE(taken.contains("WEATHERE2"));
    EXPECT_TRUE(taken.contains("UNIT"));
}

TEST(UnitProposals, PlanPlacesNewUnitsByDepthAndSkipsLockedHoles)
{
    // Depths come as numbers and as text with blanks, and both have to count. b2 lies in a hole
    // that cannot be edited: it takes part in the mean depth of the sand, (3 + 5 + 4) / 3 = 4, but
    // may not be written.
    const std::vector<StratumEntry> strata = {
        entry("h1", {{"uuid", "a"}, {"geology_unit", "A"}, {"top_depth", 1}}),
        entry("h1", {{"uuid", "c"}, {"geology_unit", " C "}, {"top_depth", "9"}}),
        entry("h1", {{"uuid", "b1"}, {"graphic_pattern", "sand"}, {"top_depth", 3}}),
        entry("h2", {{"uuid", "b2"}, {"graphic_pattern", "sand"}, {"top_depth", " 5 "}}, false),
        entry("h2", {{"uuid", "b3"}, {"graphic_pattern", "sand"}, {"top_depth", 4}}),
        entry("h1", {{"uuid", "d"}, {"graphic_pattern", "clay"}, {"top_depth", 20}}),
        entry("h1", {{"uuid", "e"}, {"graphic_pattern", "silt"}, {"top_depth", 2}}),
    };
    const std::vector<UnitGroup> groups = unitGroups(strata, labelOf);
    ASSERT_EQ(groups.size(), 3u);
    QHash<QString, std::optional<GeologyUnit>> choice;
    choice["sand|natural"] = unit("B", "Sand");
    // An empty choice leaves the group without a unit. Its stratum d then appears neither in the
    // writes nor among the skipped.
    choice["clay|natural"] = std::nullopt;
    // A is already in the project, so this choice adds a write but no second A to the list.
    choice["silt|natural"] = unit("A");
    const AssignmentPlan plan = planAssignment(groups, choice, {unit("A"), unit("C"), unit("Z")}, strata);

    QStringList codes;
    for (const GeologyUnit& u : plan.units)
        codes << u.code;
    // Z has no strata and counts as -1; B (mean 4 m) goes between A and C.
    EXPECT_EQ(codes, QStringList({"A", "B", "C", "Z"}));
    EXPECT_EQ(plan.units[1].name, "Sand");

    // The groups hold five strata: three sand, one clay and one silt. Taking away the locked b2
    // and the undecided clay leaves three writes, in the order of the groups.
    ASSERT_EQ(plan.writes.size(), 3u);
    const auto write = [](const AssignmentWrite& w) { return w.code + "," + w.hole + "," + w.stratum; };
    EXPECT_EQ(write(plan.writes[0]), "B,h1,b1");
    EXPECT_EQ(write(plan.writes[1]), "B,h2,b3");
    EXPECT_EQ(write(plan.writes[2]), "A,h1,e");
    // Lists only strata that would have been written if their hole were editable.
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].stratum["uuid"], "b2");
}
