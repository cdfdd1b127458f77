// The tables with the grid controller and the stores over a real database: a stratum
// saved prepared with its composed description, a new hole with its guessed type and
// the investigation it was seeded with.
#include "app/grid/hole_grid_store.h"
#include "app/grid/repository_grid_store.h"
#include "app/grid/tables/hole_table.h"
#include "app/grid/tables/record_table.h"
#include "app/log/soil_description.h"
#include "tests/app/grid/tables/tables_fixture.h"

using namespace drelk_testing;

namespace {

using TablesOverDatabase = GridDatabaseTest;

} // namespace

// Four cells are typed and the row is committed once. The top depth and boundary type checked
// below are not among them, so they have to come from the table's seeding and preparation before
// the write.
TEST_F(TablesOverDatabase, StratumIsStoredPreparedWithItsComposedDescription)
{
    // The 6.0 from the callback is the hole depth that bottom depths are held against: 1.2 in the
    // first row passes, 7 in the second does not.
    drelk::GridController grid(std::make_unique<drelk::RecordTable>("strata", Json::object(), [] { return 6.0; }),
                               std::make_unique<drelk::RepositoryGridStore>(services, "h1", "strata"),
                               [] { return true; }, [] { return bundledReference(); });
    // A decimal comma is accepted as typed and has to reach the database as the number 1.2, not as
    // text.
    grid.setField(0, "bottom_depth", "1,2");
    grid.setField(0, "description_parts.soil", "sand");
    grid.setField(0, "description_parts.grading", "fine");
    grid.setField(0, "remarks", "  ");
    // The key names the row in the grid and the document in the database, so it serves both the
    // commit and the later lookup.
    const QString key = grid.rows()[0].key;
    ASSERT_TRUE(awaitTask(grid.commitRow(key)));

    const std::optional<Json> stored = document(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["top_depth"], 0) << "seeded";
    EXPECT_EQ((*stored)["bottom_depth"], 1.2);
    EXPECT_EQ((*stored)["boundary_type"], "solid");
    // The expected text is composed from the stored parts instead of being spelled out, so a
    // change of wording does not break the test. The check that it is not empty keeps two empty
    // strings from passing as equal.
    const QString composed = drelk::SoilDescription::compose((*stored)["description_parts"], Json());
    EXPECT_FALSE(composed.isEmpty());
    EXPECT_EQ((*stored)["description"], composed.toStdString());
    // Preparing must be stable: a second pass over the stored document, blank remark included, may
    // change nothing.
    EXPECT_EQ(*stored, drelk::prepareRecord("strata", *stored)) << "stored as prepared";

    // Deeper than the hole: held with the context message, nothing written.
    grid.setField(1, "bottom_depth", "7");
    const QString deep = grid.rows()[1].key;
    EXPECT_FALSE(awaitTask(grid.commitRow(deep)));
    EXPECT_TRUE(grid.rows()[1].validationErrors.value("bottom_depth"));
    EXPECT_FALSE(document(deep));
}

TEST_F(TablesOverDatabase, NewHoleIsStoredWithItsGuessedTypeAndSeededInvestigation)
{
    // The list has a single entry, so the i1 expected on the stored hole can come from nowhere
    // else. The callback captures the shared pointer by value and so keeps the list alive for the
    // table.
    const auto investigations = std::make_shared<const std::vector<drelk::InvestigationEntry>>(
        std::vector{drelk::InvestigationEntry{.uuid = "i1", .label = "INV-1"}});
    drelk::GridController grid(std::make_unique<drelk::HoleTable>([investigations] { return investigations; }),
                               std::make_unique<drelk::HoleGridStore>(services, nullptr), [] { return true; },
                               [] { return bundledReference(); });
    // No type is set anywhere; trial_pit has to be derived from what is typed here.
    grid.setField(0, "identifier", "TP7");
    grid.setField(0, "final_depth", "2.5");
    const QString key = grid.rows()[0].key;
    ASSERT_TRUE(awaitTask(grid.commitRow(key))) << grid.rows()[0].errors().size();

    const std::optional<drelk::Location> hole = row(db.locations(), key);
    ASSERT_TRUE(hole);
    EXPECT_EQ(hole->investigationUuid, "i1");
    const Json document = kit::decodeDocument(hole->data);
    EXPECT_EQ(document["identifier"], "TP7");
    EXPECT_EQ(document["location_type"], "trial_pit");
    EXPECT_EQ(document["status"], "planned");
    EXPECT_EQ(document["final_depth"], 2.5);
    // The grid's own marker for a seeded type must not leak into the stored document.
    EXPECT_FALSE(document.contains("_seeded_type"));
    EXPECT_EQ(syncClock.started, 1);
}

TEST_F(TablesOverDatabase, RefusedHoleDeletesRecordNothingAndKeepTheirRows)
{
    const auto investigations = std::make_shared<const std::vector<drelk::InvestigationEntry>>(
        std::vector{drelk::InvestigationEntry{.uuid = "i1", .label = "INV-1"}});
    QStringList notices;
    drelk::GridController grid(std::make_unique<drelk::HoleTable>([investigations] { return investigations; }),
                               std::make_unique<drelk::HoleGridStore>(services, [&](const QString& n) { notices << n; }),
                               [] { return true; }, [] { return bundledReference(); });
    grid.setField(0, "identifier", "BH7");
    grid.setField(0, "final_depth", "4");
    const QString made = grid.rows()[0].key;
    ASSERT_TRUE(awaitTask(grid.commitRow(made)));
    // This one entry, the creation of the hole, is the baseline for the undo checks below.
    ASSERT_EQ(grid.undoStack().size(), 1u);

    // Records reach the new hole after the grid last heard of its counts.
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1}}, made, "strata"));
    grid.focus = grid.anchor = {.row = 0, .column = 0};
    // The grid still believes the hole is empty and allows the delete, so the refusal has to come
    // from the store while the delete runs.
    EXPECT_EQ(grid.deleteRefusal(), std::nullopt);
    EXPECT_EQ(awaitTask(grid.deleteSelectedRows()), 0) << "not counted";
    EXPECT_EQ(notices, QStringList({"This hole has logged records; delete them first."}));
    EXPECT_EQ(grid.rows()[0].key, made) << "the row stays";
    EXPECT_EQ(grid.undoStack().size(), 1u) << "no part recorded";

    // Undoing its creation meets the same refusal: the notice, and no redo to make it twice.
    awaitTask(grid.undo());
    // One notice came from the refused delete and the second from the refused undo.
    EXPECT_EQ(notices.size(), 2);
    EXPECT_TRUE(row(db.locations(), made));
    // The refused undo is dropped from the stack instead of being kept for another try.
    EXPECT_TRUE(grid.undoStack().empty());
    EXPECT_FALSE(grid.canRedo());
}
