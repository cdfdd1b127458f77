// The project-wide table: rows seeded and checked within their own hole, holes locked
// or held elsewhere, natural hole order with rows without a hole last.
#include "app/data/rows_on_device.h"
#include "app/grid/tables/project_record_table.h"
#include "tests/app/grid/tables/tables_fixture.h"

using namespace drelk_testing;
using drelk::LocationOnDevice;

namespace {

// Every hole is seen from the device named this-device, so a claim with that device uuid is the
// user's own and one with another uuid belongs to somebody else.
LocationOnDevice hole(const char* uuid, Json document, std::optional<drelk::Claim> claim = std::nullopt)
{
    // Claims count only on holes that reached the server.
    return LocationOnDevice(drelk::Location{.uuid = uuid, .data = QString::fromStdString(document.dump()), .serverId = 1},
                            std::move(claim), "this-device");
}

// The holes are listed as BH10, BH2, BH1 on purpose: a natural order in the grid cannot then come
// from the order of this list.
struct Project {
    drelk::HoleList holes = std::make_shared<const std::vector<LocationOnDevice>>(std::vector{
        hole("h10", {{"identifier", "BH10"}, {"final_depth", 20}}),
        hole("h2", {{"identifier", "BH2"}, {"final_depth", 3}}),
        hole("h1", {{"identifier", "BH1"}, {"final_depth", 10}}),
    });
    // The lambda reads holes on each call, so a test can replace the list and a table made earlier
    // sees the new one. The project has to outlive its tables.
    std::unique_ptr<drelk::ProjectRecordTable> table(const char* type = "samples")
    {
        return std::make_unique<drelk::ProjectRecordTable>(type, [this] { return holes; });
    }
};

} // namespace

TEST(ProjectRecordTable, SeedsWithinTheHoleOfTheRow)
{
    Project project;
    TableGrid grid(project.table());
    grid.grid.setField(0, "sample_number", "D1");
    EXPECT_FALSE(grid.working(0).contains("location_uuid")) << "the first row has no hole";
    EXPECT_FALSE(grid.commit(0));
    // The missing hole is the single message; the row gets no further complaints until it has one.
    EXPECT_EQ(grid.grid.rows()[0].validationErrors.size(), 1u);
    EXPECT_EQ(grid.grid.rows()[0].validationErrors.value("location_uuid"), "Choose the hole this row belongs to.");

    const auto table = project.table();
    // The last row has no hole, so seeding has to look past it to the h2 row. D2 there gives D3,
    // although h1 already has the higher D7.
    const std::vector<Json> rows{{{"location_uuid", "h1"}, {"sample_number", "D7"}, {"bottom_depth", 9}},
                                 {{"location_uuid", "h2"}, {"sample_number", "D2"}, {"top_depth", 1}, {"bottom_depth", 1.5}},
                                 {{"sample_number", "X1"}}};
    const drelk::RowMaps maps = mapsOf(rows);
    const Json next = table->seed(maps);
    EXPECT_EQ(next["location_uuid"], "h2") << "under the last row that has a hole";
    EXPECT_EQ(next["sample_number"], "D3");
    const Json below = table->seedBelow(maps[1], maps);
    EXPECT_EQ(below["location_uuid"], "h2");
    // The new row starts where the row above ends, at 1.5 m.
    EXPECT_EQ(below["top_depth"], 1.5);
    EXPECT_EQ(below["sample_number"], "D3") << "numbers continue from that hole's rows only";
    // The h2 row in between is ignored: below D7 of h1 comes D8.
    EXPECT_EQ(table->seedBelow(maps[0], maps)["sample_number"], "D8");
}

TEST(ProjectRecordTable, ChecksEachRowAgainstItsOwnHole)
{
    Project project;
    const auto table = project.table();
    const std::vector<Json> others{{{"uuid", "s1"}, {"location_uuid", "h1"}, {"sample_number", "D1"}, {"sample_type", "disturbed"},
                                    {"top_depth", 0}, {"bottom_depth", 0.5}}};
    // Builds a half-metre sample ending at the given depth and prepares it before validating, so
    // 2.5 stands for 2.0 to 2.5 m. The row has no uuid and is checked as a new one against the D1
    // sample at 0 to 0.5 m in h1.
    const auto messages = [&](const char* holeUuid, const char* number, double bottom) {
        const Json row{{"location_uuid", holeUuid}, {"sample_number", number}, {"sample_type", "disturbed"},
                       {"top_depth", bottom - 0.5}, {"bottom_depth", bottom}};
        return table->validate(table->prepare(row), *bundledReference(), mapsOf(others), std::nullopt);
    };
    EXPECT_TRUE(messages("h2", "D1", 2.5).empty()) << "a number of BH1 may be used again in BH2";
    EXPECT_TRUE(messages("h1", "D1", 5).value("sample_number")) << "not twice in BH1";
    EXPECT_TRUE(messages("h2", "D9", 5).value("bottom_depth")) << "deeper than BH2's 3 m";
    EXPECT_TRUE(messages("h1", "D9", 5).empty()) << "BH1 is 10 m deep";
    EXPECT_EQ(table->finalDepthFor({{"location_uuid", "h2"}}), 3.0);
    // An unknown hole has no depth at all, which differs from a depth of zero.
    EXPECT_EQ(table->finalDepthFor({{"location_uuid", "gone"}}), std::nullopt);
}

TEST(ProjectRecordTable, RowsOfLockedOrHeldHolesAreLocked)
{
    Project project;
    // Device and name are separate optionals because a claim can come from a device without a
    // name, and the lock message then needs other words.
    const auto claim = [](std::optional<QString> device, std::optional<QString> name) {
        return drelk::Claim{.uuid = "c", .deviceUuid = std::move(device), .deviceName = std::move(name)};
    };
    project.holes = std::make_shared<const std::vector<LocationOnDevice>>(std::vector{
        hole("locked", {{"identifier", "BH01"}, {"is_locked", true}}),
        hole("tablet", {{"identifier", "BH02"}}, claim("tablet-1", "Field tablet")),
        hole("unnamed", {{"identifier", "BH03"}}, claim("tablet-2", std::nullopt)),
        hole("mine", {{"identifier", "BH04"}}, claim("this-device", "Office")),
        hole("free", {{"identifier", "BH05"}}),
    });
    const auto table = project.table();
    // The row carries nothing but its hole, so the lock and the identifier in the message are both
    // looked up in the hole list.
    const auto lock = [&](const char* uuid) { return table->rowLock({{"location_uuid", uuid}}); };
    EXPECT_EQ(lock("locked"), "BH01 is locked in the office");
    EXPECT_EQ(lock("tablet"), "BH02 is held by Field tablet");
    EXPECT_EQ(lock("unnamed"), "BH03 is held by another device");
    EXPECT_EQ(lock("mine"), std::nullopt);
    EXPECT_EQ(lock("free"), std::nullopt);
    // A row whose hole is not in the list is left unlocked.
    EXPECT_EQ(lock("gone"), std::nullopt);
}

TEST(ProjectRecordTable, HoleColumnFirstAndRowsInNaturalHoleOrder)
{
    Project project;
    TableGrid grid(project.table());
    const drelk::GridColumns columns = grid.grid.columns();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns[0].key, "location_uuid");
    EXPECT_EQ(columns[0].label, "Hole");
    ASSERT_EQ(columns[0].options.size(), 3u);
    // The choices keep the order of the hole list; only the rows are sorted naturally.
    EXPECT_EQ(columns[0].options[0].label, "BH10");
    // Two calls give the same layout object as long as the hole list stays the same; the end of
    // this test replaces the list and expects another object.
    EXPECT_EQ(grid.grid.layout(), grid.grid.layout());

    // The hole decides before the depth: bh1 at 5 m precedes the BH2 rows at 1 and 2 m. Sorted as
    // plain text, BH10 would come before BH2.
    grid.grid.setRecords(Json::array({{{"uuid", "none"}, {"top_depth", 0}},
                                      {{"uuid", "bh10"}, {"location_uuid", "h10"}, {"top_depth", 0}},
                                      {{"uuid", "bh2-deep"}, {"location_uuid", "h2"}, {"top_depth", 2}},
                                      {{"uuid", "bh1"}, {"location_uuid", "h1"}, {"top_depth", 5}},
                                      {{"uuid", "bh2"}, {"location_uuid", "h2"}, {"top_depth", 1}}}));
    QStringList order;
    for (int i = 0; i < 5; ++i)
        order << grid.grid.rows()[i].key;
    EXPECT_EQ(order, QStringList({"bh1", "bh2", "bh2-deep", "bh10", "none"}));
    EXPECT_TRUE(grid.grid.isReadOnly(0, 0)) << "a saved row keeps its hole";
    // Five records fill rows 0 to 4, so row 5 is the draft.
    EXPECT_FALSE(grid.grid.isReadOnly(5, 0)) << "the draft chooses one";

    const drelk::RecordTypePtr before = grid.grid.layout();
    // The table compares against the list it now gets from the project, so the choices shrink from
    // three to one without a new table.
    project.holes = std::make_shared<const std::vector<LocationOnDevice>>(
        std::vector{hole("h1", {{"identifier", "BH1"}})});
    EXPECT_NE(grid.grid.layout(), before);
    EXPECT_EQ(grid.grid.columns()[0].options.size(), 1u);
}
