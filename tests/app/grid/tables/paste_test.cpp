// Applying a paste to the holes grid: rows matched by identifier update their hole,
// unreadable cells hold their rows, derived columns and pasted coordinate pairs are
// kept as pasted, and one undo takes the whole paste back.
#include "app/grid/tables/hole_table.h"
#include "tests/app/grid/tables/tables_fixture.h"

using namespace drelk_testing;

namespace {

// The table reads the investigations through a lambda that captures this, so the fixture must not
// be moved or copied, and investigations is declared first so that it exists before the grid.
struct HolesGrid {
    drelk::InvestigationEntries investigations = std::make_shared<const std::vector<drelk::InvestigationEntry>>(
        std::vector{drelk::InvestigationEntry{.uuid = "i1", .label = "INV-1", .coordinateSystem = "MGA zone 56"}});
    TableGrid grid{std::make_unique<drelk::HoleTable>([this] { return investigations; })};

    HolesGrid()
    {
        // BH03 and bh03 differ only in case, which makes that identifier ambiguous for a paste.
        grid.grid.setRecords(Json::array({
            {{"uuid", "h1"}, {"identifier", "BH01"}, {"investigation_uuid", "i1"}, {"final_depth", 5}, {"contractor", "Acme"}},
            {{"uuid", "h2"}, {"identifier", "BH02"}, {"investigation_uuid", "i1"}, {"final_depth", 6}},
            {{"uuid", "h3"}, {"identifier", "BH03"}, {"investigation_uuid", "i1"}, {"final_depth", 7}},
            {{"uuid", "h3b"}, {"identifier", "bh03"}, {"investigation_uuid", "i1"}, {"final_depth", 7}},
        }));
    }
    drelk::GridController& controller() { return grid.grid; }
    // Gives the first save of a hole, or null when it was never saved. After an undo the same hole
    // has a second save, which has to be read from the end of the list instead.
    const KeepingStore::Save* saveOf(const char* uuid) const
    {
        for (const auto& save : grid.store->saves)
            if (save.uuid == uuid)
                return &save;
        return nullptr;
    }
};

} // namespace

TEST(HolesPaste, RowsNamedByIdentifierUpdateTheirHoles)
{
    HolesGrid holes;
    drelk::GridController& grid = holes.controller();
    // Matching ignores case and outer spaces, so the first row finds h1. BH03 fits both h3 and h3b
    // and is taken as a new hole, TP9 has a depth that is not a number, and the blank last row
    // counts nowhere: one update and three additions.
    ASSERT_TRUE(grid.paste("Hole ID\tDepth\tContractor\tRemarks\n"
                           " bh01 \t8\t\tdeeper\n"
                           "BH03\t9\tDrillco\t\n"
                           "TP9\tdeep\t\tnew pit\n"
                           "TP10\t4\t\tanother pit\n"
                           "\t\t\t\n"));
    ASSERT_TRUE(grid.pendingPaste);
    EXPECT_EQ(grid.pasteSummary(), (drelk::PasteSummary{.added = 3, .unreadable = 1, .updated = 1}));

    // The result is the number of held rows; only the BH01 update and the new TP10 are saved.
    EXPECT_EQ(awaitTask(grid.applyPaste()), 2) << "an unreadable depth and a second BH03 are held";
    EXPECT_FALSE(grid.pendingPaste);
    const KeepingStore::Save* bh01 = holes.saveOf("h1");
    ASSERT_TRUE(bh01);
    EXPECT_EQ(bh01->changes, Json({{"final_depth", 8.0}, {"remarks", "deeper"}}))
        << "blank cells leave fields, the identifier is not rewritten";
    EXPECT_FALSE(holes.saveOf("h3")) << "BH03 is shared by two holes: a new hole";
    ASSERT_EQ(holes.grid.store->saves.size(), 2u);
    EXPECT_EQ(holes.grid.store->saves[1].changes["identifier"], "TP10");
    EXPECT_EQ(holes.grid.store->saves[1].changes["location_type"], "trial_pit");

    std::vector<const drelk::GridRow*> held;
    // The pointers lead into the grid's rows, so they are read before the undo changes those rows.
    for (int i = 0; i < grid.rows().size(); ++i)
        if (grid.rows()[i].held)
            held.push_back(&grid.rows()[i]);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]->working()["identifier"], "BH03");
    EXPECT_EQ(held[0]->working()["contractor"], "Drillco");
    EXPECT_EQ(held[0]->working()["investigation_uuid"], "i1") << "seeded";
    EXPECT_EQ(held[0]->validationErrors.value("identifier"), "This investigation already has a hole called BH03.");
    EXPECT_EQ(held[1]->working()["identifier"], "TP9");
    EXPECT_TRUE(held[1]->textErrors.value("final_depth"));

    ASSERT_EQ(grid.undoStack().size(), 1u) << "one step for the whole paste";
    grid.focus = grid.anchor = {.row = grid.rows().size() - 1, .column = 0};
    awaitTask(grid.undo());
    EXPECT_EQ(holes.grid.store->deleted, QStringList({*holes.grid.store->saves[1].uuid})) << "the new pit";
    EXPECT_EQ(holes.grid.store->saves.back().uuid, "h1");
    // BH01 had no remarks before the paste, so the undo sends an explicit null for them along with
    // the old depth.
    EXPECT_EQ(holes.grid.store->saves.back().changes, Json({{"final_depth", 5}, {"remarks", nullptr}}));
}

TEST(HolesPaste, DerivedColumnsAndPastedPairsStayAsPasted)
{
    HolesGrid holes;
    drelk::GridController& grid = holes.controller();
    grid.focus = grid.anchor = {.row = grid.rows().size() - 1, .column = 0};
    // BH20 brings both coordinate pairs and BH21 only easting and northing, so one paste shows the
    // kept and the derived case.
    ASSERT_TRUE(grid.paste("ID\tDepth\tEasting\tNorthing\tLatitude\tLongitude\tBase E\n"
                           "BH20\t3\t500000\t6960000\t-27.5\t153.1\t12\n"
                           "BH21\t3\t500000\t6960000\t\t\t\n"));
    EXPECT_EQ(awaitTask(grid.applyPaste()), 0);
    ASSERT_EQ(holes.grid.store->saves.size(), 2u);
    const Json& both = holes.grid.store->saves[0].changes;
    EXPECT_FALSE(both.contains("calc")) << "a derived column never reaches a new hole";
    EXPECT_EQ(both["easting"], 500000.0);
    EXPECT_EQ(both["latitude"], -27.5) << "a pasted pair is never derived from the other";
    // Easting 500000 lies on the central meridian of zone 56, 153 degrees, so a derived longitude
    // would be 153.0 and the pasted 153.1 tells the two apart.
    EXPECT_EQ(both["longitude"], 153.1);
    const Json& one = holes.grid.store->saves[1].changes;
    ASSERT_TRUE(one["latitude"].is_number()) << "one pasted pair still gives the other";
    EXPECT_NEAR(one["latitude"].get<double>(), -27.47, 0.05);
}

TEST(HolesPaste, SingleCellsAndBlankTextAndTheCellBeingEdited)
{
    HolesGrid holes;
    drelk::GridController& grid = holes.controller();
    EXPECT_FALSE(grid.paste("\n\t \r\n"));
    const int remarks = grid.columns().indexOf("remarks");
    grid.focus = grid.anchor = {.row = 1, .column = remarks};
    // One value without tabs or line breaks goes into the focused cell, trimmed, without a call to
    // applyPaste.
    EXPECT_TRUE(grid.paste("  wet  "));
    EXPECT_EQ(grid.rows()[1].working()["remarks"], "wet");
    EXPECT_TRUE(holes.grid.store->saves.empty()) << "set like typing, not committed";

    // The text in the cell editor is set before the paste writes.
    grid.focus = grid.anchor = {.row = 0, .column = remarks};
    ASSERT_TRUE(grid.beginEdit(QStringLiteral("typed before the paste")));
    ASSERT_TRUE(grid.paste("a\tb"));
    // With no field behind either column the paste has nothing of its own to write, so the save of
    // h1 can come only from the text in the editor.
    grid.pendingPaste->columns[0].field.reset();
    grid.pendingPaste->columns[1].field.reset();
    awaitTask(grid.applyPaste());
    EXPECT_FALSE(grid.editing);
    EXPECT_EQ(holes.saveOf("h1")->changes["remarks"], "typed before the paste");

    // A grid that may not be edited refuses even a regular block of two rows by two columns.
    holes.grid.editable = false;
    EXPECT_FALSE(grid.paste("a\tb\nc\td"));
}
