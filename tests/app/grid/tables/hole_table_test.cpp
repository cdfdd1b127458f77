// The holes table: seeds and guessed types, its messages, locks and refusals, map grid
// coordinates kept in step (checked against PROJ), the base of an inclined hole, and a
// layout made again only when its inputs change.
#include "app/data/rows_on_device.h"
#include "app/grid/tables/hole_table.h"
#include "app/log/grid_system.h"
#include "tests/app/grid/tables/tables_fixture.h"

#include <proj.h>

using namespace drelk_testing;
using drelk::HoleTable;
using drelk::InvestigationEntry;

namespace {

// The three entries differ in what the table reacts to: the first has a coordinate system, the
// second has none, and the third is not editable. The name final is allowed for a variable because
// C++ gives the word a special meaning only in class and member function declarations.
const InvestigationEntry open{.uuid = "i1", .label = "INV-1", .coordinateSystem = "GDA2020 / MGA zone 56"};
const InvestigationEntry other{.uuid = "i2", .label = "INV-2"};
const InvestigationEntry final{.uuid = "i3", .label = "INV-3", .editable = false};

// The table receives callbacks instead of lists, so a test can replace a pointer here and the same
// table sees the new list on its next call. Both callbacks capture this object's address, so it
// has to outlive the table and stay where it is.
struct Holes {
    drelk::InvestigationEntries investigations =
        std::make_shared<const std::vector<InvestigationEntry>>(std::vector{open, other, final});
    drelk::Alignments alignments = std::make_shared<const std::vector<drelk::SiteAlignment>>();
    std::unique_ptr<HoleTable> table()
    {
        return std::make_unique<HoleTable>([this] { return investigations; }, [this] { return alignments; });
    }
};

// PROJ's answer for a point of MGA2020 zone 56 (EPSG:7856) in latitude and longitude.
drelk::GeographicPosition projGeographic(double easting, double northing)
{
    // The context is private to this call. The transform is created within it, so it is destroyed
    // first and the context after it.
    PJ_CONTEXT* context = proj_context_create();
    PJ* transform = proj_create_crs_to_crs(context, "EPSG:7856", "EPSG:4326", nullptr);
    EXPECT_NE(transform, nullptr);
    const PJ_COORD at = proj_trans(transform, PJ_FWD, proj_coord(easting, northing, 0, 0));
    proj_destroy(transform);
    proj_context_destroy(context);
    // PROJ follows the axis order each EPSG definition declares, and EPSG:4326 puts latitude
    // first. The first output slot therefore holds latitude, although the union member is called
    // lam.
    return {.latitude = at.lp.lam, .longitude = at.lp.phi};
}

} // namespace

TEST(HoleTable, SeedsTheNextIdentifierWithItsGuessedTypeAndInvestigation)
{
    Holes holes;
    const auto table = holes.table();
    // With no rows to continue from, numbering starts at BH01 and the hole goes to the first
    // investigation, i1.
    const Json first = table->seed({});
    EXPECT_EQ(first["identifier"], "BH01");
    EXPECT_EQ(first["location_type"], "borehole");
    EXPECT_EQ(first["_seeded_type"], "borehole");
    EXPECT_EQ(first["status"], "planned");
    EXPECT_EQ(first["investigation_uuid"], "i1");

    // The rows cover a number with a letter after it, a name with no digits, and an identifier in
    // lower case. The middle row belongs to the final investigation.
    const std::vector<Json> rows{{{"identifier", "TP-2A"}, {"investigation_uuid", "i2"}, {"location_type", "trial_pit"}},
                                 {{"identifier", "North"}, {"investigation_uuid", "i3"}, {"location_type", "cpt"}},
                                 {{"identifier", "bh10"}}};
    const drelk::RowMaps maps = mapsOf(rows);
    const Json afterNorth = table->seedBelow(maps[1], maps);
    // North has no number to raise, so 01 is added to it. Its investigation i3 is final, and the
    // seed takes i2, which the TP-2A row uses, and not i1, the first in the list.
    EXPECT_EQ(afterNorth["identifier"], "North01");
    EXPECT_EQ(afterNorth["location_type"], "cpt") << "no letters to guess from: the type above";
    EXPECT_EQ(afterNorth["investigation_uuid"], "i2") << "a final investigation takes no new holes";
    const Json belowPit = table->seedBelow(maps[0], maps);
    // Only the digits go up: TP-2A becomes TP-3A, with the letter after the number kept.
    EXPECT_EQ(belowPit["identifier"], "TP-3A");
    EXPECT_EQ(belowPit["location_type"], "trial_pit");
    const std::vector<Json> nine{{{"identifier", "BH09"}}};
    // BH10 would follow BH09, but bh10 counts as the same identifier when case is ignored, so the
    // seed moves on to BH11.
    EXPECT_EQ(table->seed(mapsOf({rows[2], nine[0]}))["identifier"], "BH11") << "bh10 is in use";
}

TEST(HoleTable, TypedIdentifierGuessesTheTypeUntilOneIsChosen)
{
    Holes holes;
    TableGrid grid(holes.table());
    grid.grid.setField(0, "identifier", "TP3");
    EXPECT_EQ(grid.working(0)["location_type"], "trial_pit");
    grid.grid.setField(0, "identifier", "CPT4");
    EXPECT_EQ(grid.working(0)["location_type"], "cpt");
    // Setting the type by hand ends the guessing. The _seeded_type marker is dropped from the row,
    // and TP5 typed afterwards leaves borehole in place.
    grid.grid.setField(0, "location_type", "borehole");
    grid.grid.setField(0, "identifier", "TP5");
    EXPECT_EQ(grid.working(0)["location_type"], "borehole");
    EXPECT_FALSE(grid.working(0).contains("_seeded_type"));

    // This row has a uuid and still carries a marker equal to its type, just as a fresh guess
    // would. The marker alone must not let the type change.
    TableGrid saved(holes.table());
    saved.grid.setRecords(Json::array({{{"uuid", "h1"}, {"identifier", "BH1"}, {"location_type", "borehole"},
                                        {"_seeded_type", "borehole"}, {"investigation_uuid", "i1"}}}));
    saved.grid.setField(0, "identifier", "TP1");
    EXPECT_EQ(saved.working(0)["location_type"], "borehole") << "a saved hole's type never follows its identifier";
}

TEST(HoleTable, MessagesOfInvestigationsAndIdentifiers)
{
    Holes holes;
    const auto table = holes.table();
    // Messages are looked up by field, so a message on one field does not disturb a check made on
    // another.
    const auto messages = [&](Json row, const std::vector<Json>& others) {
        row["final_depth"] = 5;
        return table->validate(row, *bundledReference(), mapsOf(others), std::nullopt);
    };
    EXPECT_EQ(messages({{"identifier", "BH1"}, {"investigation_uuid", "i3"}}, {}).value("investigation_uuid"),
              "That investigation is final; it takes no new holes.");
    EXPECT_EQ(messages({{"identifier", "BH1"}}, {}).value("investigation_uuid"),
              "Choose the investigation this hole belongs to.");
    const std::vector<Json> same{{{"identifier", "bh1"}, {"investigation_uuid", "i1"}}};
    // The comparison ignores case and outer blanks, but the message quotes the identifier as
    // typed, which is why a space stands before the full stop.
    EXPECT_EQ(messages({{"identifier", "BH1 "}, {"investigation_uuid", "i1"}}, same).value("identifier"),
              "This investigation already has a hole called BH1 .");
    // Identifiers need to be unique only within one investigation: the same text under i2 raises
    // no message.
    EXPECT_FALSE(messages({{"identifier", "BH1 "}, {"investigation_uuid", "i2"}}, same).value("identifier"));
    // Another hole's identifier as stored, and the one typed: the same hole ignoring case
    // and blanks, whatever the characters.
    struct Case {
        Json stored;
        const char* typed;
        bool duplicate;
    };
    // Outer tabs, line breaks and no-break spaces are ignored, but a blank inside counts, so BH 1
    // is not BH1. Case is ignored beyond ASCII, making Ä equal to ä, yet accents still matter and
    // Ä is not A. A stored number is compared by its text.
    for (const Case& c : {Case{"\t bH1\n", "BH1", true}, Case{"BH1", "BH1A", false}, Case{"BH 1", "BH1", false},
                          Case{"ÄB1", "äb1", true}, Case{"\u00A0BH1", "bh1", true}, Case{12, "12", true},
                          Case{"ÄB1", "AB1", false}}) {
        const std::vector<Json> other{{{"identifier", c.stored}, {"investigation_uuid", "i1"}}};
        EXPECT_EQ(messages({{"identifier", c.typed}, {"investigation_uuid", "i1"}}, other).value("identifier").has_value(),
                  c.duplicate)
            << c.stored.dump() << " " << c.typed;
    }
    EXPECT_EQ(messages({{"identifier", ""}, {"investigation_uuid", "i1"}}, {}).value("identifier"),
              "Give the hole an identifier, such as BH01.");
}

TEST(HoleTable, LocksRefusalsAndReadOnlyCells)
{
    Holes holes;
    const auto table = holes.table();
    struct Case {
        Json stored;
        std::optional<QString> lock;
        std::optional<QString> refusal;
    };
    // A lock and a refusal to delete are separate answers. A hole on the server can be edited but
    // not deleted here, while the locked rows give no refusal of their own. The last row shows
    // that zero records and a null holder count as none.
    const std::vector<Case> cases{
        {{{"identifier", "BH1"}, {"_locked", true}, {"investigation_uuid", "i1"}}, "locked in the office", {}},
        {{{"identifier", "BH2"}, {"_held_by", "Field tablet"}}, "being logged on Field tablet", {}},
        {{{"identifier", "BH3"}, {"investigation_uuid", "i3"}}, "its investigation is final", {}},
        {{{"identifier", "BH4"}, {"_on_server", true}},
         {},
         "BH4 is on the server. Holes that have reached the server are deleted in the web app."},
        {{{"_records", 3}}, {}, "This hole has logged records. Delete them first, or keep the hole."},
        {{{"identifier", "BH6"}, {"_records", 0}, {"_held_by", nullptr}, {"investigation_uuid", "i1"}}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table->rowLock(c.stored), c.lock) << c.stored;
        EXPECT_EQ(table->deleteRefusal(c.stored), c.refusal) << c.stored;
    }

    const drelk::RecordTypePtr layout = table->layout(*bundledReference());
    // A null stored row stands for a hole that has not been saved yet.
    const auto readOnly = [&](const char* key, const Json& working, const Json* stored) {
        return table->readOnly(*layout->field(QString::fromLatin1(key)), working, stored);
    };
    const Json pit{{"location_type", "trial_pit"}};
    const Json onServer{{"_on_server", true}};
    // Plunge is closed because the working row is a trial pit; with no type chosen it stays open.
    EXPECT_TRUE(readOnly("borehole_data.plunge_deg", pit, nullptr));
    EXPECT_FALSE(readOnly("borehole_data.plunge_deg", Json::object(), nullptr));
    // Once the stored row is on the server, its investigation and identifier are fixed. A stored
    // row without that flag, such as pit below, still lets the identifier change.
    EXPECT_TRUE(readOnly("investigation_uuid", Json::object(), &onServer));
    EXPECT_FALSE(readOnly("investigation_uuid", Json::object(), nullptr));
    EXPECT_TRUE(readOnly("identifier", Json::object(), &onServer));
    EXPECT_FALSE(readOnly("identifier", Json::object(), &pit));
    EXPECT_TRUE(readOnly("calc.end_rl", Json::object(), nullptr));
}

TEST(HoleTable, GridCoordinatesFollowEachOtherInTheInvestigationsZone)
{
    Holes holes;
    TableGrid grid(holes.table());
    grid.grid.setField(0, "investigation_uuid", "i1");
    grid.grid.setField(0, "northing", "6961000");
    EXPECT_FALSE(grid.working(0).contains("latitude")) << "a northing alone converts nothing";
    // The comma is read as a decimal mark, so the expected position is worked out from 502000.5.
    // This is the edit that completes the pair and sets off the conversion.
    grid.grid.setField(0, "easting", "502000,5");
    const Json& row = grid.working(0);
    const drelk::GeographicPosition expected = projGeographic(502000.5, 6961000);
    ASSERT_TRUE(row["latitude"].is_number());
    // The tolerance of 2e-8 degrees is about 2 mm on the ground in latitude. It leaves room for
    // rounding to eight decimals, which can shift a value by 5e-9.
    EXPECT_NEAR(row["latitude"].get<double>(), expected.latitude, 2e-8);
    EXPECT_NEAR(row["longitude"].get<double>(), expected.longitude, 2e-8);
    // Formatting to eight decimals and reading back returns the very same double only if the
    // stored value was already rounded to eight decimals.
    for (const char* key : {"latitude", "longitude"})
        EXPECT_EQ(QString::number(row[key].get<double>(), 'f', 8).toDouble(), row[key].get<double>()) << key;

    // Editing a latitude works the other way: easting and northing are computed again and rounded
    // to three decimals, or millimetres. Converting them back through PROJ must return to -27.5.
    grid.grid.setField(0, "latitude", "-27.5");
    const Json& back = grid.working(0);
    for (const char* key : {"easting", "northing"})
        EXPECT_EQ(QString::number(back[key].get<double>(), 'f', 3).toDouble(), back[key].get<double>()) << key;
    EXPECT_NEAR(projGeographic(back["easting"].get<double>(), back["northing"].get<double>()).latitude, -27.5, 1e-7);

    // Both coordinates are given here, so the missing coordinate system of i2 is the only thing
    // that stops the conversion.
    TableGrid plain(holes.table());
    plain.grid.setField(0, "investigation_uuid", "i2");
    plain.grid.setField(0, "northing", "6961000");
    plain.grid.setField(0, "easting", "502000");
    EXPECT_FALSE(plain.working(0).contains("latitude")) << "no coordinate system, no conversion";
}

TEST(HoleTable, ShowsTheBaseOfAnInclinedHoleAndItsChainage)
{
    Holes holes;
    const auto table = holes.table();
    // A plunge of 60 degrees over 10 m reaches 10 x cos 60 = 5 m sideways. Azimuth 90 is due east,
    // so easting becomes 1005 and northing stays at 2000. The base lies 10 x sin 60 = 8.660 m
    // down, giving 50 - 8.660 = 41.34. The unrounded level is 41.3397..., so the exact check also
    // needs the result to be rounded.
    const Json inclined{{"easting", 1000},
                        {"northing", 2000},
                        {"ground_level", 50},
                        {"final_depth", 10},
                        {"borehole_data", {{"plunge_deg", 60}, {"azimuth_deg", 90}}}};
    const Json calc = table->shown(inclined)["calc"];
    EXPECT_DOUBLE_EQ(calc["end_easting"].get<double>(), 1005.0);
    EXPECT_DOUBLE_EQ(calc["end_northing"].get<double>(), 2000.0);
    EXPECT_DOUBLE_EQ(calc["end_rl"].get<double>(), 41.34);
    EXPECT_FALSE(calc.contains("chainage"));

    Json vertical = inclined;
    // Without plunge and azimuth no base is worked out, and calc is an empty object rather than
    // one filled with nulls.
    vertical.erase("borehole_data");
    EXPECT_EQ(table->shown(vertical)["calc"], Json::object());

    // The line runs east along northing 1990 from easting 900. The hole at 1000, 2000 is therefore
    // 100 m along it and 10 m to one side. The check takes the absolute offset, so it does not fix
    // which side is positive.
    holes.alignments = std::make_shared<const std::vector<drelk::SiteAlignment>>(std::vector{
        drelk::SiteAlignment{.uuid = "a1", .name = "Main road", .points = {{900, 1990}, {1100, 1990}}}});
    const Json along = table->shown(vertical)["calc"];
    EXPECT_DOUBLE_EQ(along["chainage"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(std::abs(along["offset"].get<double>()), 10.0);
}

TEST(HoleTable, LayoutFollowsInvestigationsAlignmentsAndLabStandards)
{
    Holes holes;
    const auto table = holes.table();
    const auto reference = bundledReference();
    const drelk::RecordTypePtr three = table->layout(*reference);
    ASSERT_TRUE(three->field("investigation_uuid"));
    // The final investigation is among the options too, although it takes no new holes.
    EXPECT_EQ(three->field("investigation_uuid")->options.size(), 3u);
    EXPECT_FALSE(three->field("calc.chainage"));
    EXPECT_EQ(three->fields.front().ags, "LOCA_ID");
    EXPECT_EQ(three->fields.back().key, "remarks");
    // These checks compare pointers, so they ask for the same layout object and not merely an
    // equal one.
    EXPECT_EQ(table->layout(*reference), three);

    // The list is a new object with the same entries. Keeping the layout means the inputs are
    // compared by content and not by address.
    holes.investigations = std::make_shared<const std::vector<InvestigationEntry>>(std::vector{open, other, final});
    EXPECT_EQ(table->layout(*reference), three) << "an equal list keeps the layout";

    holes.investigations = std::make_shared<const std::vector<InvestigationEntry>>(std::vector{open});
    const drelk::RecordTypePtr one = table->layout(*reference);
    EXPECT_NE(one, three);
    EXPECT_FALSE(one->field("investigation_uuid")) << "one investigation, no column";

    // An alignment with no points is already enough to bring in the alignment choice and the
    // chainage column.
    holes.alignments = std::make_shared<const std::vector<drelk::SiteAlignment>>(
        std::vector{drelk::SiteAlignment{.uuid = "a1", .name = "Main road"}});
    const drelk::RecordTypePtr aligned = table->layout(*reference);
    ASSERT_TRUE(aligned->field("borehole_data.alignment"));
    EXPECT_EQ(aligned->field("borehole_data.alignment")->options[0].label, "Main road");
    EXPECT_TRUE(aligned->field("calc.chainage"));
}

TEST(HoleTable, RowOfAHoleOnTheDevice)
{
    // The identifier and the lock flag come from the JSON text, while the investigation, the
    // server id and the unsaved flag come from members of the location.
    drelk::Location location{.uuid = "h1", .data = R"({"identifier":"BH1","is_locked":true})", .dirty = true,
                             .serverId = 7, .investigationUuid = "i1"};
    // The claim names a device other than this-device, so the row counts as held elsewhere.
    const drelk::Claim claim{.uuid = "c1", .deviceUuid = "other-device"};
    const Json row = HoleTable::row(drelk::LocationOnDevice(location, claim, "this-device"), 4);
    EXPECT_EQ(row["uuid"], "h1");
    EXPECT_EQ(row["identifier"], "BH1");
    EXPECT_EQ(row["investigation_uuid"], "i1");
    EXPECT_EQ(row["_dirty"], true);
    EXPECT_EQ(row["_on_server"], true);
    EXPECT_EQ(row["_locked"], true);
    EXPECT_EQ(row["_held_by"], "another computer");
    EXPECT_EQ(row["_records"], 4);
    location.serverId.reset();
    // Without a claim the holder is present but null, which the lock checks above treat as not
    // held.
    EXPECT_TRUE(HoleTable::row(drelk::LocationOnDevice(location, std::nullopt, "this-device"), 0)["_held_by"].is_null());
}
