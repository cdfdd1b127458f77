/*
 * Runs the three grid stores against the fixture's database, which holds hole "h1" of
 * investigation "i1". Each test saves or deletes through a store, then reads the row or its
 * document back to see which fields were kept and which hole or investigation they went to. The
 * count in syncClock goes up by one for each write that succeeds and stays put for a refused one.
 * It runs on through a test, so a step put in between shifts the expected numbers after it.
 */
#include "app/grid/hole_grid_store.h"
#include "app/grid/project_record_store.h"
#include "app/grid/repository_grid_store.h"
#include "tests/app/grid/grid_fixture.h"

#include <QUuid>

using namespace drelk_testing;

namespace {

using GridStores = GridDatabaseTest;

} // namespace

TEST_F(GridStores, RecordStoreLeavesOutWhatTheSamplesGridOnlyShows)
{
    // The same changes go to both stores, so the different fate of lab_results comes from
    // displayOnlyFor: samples drop it, strata keep it.
    const Json changes = {{"sample_number", "D1"}, {"lab_results", {{"pi", 12}}}, {"top_depth", 1}};
    drelk::RepositoryGridStore samples(services, "h1", "samples", drelk::RepositoryGridStore::displayOnlyFor("samples"));
    const QString sample = awaitTask(samples.save(changes, QStringLiteral("s1")));
    EXPECT_EQ(sample, "s1");
    EXPECT_FALSE(document(sample)->contains("lab_results"));
    EXPECT_EQ((*document(sample))["sample_number"], "D1");
    EXPECT_EQ(syncClock.started, 1);

    drelk::RepositoryGridStore strata(services, "h1", "strata", drelk::RepositoryGridStore::displayOnlyFor("strata"));
    // Without a uuid the store makes one and returns it, while the samples save above returns the
    // uuid it was given.
    const QString stratum = awaitTask(strata.save(changes, std::nullopt));
    EXPECT_FALSE(QUuid::fromString(stratum).isNull());
    EXPECT_EQ((*document(stratum))["lab_results"], Json({{"pi", 12}}));
    EXPECT_EQ(row(db.logRecords(), stratum)->locationUuid, "h1");
    EXPECT_EQ(syncClock.started, 2);

    awaitTask(strata.deleteRecord(stratum));
    EXPECT_FALSE(document(stratum));
    EXPECT_EQ(syncClock.started, 3);
}

TEST_F(GridStores, HoleStoreKeepsMarkersAndTheInvestigationOutOfTheFields)
{
    drelk::HoleGridStore holes(services, {});
    const Json changes = {{"identifier", "BH2"}, {"_dirty", true}, {"_records", 4}, {"investigation_uuid", "i1"},
                          {"uuid", "ignored"}, {"final_depth", 6}};
    const QString made = awaitTask(holes.save(changes, std::nullopt));
    // The text "ignored" does not parse as a uuid, so a random version here shows that the uuid
    // among the changes was not used.
    EXPECT_EQ(QUuid::fromString(made).version(), QUuid::Random);
    const auto hole = row(db.locations(), made);
    ASSERT_TRUE(hole);
    // The investigation ends up in the column of the hole's row, not in its document.
    EXPECT_EQ(hole->investigationUuid, "i1");
    const Json fields = kit::decodeDocument(hole->data);
    for (const char* key : {"_dirty", "_records", "investigation_uuid"})
        EXPECT_FALSE(fields.contains(key)) << key;
    EXPECT_EQ(fields["identifier"], "BH2");
    EXPECT_EQ(syncClock.started, 1);

    EXPECT_EQ(awaitTask(holes.save({{"final_depth", 8}}, QStringLiteral("h1"))), "h1");
    EXPECT_EQ(kit::decodeDocument(row(db.locations(), "h1")->data)["final_depth"], 8);
    EXPECT_EQ(syncClock.started, 2);
}

TEST_F(GridStores, HoleStoreDeletesUnsentHolesAndPassesRefusalsOn)
{
    QStringList notices;
    drelk::HoleGridStore holes(services, [&notices](const QString& text) { notices << text; });
    // The last argument is the server id, which makes this a hole the server already has. "h1" was
    // created without one.
    addHole("sent", "i1", {{"identifier", "BH9"}}, 41);
    // A refusal is both thrown and passed to the notice callback. The hole stays and no sync is
    // scheduled.
    EXPECT_THROW(awaitTask(holes.deleteRecord("sent")), drelk::NoticedRefusal);
    EXPECT_EQ(notices, QStringList{"This hole is on the server; delete it in the web app."});
    EXPECT_TRUE(row(db.locations(), "sent"));
    EXPECT_EQ(syncClock.started, 0);

    awaitTask(holes.deleteRecord("h1"));
    EXPECT_FALSE(row(db.locations(), "h1"));
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(syncClock.started, 1);
}

TEST_F(GridStores, ProjectRecordStoreFindsEachRowsHole)
{
    drelk::ProjectRecordStore store(services, "strata");
    const QString first = awaitTask(store.save({{"location_uuid", "h1"}, {"top_depth", 0}}, std::nullopt));
    EXPECT_EQ(row(db.logRecords(), first)->locationUuid, "h1");
    EXPECT_FALSE(document(first)->contains("location_uuid"));
    EXPECT_EQ(syncClock.started, 1);

    // Without its hole, a stored record's row goes to that record's hole.
    EXPECT_EQ(awaitTask(store.save({{"top_depth", 2}}, first)), first);
    EXPECT_EQ((*document(first))["top_depth"], 2);
    EXPECT_EQ(syncClock.started, 2);

    // Counted before the refused save, to show that it queues no mutation.
    const size_t queued = mutations().size();
    try {
        // There is no location_uuid in the changes and no stored record under this uuid, so
        // neither way of finding the hole works.
        awaitTask(store.save({{"top_depth", 3}}, QStringLiteral("unknown")));
        FAIL() << "saved without a hole";
    } catch (const std::logic_error& refusal) {
        EXPECT_STREQ(refusal.what(), "A row needs its hole.");
    }
    EXPECT_FALSE(document("unknown"));
    EXPECT_EQ(mutations().size(), queued);
    EXPECT_EQ(syncClock.started, 2);

    awaitTask(store.deleteRecord(first));
    EXPECT_FALSE(document(first));
    EXPECT_EQ(syncClock.started, 3);
}
