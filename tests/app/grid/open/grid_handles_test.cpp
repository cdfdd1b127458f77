// The registry of open grids over a real database: one handle per document, editability
// from the hole, the samples grid's laboratory column, empty projects, held rows kept
// across registries and summed by commitAll; feeds changing after ready, a project-wide
// grid over several holes, the holes grid's investigations, a handle disposed before it
// was ready, and rows being typed when another device takes the hole.
#include "app/data/lab_results_service.h"
#include "app/grid/open/grid_handles.h"
#include "core/src/api_exception.h"
#include "core/src/db/core_tables.h"
#include "core/src/device_store.h"
#include "tests/app/grid/grid_fixture.h"

using namespace drelk_testing;

namespace {

class GridHandlesTest : public GridDatabaseTest {
protected:
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore deviceStore;
    std::unique_ptr<drelk::GridHandles> handles;

    void SetUp() override
    {
        GridDatabaseTest::SetUp();
        reference.loadBundledSchema();
        exec("INSERT INTO projects (uuid, data) VALUES ('p1', '{}')");
        exec("UPDATE investigations SET project_uuid = 'p1' WHERE uuid = 'i1'");
        handles = makeHandles();
    }
    void TearDown() override
    {
        handles.reset();
        GridDatabaseTest::TearDown();
    }
    std::unique_ptr<drelk::GridHandles> makeHandles()
    {
        auto offline = [](QString, kit::ApiRequest) -> QCoro::Task<Json> {
            throw kit::OfflineException(QStringLiteral("offline"));
            co_return Json();
        };
        return std::make_unique<drelk::GridHandles>(
            drelk::GridHandlesServices{repo, engine, reference, db, offline}, deviceStore);
    }
    static drelk::GridDocument table(const QString& hole, const QString& type, std::optional<QString> view = {})
    {
        const QString id = hole + "/table/" + type + "/" + view.value_or(QString());
        return {.id = id,
                .document = {{"kind", "table"}, {"location_uuid", kit::toStdString(hole)}, {"record_type", kit::toStdString(type)}},
                .locationUuid = hole, .recordType = type, .view = view};
    }
    drelk::GridHandle& opened(const drelk::GridDocument& document)
    {
        drelk::GridHandle& handle = handles->of(document);
        awaitTask(handle.ready());
        return handle;
    }
    // Lets the streams and the started writes run.
    static void settle(int ms = 200)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A strata row whose base lies above its top, which validation refuses.
    static void typeBadStratum(drelk::GridController& grid)
    {
        grid.setField(0, "top_depth", "5");
        grid.setField(0, "bottom_depth", "2");
    }
};

} // namespace

TEST_F(GridHandlesTest, OneHandlePerDocumentAndOneGridPerView)
{
    drelk::GridHandle& strata = handles->of(table("h1", "strata"));
    EXPECT_EQ(&handles->of(table("h1", "strata")), &strata);
    EXPECT_EQ(handles->existing(table("h1", "strata").id), &strata);
    EXPECT_EQ(handles->existing(table("h1", "samples").id), nullptr);

    drelk::GridHandle& pp = opened(table("h1", "tests", "PP"));
    drelk::GridHandle& sv = opened(table("h1", "tests", "SV"));
    EXPECT_NE(&pp, &sv);
    EXPECT_EQ(pp.prefs().tableKey(), "tests.PP");
    EXPECT_EQ(handles->ids().size(), 3);

    handles->close(table("h1", "strata").id);
    EXPECT_EQ(handles->existing(table("h1", "strata").id), nullptr);
    EXPECT_EQ(handles->ids(), (QStringList{table("h1", "tests", "PP").id, table("h1", "tests", "SV").id}));
}

TEST_F(GridHandlesTest, SamplesWithoutAViewShowLabResults)
{
    drelk::GridHandle& samples = opened(table("h1", "samples"));
    EXPECT_NE(samples.controller().columns().indexOf(QStringLiteral("lab_results")), -1);
    drelk::GridHandle& strata = opened(table("h1", "strata"));
    EXPECT_EQ(strata.controller().columns().indexOf(QStringLiteral("lab_results")), -1);
}

TEST_F(GridHandlesTest, ALockedOrAbsentHoleIsNotEditable)
{
    addHole("h2", "i1", {{"identifier", "BH2"}, {"is_locked", true}});
    struct Case {
        const char* hole;
        bool editable;
    };
    for (const Case& c : {Case{"h1", true}, Case{"h2", false}, Case{"gone", false}}) {
        drelk::GridHandle& handle = opened(table(c.hole, "strata"));
        EXPECT_EQ(handle.controller().editable(), c.editable) << c.hole;
    }
}

TEST_F(GridHandlesTest, AnEmptyProjectCompletesReady)
{
    exec("INSERT INTO projects (uuid, data) VALUES ('p2', '{}')");
    drelk::GridHandle& wide = handles->projectTable(
        {.id = "p2/project/strata", .projectUuid = QStringLiteral("p2"), .recordType = QStringLiteral("strata")});
    awaitTask(wide.ready());
    EXPECT_FALSE(wide.controller().editable());
    drelk::GridHandle& holes = handles->holes({.id = "p2/holes", .projectUuid = QStringLiteral("p2")});
    awaitTask(holes.ready());
    EXPECT_FALSE(holes.controller().editable());

    drelk::GridHandle& ours = handles->holes({.id = "p1/holes", .projectUuid = QStringLiteral("p1")});
    awaitTask(ours.ready());
    EXPECT_TRUE(ours.controller().editable());
    ASSERT_GE(ours.controller().rows().size(), 1u);
    EXPECT_EQ(ours.controller().rows()[0].working()["identifier"], "BH1");
}

TEST_F(GridHandlesTest, HeldRowsAreKeptSummedAndBroughtBackByANewRegistry)
{
    EXPECT_EQ(awaitTask(handles->commitAll()), 0);
    const drelk::GridDocument strata = table("h1", "strata");
    typeBadStratum(opened(strata).controller());
    addHole("h3", "i1", {{"identifier", "BH3"}});
    typeBadStratum(opened(table("h3", "strata")).controller());
    EXPECT_EQ(awaitTask(handles->commitAll()), 2) << "the held rows of both grids";
    settle();

    const std::optional<QString> stored = awaitTask(kit::readMeta(db, "held_rows:" + strata.id));
    ASSERT_TRUE(stored);
    const Json value = kit::parseJson(stored->toStdString());
    EXPECT_EQ(value["document"], strata.document);
    ASSERT_EQ(value["rows"].size(), 1u);
    QStringList listed;
    for (const drelk::HeldDocument& held : awaitTask(handles->withHeldRows()))
        listed << held.id;
    EXPECT_TRUE(listed.contains(strata.id)) << listed.join(", ").toStdString();

    handles->dispose();
    handles = makeHandles();
    drelk::GridController& grid = opened(strata).controller();
    settle();
    ASSERT_EQ(grid.heldRows().size(), 1u);
    EXPECT_EQ(grid.heldRows()[0].working()["top_depth"], 5);

    int row = 0;
    while (!grid.rows()[row].held)
        ++row;
    grid.setField(row, "bottom_depth", "6");
    EXPECT_EQ(awaitTask(grid.commitAll()), 0);
    settle();
    EXPECT_FALSE(awaitTask(kit::readMeta(db, "held_rows:" + strata.id)));
}

namespace {

// The values of one column of a grid's stored rows as texts, in row order.
QStringList storedTexts(const drelk::GridController& grid, const char* key)
{
    QStringList texts;
    const drelk::GridRows rows = grid.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].uuid)
            texts << kit::jsonText(rows[i].stored.value(key, Json()));
    return texts;
}

// Runs the event loop until the condition holds, at most 5 s; whether it held.
bool eventually(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

TEST_F(GridHandlesTest, FeedsKeepEachGridCurrentAfterReady)
{
    drelk::GridController& strata = opened(table("h1", "strata")).controller();
    drelk::GridHandle& holesHandle = handles->holes({.id = "p1/holes", .projectUuid = QStringLiteral("p1")});
    awaitTask(holesHandle.ready());
    drelk::GridController& holes = holesHandle.controller();
    const auto units = [&strata] {
        for (const auto& [name, words] : strata.codec().vocabularies)
            if (name == "geology_units")
                return words;
        return QStringList();
    };
    EXPECT_TRUE(units().isEmpty());

    // A record saved elsewhere reaches the hole's grid and the hole's count.
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1.5}, {"description", "Fill"}}, "h1", "strata"));
    EXPECT_TRUE(eventually([&] { return storedTexts(strata, "description") == QStringList{"Fill"}; }));
    EXPECT_TRUE(eventually([&] { return storedTexts(holes, "_records") == QStringList{"1"}; }))
        << storedTexts(holes, "_records").join(", ").toStdString();

    // The project's units, a new hole and a second investigation.
    awaitTask(repo.updateProject("p1", {{"geology_units", Json::array({{{"code", "ALV"}, {"name", "Alluvium"}}})}}));
    EXPECT_TRUE(eventually([&] { return units() == QStringList{"ALV"}; }));
    awaitTask(repo.createLocation("i1", {{"identifier", "BH2"}}, QStringLiteral("h2")));
    EXPECT_TRUE(eventually([&] { return storedTexts(holes, "identifier") == (QStringList{"BH1", "BH2"}); }));
    EXPECT_EQ(holes.columns().indexOf(QStringLiteral("investigation_uuid")), -1);
    exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i2', '{\"number\":\"INV-2\"}', 'p1')");
    awaitTask(repo.updateLog("i2", {{"title", "Second"}}));
    EXPECT_TRUE(eventually([&] { return holes.columns().indexOf(QStringLiteral("investigation_uuid")) >= 0; }))
        << "two investigations give the investigation column";

    // Locking the hole stops its grid taking edits; its rows stay.
    EXPECT_TRUE(strata.editable());
    awaitTask(repo.updateLocation("h1", {{"is_locked", true}}));
    EXPECT_TRUE(eventually([&] { return !strata.editable(); }));
    EXPECT_EQ(storedTexts(strata, "description"), QStringList{"Fill"});
}

TEST_F(GridHandlesTest, ProjectWideGridListsTheRecordsOfItsHolesInIdentifierOrder)
{
    addHole("h10", "i1", {{"identifier", "BH10"}});
    addHole("h2", "i1", {{"identifier", "BH2"}, {"is_locked", true}});
    exec("INSERT INTO projects (uuid, data) VALUES ('p2', '{}')");
    exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i9', '{}', 'p2')");
    addHole("other", "i9", {{"identifier", "BH3"}});
    for (const char* hole : {"h10", "h2", "h1", "other"})
        awaitTask(repo.saveRecord({{"test_type", "SPT"}, {"depth", 1.5}, {"remarks", hole}}, hole, "tests"));
    awaitTask(repo.saveRecord({{"test_type", "DCP"}, {"depth", 2}, {"remarks", "dcp"}}, "h1", "tests"));

    drelk::GridHandle& handle = handles->projectTable({.id = "p1/project/tests/SPT",
                                                       .projectUuid = QStringLiteral("p1"),
                                                       .recordType = QStringLiteral("tests"),
                                                       .view = QStringLiteral("SPT")});
    awaitTask(handle.ready());
    drelk::GridController& grid = handle.controller();
    EXPECT_EQ(storedTexts(grid, "remarks"), (QStringList{"h1", "h2", "h10"}))
        << "BH1, BH2, BH10; the other project's hole and the DCP test left out";
    EXPECT_EQ(storedTexts(grid, "location_uuid"), (QStringList{"h1", "h2", "h10"}));
    EXPECT_TRUE(grid.editable()) << "BH1 takes edits though BH2 is locked";
    EXPECT_EQ(handle.prefs().tableKey(), "project.tests.SPT");

    // A hole added to the project comes in with the next project list.
    addHole("h4", "i1", {{"identifier", "BH4"}});
    awaitTask(repo.saveRecord({{"test_type", "SPT"}, {"depth", 3}, {"remarks", "h4"}}, "h4", "tests"));
    awaitTask(repo.updateLog("i1", {{"title", "Main"}}));
    EXPECT_TRUE(eventually([&] { return storedTexts(grid, "remarks") == (QStringList{"h1", "h2", "h4", "h10"}); }))
        << storedTexts(grid, "remarks").join(", ").toStdString();
}

TEST_F(GridHandlesTest, HolesGridShowsOnlyTheProjectsInvestigations)
{
    exec("INSERT INTO projects (uuid, data) VALUES ('p2', '{}')");
    exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i9', '{}', 'p2')");
    exec("INSERT INTO investigations (uuid, data) VALUES ('loose', '{}')");
    addHole("h9", "i9", {{"identifier", "BH9"}});
    addHole("hl", "loose", {{"identifier", "BH8"}});
    addHole("h2", "i1", {{"identifier", "BH2"}});
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1}}, "h2", "strata"));
    awaitTask(repo.saveRecord({{"depth", 1}}, "h2", "samples"));

    drelk::GridHandle& handle = handles->holes({.id = "p1/holes", .projectUuid = QStringLiteral("p1")});
    awaitTask(handle.ready());
    drelk::GridController& grid = handle.controller();
    EXPECT_TRUE(eventually([&] { return storedTexts(grid, "_records") == (QStringList{"0", "2"}); }))
        << "BH1 without counts has 0; BH2 sums its kinds: " << storedTexts(grid, "_records").join(", ").toStdString();
    EXPECT_EQ(storedTexts(grid, "identifier"), (QStringList{"BH1", "BH2"}));
}

TEST_F(GridHandlesTest, DisposingBeforeReadyLeavesStoredHeldRowsAlone)
{
    const drelk::GridDocument strata = table("h1", "strata");
    // Rows without "touched": a grid that took them in would write them back otherwise.
    const QString stored = QStringLiteral(R"({"document":{"kind":"table"},"rows":[{"key":"k1","working":{"top_depth":5}}]})");
    awaitTask(kit::writeMeta(db, "held_rows:" + strata.id, stored));
    for (const bool wholeRegistry : {false, true}) {
        drelk::GridHandle& handle = handles->of(strata);
        ASSERT_FALSE(handle.isReady());
        if (wholeRegistry)
            handles->dispose();
        else
            handles->close(strata.id);
        awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1}}, "h1", "strata"));
        settle();
        EXPECT_EQ(awaitTask(kit::readMeta(db, "held_rows:" + strata.id)), stored) << wholeRegistry;
        EXPECT_EQ(handles->existing(strata.id), nullptr);
    }
}

// The window that owns the registry may close while its grids are committed (a revoked
// access signs out during the window's close): the commit then reads nothing of the
// registry or its handles (the sanitizers catch any read) and ends.
TEST_F(GridHandlesTest, CommittingAllThatEndsAfterTheRegistryHasGoneTouchesNothingOfIt)
{
    addHole("h3", "i1", {{"identifier", "BH3"}});
    for (const QString& hole : {QStringLiteral("h1"), QStringLiteral("h3")}) {
        drelk::GridController& grid = opened(table(hole, "strata")).controller();
        grid.setField(0, "top_depth", "0");
        grid.setField(0, "bottom_depth", "1");
    }
    QCoro::Task<int> committing = handles->commitAll();
    handles.reset();
    EXPECT_EQ(awaitTask(std::move(committing)), 0);
    settle();
}

// A row being typed when another device's claim on the hole arrives: the edit open in
// the cell editor stays open with its text already in the row, and the row stays open to
// be finished while every other cell is read-only; leaving it saves it with every value
// typed before and after the hold came (its change then waits in the sync review), and the
// grid is read-only from then on. The blank row the user has just gone to counts as a row
// being typed, though nothing is typed into it yet.
TEST_F(GridHandlesTest, TypingWhenTheHoleTurnsHeldElsewhereKeepsEveryValue)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> set; // cells already left
        const char* openField;                                 // the cell being typed in
        const char* openText;                                  // none: the cell is not being typed in yet
        std::vector<std::pair<const char*, const char*>> after; // cells typed after the hold came
    };
    const std::vector<Case> cases{
        {"editing the description of a typed row",
         {{"top_depth", "1.2"}, {"bottom_depth", "3.4"}, {"classification_code", "CL"}},
         "description",
         "Firm brown sandy CLAY",
         {}},
        {"editing the first cell of the blank row", {}, "top_depth", "0.5",
         {{"bottom_depth", "2.5"}, {"classification_code", "ML"}, {"description", "SILT, low plasticity"}}},
        {"on the blank row, nothing typed yet", {}, "bottom_depth", nullptr,
         {{"bottom_depth", "2.5"}, {"classification_code", "ML"}, {"description", "SILT, low plasticity"}}},
    };
    long long serverId = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString hole = QStringLiteral("hold-") + QString::number(++serverId);
        const QString identifier = QStringLiteral("BH") + QString::number(serverId);
        addHole(hole, "i1", {{"identifier", kit::toStdString(identifier)}, {"final_depth", 10}}, serverId);
        const drelk::GridDocument document = table(hole, "strata");
        drelk::GridController& grid = opened(document).controller();
        ASSERT_TRUE(grid.editable());
        const int row = grid.rows().size() - 1; // the blank row
        for (const auto& [key, text] : c.set)
            grid.setField(row, key, text);
        const int column = grid.columns().indexOf(QString::fromLatin1(c.openField));
        ASSERT_GE(column, 0);
        awaitTask(grid.moveTo(row, column));
        if (c.openText) {
            ASSERT_TRUE(grid.beginEdit(QString::fromLatin1(c.openText)));
        }

        exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES (?, ?, 'other', "
             "'Field tablet')",
             {QStringLiteral("held-") + hole, serverId});
        ASSERT_TRUE(eventually([&] { return !grid.editable(); }));

        ASSERT_TRUE(grid.finishing());
        ASSERT_LT(row, grid.rows().size()) << "the row stays shown";
        EXPECT_EQ(grid.rows()[row].key, *grid.finishing());
        if (c.openText) {
            EXPECT_EQ(grid.editing, QString::fromLatin1(c.openText)) << "the open edit stays open";
            EXPECT_EQ(kit::jsonText(grid.rows()[row].working().value(c.openField, Json())),
                      QString::fromLatin1(c.openText))
                << "and its text is in the row already";
        }
        EXPECT_TRUE(grid.heldRows().empty());
        EXPECT_EQ(grid.readOnlyReason(), identifier + " is held by Field tablet");
        EXPECT_FALSE(grid.isReadOnly(row, grid.columns().indexOf(QStringLiteral("description"))));
        grid.commitEdit();
        for (const auto& [key, text] : c.after) {
            grid.focus = grid.anchor = {row, static_cast<int>(grid.columns().indexOf(QString::fromLatin1(key)))};
            ASSERT_TRUE(grid.beginEdit(QString::fromLatin1(text))) << key;
            grid.commitEdit();
        }
        EXPECT_TRUE(storedTexts(grid, "top_depth").isEmpty()) << "nothing written while the row is typed";

        // Enter on the last row: no row below, the row is left all the same.
        awaitTask(grid.move(1, 0));
        EXPECT_FALSE(grid.finishing());
        EXPECT_TRUE(grid.heldRows().empty());
        ASSERT_TRUE(eventually([&] { return storedTexts(grid, c.openField).size() == 1; }));
        if (c.openText) {
            EXPECT_EQ(storedTexts(grid, c.openField)[0], QString::fromLatin1(c.openText));
        }
        for (const auto& cells : {c.set, c.after})
            for (const auto& [key, text] : cells)
                EXPECT_EQ(storedTexts(grid, key).value(0), QString::fromLatin1(text)) << key;
        EXPECT_TRUE(grid.isReadOnly(row, column)) << "read-only once the row is left";
        EXPECT_FALSE(grid.beginEdit(QStringLiteral("x")));

        exec("DELETE FROM claims WHERE location_id = ?", {serverId});
        ASSERT_TRUE(eventually([&] { return grid.editable(); }));
        EXPECT_FALSE(grid.isReadOnly(row, column));
    }
}

// Rows with unsaved edits other than the one being typed are held with the reason, and
// saved once the hold is gone.
TEST_F(GridHandlesTest, OtherUnsavedRowsAreHeldWhileTheHoleIsHeldElsewhere)
{
    addHole("hold-40", "i1", {{"identifier", "BH40"}, {"final_depth", 10}}, 40);
    const drelk::GridDocument document = table("hold-40", "strata");
    drelk::GridController& grid = opened(document).controller();
    const int row = grid.rows().size() - 1;
    grid.setField(row, "top_depth", "0");
    grid.setField(row, "bottom_depth", "1");
    // The focus is elsewhere: on the blank row below, nothing typed there.
    grid.focus = grid.anchor = {row + 1, 0};
    exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('held-40', 40, 'other', 'Rig')");
    ASSERT_TRUE(eventually([&] { return !grid.editable(); }));
    EXPECT_FALSE(grid.finishing());
    ASSERT_EQ(grid.heldRows().size(), 1u);
    EXPECT_EQ(grid.heldRows()[0].saveError, "BH40 is held by Rig");
    EXPECT_FALSE(awaitTask(grid.commitRow(grid.heldRows()[0].key))) << "a grid that takes no edits saves nothing";
    exec("DELETE FROM claims WHERE location_id = 40");
    ASSERT_TRUE(eventually([&] { return grid.editable(); }));
    EXPECT_EQ(awaitTask(grid.commitAll()), 0);
    EXPECT_TRUE(eventually([&] { return storedTexts(grid, "bottom_depth").size() == 1; }));
}
