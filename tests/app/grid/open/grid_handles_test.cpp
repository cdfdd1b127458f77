// The registry of open grids over a real database: one handle per document, editability
// from the hole, the samples grid's laboratory column, empty projects, held rows kept
// across registries and summed by commitAll.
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
    EXPECT_TRUE(strata.disposed() || handles->existing(table("h1", "strata").id) == nullptr);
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
