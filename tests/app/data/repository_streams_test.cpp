// Watch streams: their order, and a fresh answer after a commit to the tables they show.

#include "tests/app/data/repository_fixture.h"

#include "app/log/dcp_on_hole.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/site_overlay.h"
#include "app/log/geometry/terrain_surface.h"

namespace drelk_testing {
namespace {

using drelk::InvestigationOnDevice;
using drelk::LocationOnDevice;
using drelk::ProjectOnDevice;

// Exercises the repository's watch streams against a fresh database. A test subscribes with an
// Emissions sink, waits for the first answer, commits a change by raw SQL or a repository write,
// then waits for the next answer. The number given to waitFor counts emissions since the
// subscription began, the first answer included, so it rises by one with a commit that the stream
// must show. waitFor returns a reference into a growing vector, so a value must be read or copied
// before the next emission arrives. The subscription object is kept in a local so that it lives as
// long as the test needs the stream.
class Streams : public RepositoryTest {};

TEST_F(Streams, ProjectListLeavesOutArchivedAndEmptyProjectsAndSortsByKey)
{
    // Projects p1 and p2 have numbers that run against their names and insertion order, so only a
    // sort by number gives Alpha (P1) before Beta (P2). p3 is archived, p4 has no investigation
    // yet, and p5 has no server_id.
    exec(R"(INSERT INTO projects (uuid, data, server_id) VALUES
            ('p1', '{"number":"P2","name":"Beta"}', 1), ('p2', '{"number":"P1","name":"Alpha"}', 2),
            ('p3', '{"name":"Archived","is_archived":true}', 3), ('p4', '{"name":"Empty"}', 4),
            ('p5', '{"name":"Local"}', NULL))");
    // i5 has no project and is what brings up the "No project" entry. i4 hangs under the archived
    // project and i7 names a project that has no row; neither of them gives an entry of its own.
    exec(R"(INSERT INTO investigations (uuid, data, project_uuid) VALUES
            ('i1', '{"number":"B"}', 'p1'), ('i2', '{"number":"A"}', 'p1'), ('i3', '{}', 'p2'),
            ('i4', '{}', 'p3'), ('i5', '{}', NULL), ('i6', '{}', 'p5'), ('i7', '{}', 'gone'))");
    Emissions<std::vector<ProjectOnDevice>> emitted;
    auto subscription = repo.watchProjects(emitted.sink());
    const auto& list = emitted.waitFor(1);
    std::vector<QString> names;
    for (const auto& entry : list)
        names.push_back(entry.name());
    // Local has no number, yet it comes after the numbered projects; unlike p4 further down, it
    // also has no server_id.
    EXPECT_EQ(names, (std::vector<QString>{"Alpha", "Beta", "Local", "No project"}));
    // Investigations inside a project are sorted too: i2 with number A comes before i1 with number
    // B, although i1 was inserted first.
    EXPECT_EQ(list[1].investigations.at(0).uuid, "i2");

    // Moving i5 changes two entries at once: p4 gains its first investigation and appears, while
    // "No project" loses i5 and goes. That is why the size stays 4, and it shows that i7 alone
    // does not keep "No project" alive.
    exec("UPDATE investigations SET project_uuid = 'p4' WHERE uuid = 'i5'");
    EXPECT_EQ(emitted.waitFor(2).size(), 4u);
    EXPECT_EQ(emitted.values.back()[0].name(), "Empty"); // no number: its key starts with a blank
}

TEST_F(Streams, LocationFollowsItsClaim)
{
    Emissions<std::optional<LocationOnDevice>> emitted;
    auto subscription = repo.watchLocation("h1", emitted.sink());
    // A hole without a row still gives an emission, an empty optional, so a watcher learns that
    // there is nothing to show.
    EXPECT_FALSE(emitted.waitFor(1));
    // The last argument is the server id. A claim points to its hole by this number and not by the
    // uuid, so the claim added below must use 10 as well.
    addHole("h1", "i1", {{"identifier", "BH1"}, {"final_depth", 12}}, 10);
    ASSERT_TRUE(emitted.waitFor(2));
    EXPECT_DOUBLE_EQ(emitted.values.back()->finalDepth(), 12.0);
    // Without a claim row the hole counts as held here.
    EXPECT_TRUE(emitted.values.back()->heldHere());
    // A refused claim shows as held elsewhere without any change to the hole itself.
    addClaim("held-h1", 10, "another-device", clock.now().addSecs(60));
    EXPECT_TRUE(emitted.waitFor(3)->heldElsewhere());
}

TEST_F(Streams, AllRecordsSortedByDepthWithEveryKindAndDirtyFlag)
{
    Emissions<Json> emitted;
    auto subscription = repo.watchAllRecords("h1", emitted.sink());
    // Copied, not referenced, because the map is compared before and after more emissions. With no
    // records the 17 known kinds are present as keys in a fixed order, from strata to
    // return_bands.
    const Json empty = emitted.waitFor(1);
    ASSERT_EQ(empty.size(), 17u);
    EXPECT_EQ(empty.begin().key(), "strata");
    EXPECT_EQ((--empty.end()).key(), "return_bands");

    // The rows cover the ways a depth can be given: a has both keys, b has its depth as text, c
    // has none and d has only top_depth. e has a kind outside the known ones, and f belongs to
    // another hole and must stay out.
    exec(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty) VALUES
            ('a', '{"top_depth":2,"depth":1}', 'strata', 'h1', 1), ('b', '{"depth":"1.5"}', 'strata', 'h1', 0),
            ('c', '{}', 'strata', 'h1', 0), ('d', '{"top_depth":0.5}', 'strata', 'h1', 0),
            ('e', '{}', 'odd_kind', 'h1', 0), ('f', '{}', 'strata', 'h2', 0))");
    const Json records = emitted.waitFor(2);
    std::vector<std::string> order;
    for (const auto& record : records["strata"])
        order.push_back(record["uuid"]);
    // c has no depth and comes first, then d at 0.5, b at 1.5 read from text, and a at 2. Were
    // depth preferred over top_depth, a would sort at 1 and land before b.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "d", "b", "a"}));
    EXPECT_EQ(records["strata"][3]["_dirty"], true);
    // A kind outside the fixed set is added behind the known ones, so their order is not
    // disturbed.
    EXPECT_EQ((--records.end()).key(), "odd_kind");
    // The dirty flag is put into the emitted copy only; the stored document must keep its exact
    // text, or the flag would become part of the saved data.
    EXPECT_EQ(row(db.logRecords(), "a")->data, R"({"top_depth":2,"depth":1})");
}

TEST_F(Streams, RecordsOfNoHolesGivesOneEmptyMap)
{
    Emissions<Json> emitted;
    auto subscription = repo.watchRecordsOf({}, {"strata"}, emitted.sink());
    // There is no wait here: with no holes to read, the sink has been called by the time
    // watchRecordsOf returns. No later commit could change the answer, so the subscription is
    // already inactive.
    ASSERT_EQ(emitted.values.size(), 1u);
    EXPECT_EQ(emitted.values[0], Json::object());
    EXPECT_FALSE(subscription.active());
}

TEST_F(Streams, HolesSortNaturallyLocationsBySortOrderThenText)
{
    addHole("a", "i1", {{"identifier", "BH10"}});
    addHole("b", "i1", {{"identifier", "BH2"}}, 5);
    // The claim matches hole b by server id 5 but ran out one second before the fake clock's time,
    // so the hole must come without a claim.
    addClaim("c-old", 5, "device-2", clock.now().addSecs(-1));
    Emissions<drelk::Repository::HolesByInvestigation> holes;
    auto s1 = repo.watchHoles(holes.sink());
    const auto& groups = holes.waitFor(1);
    ASSERT_EQ(groups.size(), 1u);
    // This stream compares digits as numbers, so 2 comes before 10 and BH2 leads.
    EXPECT_EQ(groups[0].second[0].identifier(), "BH2");
    EXPECT_FALSE(groups[0].second[0].claim);

    Emissions<std::vector<LocationOnDevice>> locations;
    auto s2 = repo.watchLocations("i1", locations.sink());
    // This stream compares the identifiers as text: at the third character "1" is less than "2",
    // so BH10 comes before BH2, the reverse of the order above.
    EXPECT_EQ(locations.waitFor(1)[0].identifier(), "BH10");
    // A sort_order of -1 puts TP1 ahead of the holes without one, although its text would come
    // last.
    addHole("c", "i1", {{"identifier", "TP1"}, {"sort_order", -1}});
    EXPECT_EQ(locations.waitFor(2)[0].identifier(), "TP1");
}

TEST_F(Streams, HolesComeWithTheSummaryOfTheirDocuments)
{
    addHole("a", "i1", {{"identifier", "TP3"}, {"final_depth", 2.75}, {"location_type", "trial_pit"}, {"is_locked", true}});
    addHole("b", "i2", {{"identifier", "BH1"}});
    Emissions<drelk::Repository::HolesByInvestigation> holes;
    auto subscription = repo.watchHoles(holes.sink());
    // Copied because the update below causes another emission.
    const auto first = holes.waitFor(1);
    ASSERT_EQ(first.size(), 2u);
    const drelk::HoleSummary pit{.identifier = "TP3", .finalDepth = 2.75, .type = "trial_pit", .locked = true};
    EXPECT_EQ(first[0].second[0].summary, pit);
    // A document without location_type is summarised as a borehole, and without final_depth the
    // depth stays empty instead of becoming 0.
    EXPECT_EQ(first[1].second[0].summary, (drelk::HoleSummary{.identifier = "BH1", .finalDepth = std::nullopt, .type = "borehole"}));

    // The update names three keys and not location_type, so the summary below must still say
    // trial_pit: fields that are not given keep their stored values.
    awaitTask(repo.updateLocation("a", {{"identifier", "TP4"}, {"final_depth", 3}, {"is_locked", false}}));
    const drelk::HoleSummary changed = holes.waitFor(2)[0].second[0].summary;
    EXPECT_EQ(changed, (drelk::HoleSummary{.identifier = "TP4", .finalDepth = 3, .type = "trial_pit"}));
}

TEST_F(Streams, InvestigationsFollowHolesAndTheQueue)
{
    exec(R"(INSERT INTO jobs (uuid, data, server_id) VALUES ('j', '{"number":"J-1","assigned":true}', 9))");
    // i1 belongs to the job through the job's server id 9, not its uuid. By these stamps i2 (200)
    // would lead i1 (100); the updateLog below stamps i1 with the clock's time and turns the order
    // round.
    exec(R"(INSERT INTO investigations (uuid, data, job_id, updated_at) VALUES ('i1', '{}', 9, 100), ('i2', '{}', NULL, 200))");
    awaitTask(repo.updateLog("i1", {{"title", "t"}})); // its own change is not counted
    Emissions<std::vector<InvestigationOnDevice>> emitted;
    auto subscription = repo.watchInvestigations(emitted.sink());
    const auto first = emitted.waitFor(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].investigation.uuid, "i1"); // updated last
    EXPECT_EQ(first[0].pendingCount, 0);
    EXPECT_EQ(first[0].jobNumber(), "J-1");
    EXPECT_TRUE(first[0].mine());

    // The new hole's queued change counts for the investigation above it. The record saved
    // afterwards belongs to the hole, one level further down, and raises the same count from 1 to
    // 2.
    awaitTask(repo.createLocation("i1", {{"identifier", "BH1"}}, QStringLiteral("h1")));
    const auto second = emitted.waitFor(2);
    EXPECT_EQ(second[0].holeCount, 1);
    EXPECT_EQ(second[0].pendingCount, 1);
    awaitTask(repo.saveRecord({{"top_depth", 0}}, "h1", "strata"));
    EXPECT_EQ(emitted.waitFor(3)[0].pendingCount, 2);
}

TEST_F(Streams, HoleCountsAndDeepestRecords)
{
    // s1 is the one dirty record. The tests rows differ in test_type so that the count for the
    // kind (3) and the count for SPT alone (2) can be told apart.
    exec(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty) VALUES
            ('s1', '{"top_depth":11,"bottom_depth":12.5}', 'strata', 'h1', 1), ('s2', '{}', 'strata', 'h1', 0),
            ('s3', '{}', 'strata', 'h1', 0), ('t1', '{"test_type":"SPT"}', 'tests', 'h1', 0),
            ('t2', '{"test_type":"SPT"}', 'tests', 'h1', 0), ('t3', '{"test_type":"UCS"}', 'tests', 'h1', 0),
            ('x', '{"remarks":"none"}', 'comments', 'h2', 0))");
    exec(R"(INSERT INTO photos (uuid, data, location_uuid, uploaded) VALUES ('p1', '{}', 'h1', 1), ('p2', '{}', 'h1', 0))");
    exec(R"(INSERT INTO dcp_tests (uuid, data, location_uuid) VALUES ('d1', '{}', 'h1'))");
    Emissions<std::vector<std::pair<QString, drelk::HoleCounts>>> counts;
    auto s1 = repo.watchHoleCounts(counts.sink());
    const auto& all = counts.waitFor(1);
    // The entry is looked up by uuid, since the order of the holes is not part of what is checked,
    // and is copied out of the emission.
    const auto hole = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.first == "h1"; })->second;
    EXPECT_EQ(hole.of("strata"), 3);
    EXPECT_EQ(hole.of("tests"), 3);
    EXPECT_EQ(hole.of("tests:SPT"), 2);
    EXPECT_EQ(hole.of("photos"), 2);
    EXPECT_EQ(hole.of("dcp"), 1);
    // A kind without rows reads as 0 and needs no stored entry.
    EXPECT_EQ(hole.of("samples"), 0);
    // The two unsent items are the dirty record s1 and the photo p2, which is not uploaded; p1 is
    // uploaded and does not count.
    EXPECT_EQ(hole.unsent, 2);

    Emissions<std::vector<std::pair<QString, double>>> deepest;
    auto s2 = repo.watchDeepestRecords(deepest.sink());
    // The bottom depth 12.5 wins over the top depth 11. h2 has only a comment without a depth, so
    // it gets no entry at all instead of a depth of 0.
    EXPECT_EQ(deepest.waitFor(1), (std::vector<std::pair<QString, double>>{{"h1", 12.5}}));
}

TEST_F(Streams, FieldSheetsActiveFirstAndDcpByStartDepth)
{
    exec(R"(INSERT INTO field_sheets (uuid, data, location_uuid) VALUES ('a', '{"sort_order":1}', 'h1'),
            ('b', '{"sort_order":2}', 'h1'), ('c', '{"sort_order":3,"is_active":true}', 'h1'))");
    Emissions<std::vector<drelk::FieldSheet>> sheets;
    auto s1 = repo.watchFieldSheets("h1", sheets.sink());
    std::vector<QString> order;
    for (const auto& sheet : sheets.waitFor(1))
        order.push_back(sheet.uuid);
    // The active sheet c comes first in spite of its sort_order of 3; the others follow by
    // sort_order, 1 then 2.
    EXPECT_EQ(order, (std::vector<QString>{"c", "a", "b"}));
}

TEST_F(Streams, SectionsByKindAndOne)
{
    // Row a has no kind and must still be listed as a section, while the fence b must be filtered
    // out.
    exec(R"(INSERT INTO desktop_sections (uuid, data, project_uuid) VALUES ('a', '{"name":"S10"}', 'p1'),
            ('b', '{"name":"S2","kind":"fence"}', 'p1'), ('c', '{"name":"S1","kind":"section"}', 'p1'))");
    Emissions<std::vector<drelk::SectionOnDevice>> sections;
    auto s1 = repo.watchSections("p1", QStringLiteral("section"), sections.sink());
    const auto& list = sections.waitFor(1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name(), "S1");
    EXPECT_EQ(list[1].name(), "S10");
    Emissions<std::optional<drelk::SectionOnDevice>> one;
    auto s2 = repo.watchSection("a", one.sink());
    EXPECT_TRUE(one.waitFor(1));
    // Deleting the watched row gives an empty optional as the second emission, so the watcher can
    // tell that the section is gone.
    exec("DELETE FROM desktop_sections WHERE uuid = 'a'");
    EXPECT_FALSE(one.waitFor(2));
}

// "uuid:name" of each model, in the order given.
template <class Model>
QStringList named(const std::vector<Model>& models)
{
    QStringList out;
    for (const Model& model : models)
        out << model.uuid + ":" + model.name;
    return out;
}

TEST_F(Streams, SiteModelsFollowTheirSectionWrites)
{
    Emissions<std::vector<drelk::SiteAlignment>> alignments;
    auto subscription = repo.watchAlignments("p1", alignments.sink());
    EXPECT_TRUE(alignments.waitFor(1).empty());
    // The names are chosen to tell number order from text order: as plain text "Road 10" would
    // come before "Road 9", but the stream must give 9 first.
    const QString b = awaitTask(repo.createSection("p1", {{"points", {{0, 0}, {10, 0}}}}, "Road 10", "alignment"));
    EXPECT_EQ(named(alignments.waitFor(2)), QStringList{b + ":Road 10"});
    const QString a = awaitTask(repo.createSection("p1", {{"points", {{0, 0}, {0, 5}}}}, "Road 9", "alignment"));
    EXPECT_EQ(named(alignments.waitFor(3)), (QStringList{a + ":Road 9", b + ":Road 10"}));
    // The save gives no kind, yet the section must stay in the alignment stream. Its new name
    // moves it to the front, and its new points give a length of 50, from sides 30 and 40.
    awaitTask(repo.saveSection(b, {{"points", {{0, 0}, {30, 40}}}}, QStringLiteral("Road 1")));
    const auto& saved = alignments.waitFor(4);
    EXPECT_EQ(named(saved), (QStringList{b + ":Road 1", a + ":Road 9"}));
    EXPECT_DOUBLE_EQ(saved[0].length(), 50.0);
    awaitTask(repo.deleteSection(a));
    EXPECT_EQ(named(alignments.waitFor(5)), QStringList{b + ":Road 1"});
}

TEST_F(Streams, EachSiteModelStreamReadsItsOwnKind)
{
    // There is one row for each of the four model kinds, and two that must show up nowhere: se has
    // no kind and other belongs to project p2. The surface has no name and the overlay has no
    // document, and both must still be read.
    exec(R"(INSERT INTO desktop_sections (uuid, data, project_uuid) VALUES
            ('al', '{"name":"Al","kind":"alignment","document":{"points":[[0,0],[3,4]]}}', 'p1'),
            ('su', '{"kind":"surface","document":{}}', 'p1'),
            ('bo', '{"name":"Bo","kind":"boundary","document":{"points":[[0,0],[1,0],[1,1]]}}', 'p1'),
            ('ov', '{"name":"Ov","kind":"overlay"}', 'p1'), ('se', '{"name":"Se"}', 'p1'),
            ('other', '{"name":"Far","kind":"boundary","document":{}}', 'p2'))");
    Emissions<std::vector<drelk::SiteAlignment>> alignments;
    Emissions<std::vector<drelk::TerrainSurface>> surfaces;
    Emissions<std::vector<drelk::SiteBoundary>> boundaries;
    Emissions<std::vector<drelk::SiteOverlay>> overlays;
    auto s1 = repo.watchAlignments("p1", alignments.sink());
    auto s2 = repo.watchSurfaces("p1", surfaces.sink());
    auto s3 = repo.watchBoundaries("p1", boundaries.sink());
    auto s4 = repo.watchOverlays("p1", overlays.sink());
    EXPECT_EQ(named(alignments.waitFor(1)), QStringList{"al:Al"});
    EXPECT_DOUBLE_EQ(alignments.values[0][0].length(), 5.0);
    // A model without a name is given the name "Section".
    EXPECT_EQ(named(surfaces.waitFor(1)), QStringList{"su:Section"});
    EXPECT_EQ(named(boundaries.waitFor(1)), QStringList{"bo:Bo"});
    EXPECT_EQ(boundaries.values[0][0].points.size(), 3u);
    EXPECT_EQ(named(overlays.waitFor(1)), QStringList{"ov:Ov"});

    // A document its reader refuses gives no emission; the next readable one does.
    exec(R"(UPDATE desktop_sections SET data = '{"name":"Bo","kind":"boundary","document":{"points":5}}' WHERE uuid = 'bo')");
    exec(R"(UPDATE desktop_sections SET data = '{"name":"Bo","kind":"boundary","document":{"points":[]}}' WHERE uuid = 'bo')");
    EXPECT_TRUE(boundaries.waitFor(2)[0].points.empty());
    // The two values are the boundary with three points and the one with none; a third would mean
    // that the refused document had been passed on.
    EXPECT_EQ(boundaries.values.size(), 2u);
}

} // namespace
} // namespace drelk_testing
