/*
 * Checks the flat list of rows that buildTree makes from projects, investigations, holes, sections
 * and record counts, and the order in which sortProjects puts projects. Data holds a shared set of
 * inputs; a test makes its own copy, changes it where needed and calls build() with the ids of the
 * expanded rows, a search text or recent projects. lines() then writes the rows as text, so a
 * whole tree is compared at once, while the documents and investigations that rows carry are
 * checked by row index. Expansion works through row ids alone, so the ids in the expanded sets
 * must be spelt exactly as buildTree writes them.
 */
#include "app/desktop/project_explorer/build_tree.h"
#include "app/desktop/project_explorer/project_sort.h"
#include "tests/app/desktop/project_explorer/tree_fixture.h"

#include <gtest/gtest.h>

using namespace drelk;
using namespace tree_test;

namespace {

// A row without an icon, such as a heading, reads "-".
QString iconName(const std::optional<TreeIcon>& icon)
{
    // The names are looked up by the enumerator's number, so they must stand in the order of
    // TreeIcon. An enumerator added or moved there needs the same change here, or the index gives
    // a wrong name or runs past the end.
    static const char* names[] = {"closed", "open", "doc", "borehole", "pit", "pin", "layers",
                                  "table", "picture", "map", "chart", "cube", "report", "section"};
    return icon ? QString::fromLatin1(names[static_cast<int>(*icon)]) : QStringLiteral("-");
}

// One line per row: depth, id, label, detail, icon, then "*" when unsent and "@" holder.
QStringList lines(const std::vector<TreeNode>& rows)
{
    QStringList out;
    for (const TreeNode& r : rows) {
        // The depth fills %1 first; the call with four strings then fills %2 to %5 in one pass, so
        // a "%" followed by a digit inside a label is not taken for a placeholder.
        QString line = QStringLiteral("%1 %2 | %3 | %4 | %5")
                           .arg(r.depth)
                           .arg(r.id, r.label, r.detail.value_or(QStringLiteral("-")), iconName(r.icon));
        if (r.unsent)
            line += QStringLiteral(" *");
        if (r.lockedBy)
            line += QStringLiteral(" @") + *r.lockedBy;
        out << line;
    }
    return out;
}

// The inputs cover the states a row can show. In p1, hole h1 is held by another device, h2 is
// locked and h3 has an unsent record; p2 is not yet synced; p3 has two investigations.
struct Data {
    // "tests:spt" counts a part of "tests" and is not added again: the Soil row of h1 shows 5,
    // from 3 strata and 2 tests. The one unsent record of h3 marks its own row and also that of
    // its investigation l1.
    HoleCountsByHole counts{
        {"h1", HoleCounts{.counts = {{"strata", 3}, {"tests", 2}, {"tests:spt", 2}, {"photos", 4}, {"dcp", 1}}}},
        {"h3", HoleCounts{.counts = {{"core_runs", 1}}, .unsent = 1}},
    };
    // Holes are listed under the uuid of their investigation; l2 and l4 have no entry, which means
    // no holes. The claim of "this-device" on h3 shows no holder, while the tablet's claim on h1
    // does. The depths 12, 12.5 and none give "12.0 m", "12.50 m" and no detail.
    TreeHoles holes{{"l1",
                     {hole("h1", "l1", Json{{"identifier", "BH01"}, {"final_depth", 12}},
                           drelk::Claim{.uuid = "c", .deviceUuid = "tablet", .deviceName = "Field tablet"}),
                      hole("h2", "l1", Json{{"identifier", "TP02"}, {"final_depth", 12.5}, {"location_type", "trial_pit"},
                                            {"is_locked", true}}),
                      hole("h3", "l1", Json{{"identifier", "BH03"}},
                           drelk::Claim{.uuid = "c3", .deviceUuid = "this-device"})}},
                   {"l3", {hole("h4", "l3", Json{{"identifier", "BH04"}, {"final_depth", 7.35}})}}};
    // The blanks around " Stage 1 " must not reach the label. p2 has the number P-99, but as long
    // as it is not synced its row reads "New site" without it.
    std::vector<ProjectOnDevice> projects{
        project("p1", Json{{"number", "P-12"}, {"name", "Harbour Road"}, {"client", Json{{"name", "Acme"}}}},
                {log("l1", "p1", Json{{"number", "L1"}, {"title", " Stage 1 "}})}),
        project("p2", Json{{"number", "P-99"}, {"name", "New site"}}, {log("l2", "p2", Json{{"title", "Trial"}}, std::nullopt)},
                std::nullopt, true),
        project("p3", Json{{"number", "P-3"}, {"name", "Quarry"}},
                {log("l3", "p3", Json{{"number", "Q1"}, {"status", "final"}}), log("l4", "p3", Json{{"number", "Q2"}})}),
    };
    // s1 is listed under the Sections row. f1 is a fence, so it gets a row of its own beside that
    // one and is not in its count of 1; having no name, it reads "Section".
    TreeSections sections{{"p1",
                           {SectionOnDevice{DesktopSection{.uuid = "s1", .data = text(Json{{"name", "A–A"}})}},
                            SectionOnDevice{DesktopSection{.uuid = "f1", .data = text(Json{{"kind", "fence"}}), .dirty = true}}}}};

    // Reads the members at the time of the call, so a test can change counts or holes between two
    // calls and compare the results. With no recent projects given, the rows have no headings.
    std::vector<TreeNode> build(const QSet<QString>& expanded, const QString& search = {},
                                const std::vector<ProjectOnDevice>& recent = {}) const
    {
        return buildTree(counts, expanded, holes, hidingTypes(), projects, recent, *schema(), search, sections);
    }
};

TEST(BuildTree, CollapsedProjectsAreOneRowEach)
{
    Data d;
    EXPECT_EQ(lines(d.build({})), QStringList({
        "0 project:p1 | P-12 · Harbour Road | - | closed *",
        "0 project:p2 | New site | not yet synced | closed *",
        "0 project:p3 | P-3 · Quarry | - | closed",
    }));
    // Without projects the list is empty, with no heading or placeholder row.
    EXPECT_TRUE(buildTree({}, {}, {}, Json(), {}, {}, *schema(), {}, {}).empty());
}

TEST(BuildTree, OpenProjectWithHolesTablesAndViews)
{
    Data d;
    // h2 and the Soil group of h3 are left out on purpose: they must show as single rows without
    // children.
    const auto rows = d.build({"project:p1", "log:l1", "hole:h1", "hole:h1/group:soil", "hole:h3", "hole:h3/group:rock",
                               "project:p1/views", "project:p1/all", "project:p1/sections"});
    // An empty table or group shows no count, but Photos shows 0. The tables under "All holes"
    // show no counts either, though h1 has 3 strata, while the Holes table counts the 3 holes of
    // p1.
    EXPECT_EQ(lines(rows), QStringList({
        "0 project:p1 | P-12 · Harbour Road | - | open *",
        "1 log:l1 | L1 · Stage 1 | - | doc *",
        "2 hole:h1 | BH01 | 12.0 m | borehole @Field tablet",
        "3 hole:h1/details | Location details | - | pin",
        "3 hole:h1/page | Log sheet | - | layers",
        "3 hole:h1/group:soil | Soil | 5 | closed",
        "4 hole:h1/table:strata | Strata | 3 | table",
        "4 hole:h1/table:tests | In-situ tests | 2 | table",
        "5 hole:h1/table:tests/spt | SPT | 2 | table",
        "3 hole:h1/dcp | DCP | 1 | table",
        "3 hole:h1/photos | Photos | 4 | picture",
        "2 hole:h2 | TP02 | 12.50 m | pit @the office (locked)",
        "2 hole:h3 | BH03 | - | borehole *",
        "3 hole:h3/details | Location details | - | pin",
        "3 hole:h3/page | Log sheet | - | layers",
        "3 hole:h3/group:soil | Soil | - | closed",
        "3 hole:h3/group:rock | Rock | 1 | closed",
        "4 hole:h3/table:core_runs | Core runs | 1 | table",
        "3 hole:h3/dcp | DCP | - | table",
        "3 hole:h3/photos | Photos | 0 | picture",
        "1 project:p1/views | Project views | - | closed",
        "2 project:p1/holes | Holes table | 3 | table",
        "2 project:p1/map | Site map | - | map",
        "2 project:p1/charts | Charts | - | chart",
        "2 project:p1/site3d | 3D view | - | cube",
        "2 project:p1/summary | Summary | - | report",
        "2 project:p1/all | All holes | - | closed",
        "3 project:p1/all/strata | Strata | - | table",
        "3 project:p1/all/tests | In-situ tests | - | table",
        "4 project:p1/all/tests/spt | SPT | - | table",
        "2 project:p1/sections | Sections | 1 | section",
        "3 project:p1/section:s1 | A–A | - | section",
        "2 project:p1/section:f1 | Section | - | cube *",
        "0 project:p2 | New site | not yet synced | closed *",
        "0 project:p3 | P-3 · Quarry | - | closed",
    }));
    // The project's only investigation rides on its row; documents follow the rows.
    ASSERT_TRUE(rows[0].log);
    EXPECT_EQ(rows[0].log->uuid, "l1");
    // The indexes count the expected lines above from 0, so a line added or removed there shifts
    // them: 2 is h1, 8 its SPT row, 21 the Holes table, 31 and 32 the section and the fence.
    EXPECT_EQ(rows[2].document, (DesktopDocument{.kind = DocumentKind::details, .locationUuid = "h1"}));
    EXPECT_EQ(rows[8].document, (DesktopDocument{.kind = DocumentKind::table, .locationUuid = "h1",
                                                 .recordType = "tests", .view = "spt"}));
    EXPECT_EQ(rows[21].document, (DesktopDocument{.kind = DocumentKind::holes, .projectUuid = "p1"}));
    // For a section or a fence, recordType holds the uuid of the section and not a type of record.
    EXPECT_EQ(rows[31].document, (DesktopDocument{.kind = DocumentKind::section, .recordType = "s1", .projectUuid = "p1"}));
    EXPECT_EQ(rows[32].document, (DesktopDocument{.kind = DocumentKind::fence, .recordType = "f1", .projectUuid = "p1"}));
}

TEST(BuildTree, InvestigationsLabelledAndMarked)
{
    Data d;
    // l2 has no number, so "New investigation" stands in its place before the title. The status of
    // l3 becomes its detail, and the row of project views comes after the investigations.
    EXPECT_EQ(lines(d.build({"project:p2", "project:p3"})), QStringList({
        "0 project:p1 | P-12 · Harbour Road | - | closed *",
        "0 project:p2 | New site | not yet synced | open *",
        "1 log:l2 | New investigation · Trial | - | doc",
        "1 project:p2/views | Project views | - | closed",
        "0 project:p3 | P-3 · Quarry | - | open",
        "1 log:l3 | Q1 | final | doc",
        "1 log:l4 | Q2 | - | doc",
        "1 project:p3/views | Project views | - | closed",
    }));
    const auto rows = d.build({});
    EXPECT_FALSE(rows[2].log) << "two investigations: none on the project row";
}

TEST(BuildTree, Searching)
{
    Data d;
    struct Case {
        QString search;
        QStringList ids;
    };
    // Blanks alone are no search, so the headings and the recent block stay. A match on a
    // project's name or client brings in all its holes, while a match further down brings only the
    // rows leading to it: "q2" shows l4 without l3. "trial" finds the title of l2 but not h2,
    // whose location type is "trial_pit".
    const std::vector<Case> cases{
        {"   ", {"heading:recent", "recent:p3", "heading:all", "project:p1", "project:p2", "project:p3"}},
        {" bh0 ", {"project:p1", "log:l1", "hole:h1", "hole:h3", "project:p3", "log:l3", "hole:h4"}},
        {"TP02", {"project:p1", "log:l1", "hole:h2"}},
        {"harbour", {"project:p1", "log:l1", "hole:h1", "hole:h2", "hole:h3"}},
        {"acme", {"project:p1", "log:l1", "hole:h1", "hole:h2", "hole:h3"}},
        {"q2", {"project:p3", "log:l4"}},
        {"trial", {"project:p2", "log:l2"}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        // The expanded hole h1 opens even while searching; project views never show.
        const auto rows = d.build({"hole:h1", "project:p1/views"}, c.search, {d.projects[2]});
        QStringList ids;
        // The slash keeps the row of h1 itself in the comparison and drops only the rows below it.
        for (const TreeNode& r : rows)
            if (!r.id.startsWith(QStringLiteral("hole:h1/")))
                ids << r.id;
        EXPECT_EQ(ids, c.ids) << c.search.toStdString();
    }
    const auto rows = d.build({}, QStringLiteral("bh01"));
    // Nothing is expanded here: the search itself opens the project, and the icon has to show
    // that.
    EXPECT_EQ(rows[0].icon, TreeIcon::openFolder);
}

TEST(BuildTree, HiddenTablesReturnWithTheirFirstRecord)
{
    Data d;
    // The Soil group is open so that a row for vane tests could show; the Rock group is not, so it
    // returns as one closed row.
    const QSet<QString> expanded{"project:p1", "log:l1", "hole:h2", "hole:h2/group:soil"};
    QStringList before = lines(d.build(expanded)).filter("hole:h2/");
    EXPECT_EQ(before.filter("group:rock").size(), 0) << "a group of hidden, empty tables gives no row";
    EXPECT_EQ(before.filter("tests/vane").size(), 0);
    // h2 had no counts until now. One core run brings back the Rock group, and one vane test
    // brings back its row under In-situ tests.
    d.counts.push_back({"h2", HoleCounts{.counts = {{"core_runs", 1}, {"tests:vane", 1}}}});
    QStringList after = lines(d.build(expanded)).filter("hole:h2/");
    EXPECT_TRUE(after.contains("3 hole:h2/group:rock | Rock | 1 | closed"));
    EXPECT_TRUE(after.contains("5 hole:h2/table:tests/vane | Vane | 1 | table"));
}

TEST(BuildTree, RecentBlock)
{
    Data d;
    // The block keeps the order given, p3 before p2. A recent row shows neither "not yet synced"
    // nor the unsent mark, though the row of p2 further down has both.
    EXPECT_EQ(lines(d.build({}, {}, {d.projects[2], d.projects[1]})).mid(0, 4), QStringList({
        "0 heading:recent | Recent | - | -",
        "0 recent:p3 | P-3 · Quarry | - | closed",
        "0 recent:p2 | New site | - | closed",
        "0 heading:all | All projects | - | -",
    }));
    // Index 1 is the recent row, after its heading. p1 has a single investigation, which its
    // ordinary row would carry.
    EXPECT_FALSE(d.build({}, {}, {d.projects[0]})[1].log) << "a recent row carries no investigation";
    // A search removes the recent block, so the first row is the project itself.
    EXPECT_EQ(d.build({}, QStringLiteral("bh"), {d.projects[0]})[0].id, "project:p1");
}

// An entry without a project row has no uuid and is written as "none".
QStringList order(const std::vector<ProjectOnDevice>& projects)
{
    QStringList out;
    for (const ProjectOnDevice& p : projects)
        out << p.uuid().value_or(QStringLiteral("none"));
    return out;
}

// Calls buildTree again after holes were edited and removed; rows kept from an earlier call would
// fail here.
TEST(BuildTree, HoleRowsFollowChangedHoles)
{
    Data d;
    for (int n = 0; n < 300; ++n)
        d.holes[1].second.push_back(hole(QStringLiteral("x%1").arg(n), "l3", Json{{"identifier", "X" + std::to_string(n)}}));
    const QSet<QString> open{"project:p1", "log:l1", "project:p3", "log:l3"};
    // Captures by reference, so each call sees the holes as they are by then.
    const auto build = [&](const QString& search = {}) {
        return lines(buildTree(d.counts, open, d.holes, hidingTypes(), d.projects, {}, *schema(), search, d.sections));
    };
    const QStringList before = build();
    EXPECT_TRUE(before.contains("2 hole:x299 | X299 | - | borehole")) << before.join('\n').toStdString();

    // The new h1 has no claim and is locked, so the holder must change from the tablet to the
    // office together with name and depth.
    d.holes[0].second[0] = hole("h1", "l1", Json{{"identifier", "BH10"}, {"final_depth", 3.25}, {"is_locked", true}});
    // Keeps h4, the first hole of l3, and removes the 300 added ones.
    d.holes[1].second.erase(d.holes[1].second.begin() + 1, d.holes[1].second.end());
    const QStringList changed = build();
    EXPECT_TRUE(changed.contains("2 hole:h1 | BH10 | 3.25 m | borehole @the office (locked)")) << changed.join('\n').toStdString();
    EXPECT_FALSE(changed.contains("2 hole:x299 | X299 | - | borehole"));
    // "bh1" is in "BH10" but not in the former "BH01", so the search has to use the new
    // identifier.
    EXPECT_TRUE(build("bh1").contains("2 hole:h1 | BH10 | 3.25 m | borehole @the office (locked)"));
}

// Depths are written by hand for the common values; every other value, and the
// rounding of each, must read as QString::number writes it.
TEST(BuildTree, FinalDepthsAsNumbersWriteThem)
{
    // Several values lie next to a rounding limit. 1.005 is stored slightly below its decimal
    // value, so two decimals give 1.00 and not 1.01.
    std::vector<double> depths{0.0, -0.0, 0.004, 0.005, 0.015, 1.005, 2.675, 7.345, 9.995, 12.0, 12.5, 99.99,
                               -1.5, -3.0, 999999.99, 1e6, 2.5e7, 123456.785};
    for (int cm = 0; cm <= 3000; cm += 7)
        depths.push_back(cm / 100.0);
    // Steps of 13 mm give three decimals, so these values have to be rounded, unlike the whole
    // centimetres above.
    for (int mm = 0; mm <= 3000; mm += 13)
        depths.push_back(mm / 1000.0);
    std::vector<drelk::LocationOnDevice> list;
    for (size_t i = 0; i < depths.size(); ++i)
        list.push_back(hole(QStringLiteral("d%1").arg(i), "l1", Json{{"identifier", "BH"}, {"final_depth", depths[i]}}));
    const std::vector<drelk::ProjectOnDevice> projects{project("p1", Json{{"name", "Depths"}}, {log("l1", "p1")})};
    const auto rows = buildTree({}, {"project:p1", "log:l1"}, {{"l1", list}}, Json(), projects, {}, *schema(), {}, {});
    // Besides the holes there are three rows: the project and the investigation before them and
    // the closed project views after them. That is why hole i is row i + 2 below.
    ASSERT_EQ(rows.size(), depths.size() + 3);
    for (size_t i = 0; i < depths.size(); ++i) {
        const double d = depths[i];
        // Whole metres are written with one decimal and other depths with two: 12 gives "12.0 m"
        // and 12.5 gives "12.50 m".
        const bool whole = d == static_cast<double>(static_cast<long long>(d));
        EXPECT_EQ(rows[i + 2].detail, QString::number(d, 'f', whole ? 1 : 2) + " m") << d;
    }
}

TEST(SortProjects, Orders)
{
    // The entry without a project row comes first here and must end up last in every order. b and
    // c share a number, and d has none, which ranks it as the newest.
    const std::vector<ProjectOnDevice> projects{
        ProjectOnDevice(std::nullopt, {log("l9", {})}),
        project("a", Json{{"number", "P-9"}, {"name", "beta"}}, {}),
        project("b", Json{{"number", "P-10"}, {"name", "Alpha"}}, {}),
        project("c", Json{{"number", "P-10"}, {"name", "Gamma"}}, {}),
        project("d", Json{{"name", "Delta"}}, {}, std::nullopt),
    };
    struct Case {
        ProjectSort sort;
        QStringList recent;
        QStringList expected;
    };
    // Numbers compare by value, so P-10 is newer than P-9. Names ignore case, or "beta" would come
    // after "Gamma". For the opened order the recent uuids come first, the unknown "gone" is
    // passed over, and the rest follow newest first.
    const std::vector<Case> cases{
        {ProjectSort::newest, {}, {"d", "b", "c", "a", "none"}},
        {ProjectSort::oldest, {}, {"a", "c", "b", "d", "none"}},
        {ProjectSort::name, {}, {"b", "a", "d", "c", "none"}},
        {ProjectSort::opened, {"c", "gone", "a"}, {"c", "a", "d", "b", "none"}},
        {ProjectSort::opened, {}, {"d", "b", "c", "a", "none"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(sortProjects(projects, c.sort, c.recent)), c.expected) << projectSortName(c.sort).toStdString();
    EXPECT_EQ(order(projects), QStringList({"none", "a", "b", "c", "d"})) << "the given list is not changed";
}

TEST(SortProjects, NamesAndLabels)
{
    // Each sort must be found again by its own name; an unknown name gives nothing, not a default.
    for (ProjectSort sort : allProjectSorts)
        EXPECT_EQ(projectSortNamed(projectSortName(sort)), sort);
    EXPECT_FALSE(projectSortNamed("newest-first"));
    EXPECT_EQ(projectSortLabel(ProjectSort::name), QStringLiteral("Name A\u2013Z"));
}

} // namespace

// An investigation the server gave back without a number or a title is "New
// investigation", never a blank row; each test kind under Tests shows its own label (the
// option of its value in the view field), not the preset that several kinds share.
TEST(BuildTree, UnnamedInvestigationAndTestKindsHaveLabels)
{
    // There is no option for "PMT", although the views below include it, so that kind has to fall
    // back to its preset "General".
    const Json field{{"key", "test_type"}, {"label", "Test"}, {"kind", "choice"},
                     {"options", Json::array({Json{{"value", "DCP"}, {"label", "DCP"}},
                                              Json{{"value", "VST"}, {"label", "VST (vane shear)"}}})}};
    const auto schema = drelk::RecordSchema::fromJson(Json{
        {"groups", Json::array({Json{{"key", "soil"}, {"label", "Soil"}}})},
        {"types", Json::array({Json{{"type", "tests"}, {"label", "Tests"}, {"singular", "Test"}, {"group", "soil"},
                                    {"fields", Json::array({field})}, {"view_field", "test_type"},
                                    {"views", Json::array({Json{{"preset", "General"}, {"value", "DCP"}},
                                                           Json{{"preset", "General"}, {"value", "VST"}},
                                                           Json{{"preset", "General"}, {"value", "PMT"}}})}}})}});
    // An empty number counts as no number, for the investigation as for the project.
    const std::vector<ProjectOnDevice> projects{
        project("p1", Json{{"name", "Harbour"}, {"number", ""}}, {log("l1", "p1", Json{{"number", ""}})})};
    const TreeHoles holes{{"l1", {hole("h1", "l1", Json{{"identifier", "BH01"}})}}};
    // The test kinds appear twice, under the hole and under "All holes", and both places must be
    // expanded for their labels to be compared.
    const auto rows = buildTree({}, {"project:p1", "log:l1", "hole:h1", "hole:h1/group:soil", "project:p1/views",
                                     "project:p1/all"},
                                holes, Json(), projects, {}, *schema, {}, {});
    QStringList labels;
    for (const TreeNode& row : rows)
        if (row.id == "log:l1" || row.id.contains("tests/"))
            labels << row.id + " " + row.label;
    EXPECT_EQ(labels, QStringList({"log:l1 New investigation", "hole:h1/table:tests/DCP DCP",
                                   "hole:h1/table:tests/VST VST (vane shear)", "hole:h1/table:tests/PMT General",
                                   "project:p1/all/tests/DCP DCP", "project:p1/all/tests/VST VST (vane shear)",
                                   "project:p1/all/tests/PMT General"}));
}
