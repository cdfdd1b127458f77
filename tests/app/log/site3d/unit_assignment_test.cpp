// The unit assignment's rules that need no database: which holes may be written, the
// pattern labels, and the options and texts of new units.

#include "app/log/reference.h"
#include "app/log/site3d/unit_assignment.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;

TEST(UnitAssignmentRulesTest, WritableHoles)
{
    // A hole is writable only when it is held here, is not locked and its investigation is open.
    // Absent fields do not block: two empty objects with the hole held give true. The lock counts
    // only as the boolean true, so the text "yes" leaves the hole writable. A final status blocks,
    // and is_editable false blocks even with a draft status.
    struct Case {
        const char* hole;
        bool heldHere;
        const char* investigation;
        bool writable;
    } cases[]{
        {"{}", true, "{}", true},
        {R"({"is_locked": true})", true, "{}", false},
        {R"({"is_locked": "yes"})", true, "{}", true},
        {"{}", false, "{}", false},
        {"{}", true, R"({"status": "final"})", false},
        {"{}", true, R"({"status": "draft", "is_editable": false})", false},
        {"{}", true, R"({"is_editable": true})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strataWritable(Json::parse(c.hole), c.heldHere, Json::parse(c.investigation)), c.writable)
            << c.hole << " " << c.investigation;
}

TEST(UnitAssignmentRulesTest, LabelsOptionsAndNewUnits)
{
    // Only clay has a name in the reference. A code without one is turned into a label from its
    // own text, silty_sand becoming "Silty sand", and an empty code stays empty.
    const Reference reference(Json{{"ground_patterns", Json::array({Json{{"code", "clay"}, {"name", "Clay (CL)"}}})}});
    EXPECT_EQ(patternLabel(reference, "clay"), "Clay (CL)");
    EXPECT_EQ(patternLabel(reference, "silty_sand"), "Silty sand");
    EXPECT_EQ(patternLabel(reference, ""), "");

    // The stratum has a legend but no geology unit, which is what makes the assignment propose a
    // new unit for it.
    const std::vector<StratumEntry> rows{
        {.editable = true, .hole = "h1", .holeIdentifier = "BH1",
         .stratum = Json{{"uuid", "s1"}, {"top_depth", 1}, {"graphic_pattern", "silty_sand"}}},
    };
    const auto label = [&](const QString& code) { return patternLabel(reference, code); };
    const auto colour = [&](const QString& code) { return patternColour(reference, code); };
    UnitAssignment assignment(rows, {GeologyUnit{.code = "CL", .name = "Clay", .colour = {}, .notes = {}}}, label, colour);
    ASSERT_EQ(assignment.fresh().size(), 1u);
    // The key is generated by the assignment, so the test reads it back and does not assume its
    // form.
    const QString key = assignment.fresh().front().key;
    // The group is named by its pattern code and "natural", and the proposed unit is already its
    // choice before anything is picked.
    EXPECT_EQ(assignment.choice("silty_sand|natural"), key);
    // The name is edited in place with spaces around it; the option label and the finished unit
    // below must both show it trimmed.
    assignment.freshUnit(key)->name = "  Silty sand ";
    // Options are read after the rename, existing units first and the new one last.
    const std::vector<UnitOption> options = assignment.options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].label, "CL · Clay");
    EXPECT_EQ(options[1].label, "New: " + key + " · Silty sand");
    const auto unit = assignment.unitFor(key);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->name, QString("Silty sand"));
    EXPECT_FALSE(unit->colour);
    // A listed code returns its own unit, an unlisted one still returns a unit but without a name,
    // and no code returns nothing.
    EXPECT_EQ(assignment.unitFor(QString("CL"))->name, QString("Clay"));
    EXPECT_EQ(assignment.unitFor(QString("XX"))->name, std::nullopt);
    EXPECT_FALSE(assignment.unitFor(std::nullopt));
    EXPECT_EQ(assignment.summary(), "1 stratum will be given a unit.");
}

// With no group to give a unit, the dialog says why: every stratum with a legend has a
// unit, or some strata have neither, and units are proposed from legends.
TEST(UnitAssignmentRulesTest, NothingToAssignSaysWhy)
{
    const Reference reference(Json::object());
    const auto label = [&](const QString& code) { return patternLabel(reference, code); };
    const auto colour = [&](const QString& code) { return patternColour(reference, code); };
    // The four strata cover a legend with a unit, a unit alone, neither, and both fields present
    // but blank. None has a legend that still lacks a unit, so no mix of them forms a group.
    const Json assigned{{"uuid", "a"}, {"graphic_pattern", "clay"}, {"geology_unit", "CL"}};
    const Json unitOnly{{"uuid", "b"}, {"geology_unit", "CL"}};
    const Json bare{{"uuid", "c"}, {"description", "Stiff grey CLAY"}};
    const Json blank{{"uuid", "d"}, {"graphic_pattern", "  "}, {"geology_unit", ""}};
    struct Case {
        const char* name;
        std::vector<Json> strata;
        int bare;
        QString text;
    };
    // Bare counts the strata with neither field, and the count picks the wording: 0 gives the
    // fixed noGroups text, 1 the singular sentence and 2 the plural.
    const std::vector<Case> cases{
        {"all assigned", {assigned, unitOnly}, 0, UnitAssignment::noGroups},
        {"one bare", {assigned, bare}, 1,
         "1 stratum has neither a legend nor a geology unit, and units are proposed from legends: give them legends "
         "or units on their logs first."},
        {"blank texts count as none", {bare, blank, assigned}, 2,
         "2 strata have neither a legend nor a geology unit, and units are proposed from legends: give them legends "
         "or units on their logs first."},
    };
    for (const Case& c : cases) {
        std::vector<StratumEntry> rows;
        for (const Json& stratum : c.strata)
            rows.push_back({.editable = true, .hole = "h", .holeIdentifier = "BH1", .stratum = stratum});
        // No existing units are passed, so the code CL on a stratum counts as assigned without
        // being in the unit list.
        const UnitAssignment assignment(rows, {}, label, colour);
        EXPECT_TRUE(assignment.groups().empty()) << c.name;
        EXPECT_EQ(assignment.bare(), c.bare) << c.name;
        EXPECT_EQ(assignment.emptyText(), c.text) << c.name;
        // Without groups there is nothing to write, so applying stays off even though every row is
        // editable.
        EXPECT_FALSE(assignment.canApply()) << c.name;
    }
}
