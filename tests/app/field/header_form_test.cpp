// The hole header form over a real database: the patch, validation of changed keys, the
// grid position, the position fix and new versions of the hole.

#include "app/field/header_drafts.h"
#include "app/field/header_form.h"
#include "tests/app/field/fake_positions.h"
#include "tests/app/field/field_fixture.h"
#include "tests/support/settle.h"

#include <proj.h>

using namespace drelk;
using namespace drelk_testing;

namespace {

// Opens a HeaderForm on a hole stored in the database, types into it, saves, and reads the last
// queued mutation to see which keys were written. The position fix comes from a fake whose status,
// accuracy and failure each test sets before it calls locate. Where a grid matters, the
// investigation is inserted before the form is made, since conversion between grid and geographic
// coordinates depends on its coordinate system. Tests that save twice and look at the queue in
// between empty it first.
class HeaderFormTest : public FieldTest {
protected:
    FakePositions positions;

    std::unique_ptr<HeaderForm> form(const LocationOnDevice& on)
    {
        return std::make_unique<HeaderForm>(services, on, positions, &clock);
    }
    // An empty queue gives a null value, so a comparison with expected keys fails cleanly instead
    // of reading the back of an empty list.
    Json lastAttributes()
    {
        auto all = mutations();
        return all.empty() ? Json() : kit::decodeDocument(all.back().attributes);
    }
    // A hole as the server left it: version 1, nothing queued.
    LocationOnDevice syncedHole(const QString& uuid, Json document)
    {
        // The hole is stored first, then marked as synced directly in the table. The second call
        // reads the row again, so the returned hole carries version 1 and not the state from
        // before the update.
        hole(uuid, document);
        exec("UPDATE locations SET version = 1, dirty = 0 WHERE uuid = ?", {uuid});
        return hole(uuid);
    }
};

TEST_F(HeaderFormTest, NoneAndTheEmptyTextAreEqualWhileIntegerAndRealDiffer)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"ground_level", 12}}));
    EXPECT_EQ(f->saveLabel(), "Saved");
    f->type("final_depth", "");
    // Text of spaces alone counts as no value, so a field that was merely touched does not make
    // the form dirty.
    f->type("remarks", "  ");
    EXPECT_FALSE(f->dirty());
    EXPECT_EQ(f->saveLabel(), "Saved");
    EXPECT_EQ(f->text("ground_level", true), "12");
    // The display is the same, but typed text reads as the real 12.0 while the hole stores the
    // integer 12. The Json library calls the two equal, so it is the key's presence in the patch
    // that shows the form compares the types too.
    f->type("ground_level", "12");
    EXPECT_EQ(f->patch(), (Json{{"ground_level", 12.0}}));
    EXPECT_EQ(f->saveLabel(), "Save changes");
}

TEST_F(HeaderFormTest, SaveWritesTheChangedKeysAndAsksForASync)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"latitude", 200}}));
    f->type("final_depth", "12,5");
    EXPECT_EQ(f->draft()["final_depth"], 12.5);
    f->type("remarks", "Dry");
    // The stored latitude is out of range but was not changed: it does not block.
    awaitTask(f->save());
    EXPECT_TRUE(f->errors().empty());
    // Just the two edited keys are sent. Writing the whole header would put back values that
    // someone else may have changed meanwhile.
    EXPECT_EQ(lastAttributes(), (Json{{"final_depth", 12.5}, {"remarks", "Dry"}}));
    EXPECT_TRUE(syncAsked());
    EXPECT_FALSE(f->saving());
    // After a successful save the edits are the new baseline, so the label returns to its clean
    // state.
    EXPECT_EQ(f->saveLabel(), "Saved");
}

TEST_F(HeaderFormTest, ChangedKeysThatDoNotReadAreReportedAndNothingIsWritten)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}}));
    f->type("latitude", "abc");
    // Number fields without a rule of their own say what the grid says of such a text.
    f->type("ground_level", "high");
    // The message quotes the text without the spaces around it.
    f->type("easting", " abc ");
    f->type("northing", "6961000");
    awaitTask(f->save());
    EXPECT_EQ(f->errors().value("latitude"), "Between -90.0 and 90.0.");
    EXPECT_EQ(f->errors().value("ground_level"), "\u201Chigh\u201D is not a number.");
    EXPECT_EQ(f->errors().value("easting"), "\u201Cabc\u201D is not a number.");
    // The northing reads well and has no error of its own, yet it is not written either: one bad
    // key holds back the whole save.
    EXPECT_EQ(f->errors().value("northing"), std::nullopt);
    EXPECT_TRUE(mutations().empty());
    auto rows = f->rows();
    EXPECT_EQ(control(rows, "Latitude")->error, "Between -90.0 and 90.0.");
}

TEST_F(HeaderFormTest, TheFixRoundsToSixDecimalsAndWarnsAboveFifteenMetres)
{
    struct Case {
        double accuracy;
        std::optional<QString> note;
    };
    // The limit is tested on the unrounded accuracy: 15.4 warns although it is shown as 15,
    // exactly 15.0 does not, and 15.5 is shown as 16.
    for (const Case& c : {Case{15.4, "Fix is ±15 m; wait and try again for better."}, Case{15.0, std::nullopt},
                          Case{15.5, "Fix is ±16 m; wait and try again for better."}}) {
        auto f = form(syncedHole("h", {{"identifier", "BH01"}}));
        positions.fix = PositionFix{.latitude = -27.5123456, .longitude = 153.0261234, .accuracy = c.accuracy};
        awaitTask(f->locate());
        EXPECT_EQ(f->fixNote(), c.note) << c.accuracy;
        // The seventh decimal is rounded away: -27.5123456 becomes -27.512346, both in the draft
        // and in the field.
        EXPECT_EQ(f->draft()["latitude"], -27.512346);
        EXPECT_EQ(f->text("latitude", true), "-27.512346");
        EXPECT_FALSE(f->locating());
        EXPECT_TRUE(f->dirty());
    }
}

TEST_F(HeaderFormTest, FixFailuresShowUnderTheButton)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}}));
    // One request is made; once it is refused the form explains why and leaves the draft alone.
    positions.status = LocationPermission::denied;
    awaitTask(f->locate());
    EXPECT_EQ(positions.requests, 1);
    EXPECT_EQ(f->fixNote(), "Location permission was not granted.");
    EXPECT_FALSE(f->dirty());

    positions.status = LocationPermission::granted;
    // The leading word of the exception is cut off, so the user reads just the reason.
    positions.failure = "Exception: The location service is turned off.";
    awaitTask(f->locate());
    EXPECT_EQ(f->fixNote(), "The location service is turned off.");
    auto rows = f->rows();
    EXPECT_EQ(control(rows, "Use current position")->note, f->fixNote());
}

TEST_F(HeaderFormTest, AChangedPositionBringsTheGridCoordinatesOfTheInvestigationsZone)
{
    exec("INSERT INTO investigations (uuid, data) VALUES ('inv-1', ?)",
         {kit::encodeDocument(Json{{"coordinate_system", "GDA2020 / MGA zone 56"}})});
    // The stored easting and northing are plainly not those of the typed position, so a save that
    // left them alone would fail the checks below.
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"easting", 1}, {"northing", 2}}));
    f->type("latitude", "-27.470");
    f->type("longitude", "153,026");
    awaitTask(f->save());
    const Json written = lastAttributes();

    // The expected values are computed with PROJ directly, independent of the form. EPSG:7856 is
    // GDA2020 / MGA zone 56, the system named in the investigation.
    PJ_CONTEXT* context = proj_context_create();
    PJ* transform = proj_create_crs_to_crs(context, "EPSG:4326", "EPSG:7856", nullptr);
    ASSERT_NE(transform, nullptr);
    // Without a call to normalise the axes PROJ keeps the order the authority defines, which for
    // EPSG:4326 is latitude first. The result holds the easting in x and the northing in y.
    const PJ_COORD grid = proj_trans(transform, PJ_FWD, proj_coord(-27.470, 153.026, 0, 0));
    // The transform goes before the context it was created in. The coordinate is a plain value and
    // stays usable.
    proj_destroy(transform);
    proj_context_destroy(context);

    ASSERT_TRUE(written.contains("easting"));
    // The form rounds to the millimetre, which alone can differ by 0.0005 m, so the tolerance is a
    // little wider than that.
    EXPECT_NEAR(written["easting"].get<double>(), grid.xy.x, 0.0015);
    EXPECT_NEAR(written["northing"].get<double>(), grid.xy.y, 0.0015);
    for (const char* key : {"easting", "northing"}) {
        // Rounding to three decimals again must change nothing, which shows that the written value
        // already is a whole number of millimetres.
        const double value = written[key].get<double>();
        EXPECT_DOUBLE_EQ(value, std::round(value * 1000) / 1000) << key;
    }
    EXPECT_EQ(written["latitude"], -27.47);

    // Clearing the latitude leaves the grid coordinates as they are.
    exec("DELETE FROM mutations");
    f->type("latitude", "");
    awaitTask(f->save());
    EXPECT_EQ(lastAttributes().size(), 1u);
    EXPECT_TRUE(lastAttributes()["latitude"].is_null());
}

TEST_F(HeaderFormTest, ATypedGridPositionBringsTheLatitudeAndLongitudeOfTheZone)
{
    // The system is spelt differently from the test before, without the slash and with a capital
    // Z, and has to lead to the same zone.
    exec("INSERT INTO investigations (uuid, data) VALUES ('inv-1', ?)",
         {kit::encodeDocument(Json{{"coordinate_system", "MGA2020 Zone 56"}})});
    // The stored latitude and longitude are not edited here, so the conversion is free to replace
    // them.
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"latitude", -27.0}, {"longitude", 153.0}}));
    auto rows = f->rows();
    ASSERT_NE(control(rows, "Easting"), nullptr);
    EXPECT_EQ(control(rows, "Northing")->unit, "m");
    f->type("easting", "502810.5");
    f->type("northing", "6961234,25");
    awaitTask(f->save());
    const Json written = lastAttributes();
    EXPECT_EQ(written["easting"], 502810.5);
    EXPECT_EQ(written["northing"], 6961234.25);

    PJ_CONTEXT* context = proj_context_create();
    PJ* transform = proj_create_crs_to_crs(context, "EPSG:7856", "EPSG:4326", nullptr);
    ASSERT_NE(transform, nullptr);
    // This is the reverse direction: easting and northing go in, and latitude comes out in x and
    // longitude in y, again in the order of EPSG:4326.
    const PJ_COORD geographic = proj_trans(transform, PJ_FWD, proj_coord(502810.5, 6961234.25, 0, 0));
    proj_destroy(transform);
    proj_context_destroy(context);
    ASSERT_TRUE(written.contains("latitude"));
    // A tolerance of 1e-7 degrees is about one centimetre on the ground.
    EXPECT_NEAR(written["latitude"].get<double>(), geographic.xy.x, 1e-7);
    EXPECT_NEAR(written["longitude"].get<double>(), geographic.xy.y, 1e-7);

    // Both pairs typed: each is kept as typed.
    exec("DELETE FROM mutations");
    // One edited key from each pair is enough to stop the conversion both ways. The northing,
    // which was not typed again, is not written.
    f->type("easting", "1");
    f->type("latitude", "-28");
    awaitTask(f->save());
    EXPECT_EQ(lastAttributes()["easting"], 1.0);
    EXPECT_EQ(lastAttributes()["latitude"], -28.0);
    EXPECT_FALSE(lastAttributes().contains("northing"));
}

TEST_F(HeaderFormTest, AGridThatIsNoZoneIsSaidOnceAndNoPositionIsConverted)
{
    exec("INSERT INTO investigations (uuid, data) VALUES ('inv-1', ?)",
         {kit::encodeDocument(Json{{"coordinate_system", "British National Grid"}})});
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"easting", 530123.4}, {"northing", 180456.7}}));
    // The form learns the coordinate system after it is made, so the note may be missing at first.
    // The rows are built afresh on each try until it appears.
    ASSERT_TRUE(testing_support::settle([&] {
        auto shown = f->rows();
        return control(shown, "Use current position")->note.has_value();
    }));
    auto rows = f->rows();
    EXPECT_EQ(control(rows, "Use current position")->note,
              "British National Grid is not a UTM or MGA zone: basemaps and GPS conversion need one.");
    // The stored grid position shows; no field hints at a position on another continent.
    EXPECT_EQ(control(rows, "Easting")->text, "530123.4");
    // Example values suited to one zone would mislead in another part of the world, so the hints
    // have to be empty here.
    for (const char* label : {"Easting", "Northing", "Latitude", "Longitude"})
        EXPECT_EQ(control(rows, label)->hint.value_or(QString()), QString()) << label;
    f->type("latitude", "51.5");
    f->type("longitude", "-0.12");
    awaitTask(f->save());
    // The typed position is saved without a converted one, and the stored easting and northing are
    // not in the patch and stay as they are.
    EXPECT_EQ(lastAttributes(), (Json{{"latitude", 51.5}, {"longitude", -0.12}}));
}

TEST_F(HeaderFormTest, WithoutAGridThePositionIsSavedAlone)
{
    // The investigation exists but names no coordinate system, so there is nothing to convert to
    // and the two typed keys go out alone.
    exec("INSERT INTO investigations (uuid, data) VALUES ('inv-1', '{}')");
    auto f = form(syncedHole("h", {{"identifier", "BH01"}}));
    f->type("latitude", "-27.47");
    f->type("longitude", "153.026");
    awaitTask(f->save());
    EXPECT_EQ(lastAttributes(), (Json{{"latitude", -27.47}, {"longitude", 153.026}}));
}

TEST_F(HeaderFormTest, LockedAndHeldHolesAreReadOnly)
{
    auto locked = form(syncedHole("h", {{"identifier", "BH01"}, {"is_locked", true}, {"status", "planned"}}));
    EXPECT_EQ(locked->lockMessage(), "This hole is locked in the office and cannot be changed here.");
    locked->chooseStatus("complete");
    EXPECT_EQ(locked->draft()["status"], "planned");
    auto rows = locked->rows();
    // The save button is looked up under both of its labels, since either would mean that it is
    // still there.
    EXPECT_EQ(control(rows, "Save changes"), nullptr);
    EXPECT_EQ(control(rows, "Saved"), nullptr);
    EXPECT_FALSE(control(rows, "Use current position")->enabled);
    EXPECT_FALSE(control(rows, "Started")->enabled);
    // Disabled controls are not the whole protection: even calling type and save directly must
    // queue nothing.
    locked->type("remarks", "typed anyway");
    awaitTask(locked->save());
    EXPECT_TRUE(mutations().empty());

    hole("g", {{"identifier", "BH02"}});
    const Claim theirs{.uuid = "c", .locationId = 7, .deviceUuid = QString("device-2")};
    // The hole is put together by hand so that the claim names device-2 while this device is
    // device-1; the helper would not set up a claim by another device.
    auto held = form(LocationOnDevice(*row(db.locations(), "g"), theirs, "device-1", clock.now()));
    EXPECT_EQ(held->lockMessage(), "This hole is held by another device; it can be read but not changed here.");
}

TEST_F(HeaderFormTest, ANewVersionRefreshesWhatTheUserDidNotEdit)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"remarks", "old"}, {"contractor", "Acme"}}));
    EXPECT_EQ(f->text("contractor"), "Acme");
    f->type("remarks", "mine");

    exec("UPDATE locations SET version = 2, data = ? WHERE uuid = 'h'",
         {kit::encodeDocument(Json{{"uuid", "h"}, {"identifier", "BH01"}, {"remarks", "theirs"}, {"contractor", "Bore Co"}})});
    // Each key is merged on its own: the edited remarks keep the user's text, and the untouched
    // contractor takes the new value.
    f->setHole(hole("h"));
    EXPECT_EQ(f->draft()["remarks"], "mine");
    EXPECT_EQ(f->draft()["contractor"], "Bore Co");
    EXPECT_EQ(f->text("contractor"), "Bore Co");
    // The patch is measured against the new version. If the old contractor were still in the draft
    // it would count as an edit, and the save would undo the change that just came in.
    EXPECT_EQ(f->patch(), (Json{{"remarks", "mine"}}));

    awaitTask(f->save());
    EXPECT_EQ(lastAttributes(), (Json{{"remarks", "mine"}}));

    // Without edits every field shows the new values.
    exec("UPDATE locations SET version = 3, data = ? WHERE uuid = 'h'",
         {kit::encodeDocument(Json{{"uuid", "h"}, {"identifier", "BH01"}, {"remarks", "pulled"}})});
    f->setHole(hole("h"));
    EXPECT_EQ(f->text("remarks"), "pulled");
    EXPECT_EQ(f->saveLabel(), "Saved");
}

TEST_F(HeaderFormTest, AFailedWriteLeavesTheSavingStateWithTheReason)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}}));
    // Removing the row behind the form's back makes the write itself fail after the validation has
    // passed.
    exec("DELETE FROM locations");
    f->type("contractor", "Acme");
    awaitTask(f->save());
    EXPECT_FALSE(f->saving());
    // The underscore is the key for errors that belong to no single field.
    ASSERT_TRUE(f->errors().value("_").has_value());
    EXPECT_TRUE(f->errors().value("_")->startsWith("Not saved: "));
    // The edit stays in the draft so the user can try again, and no sync is asked for because
    // nothing was stored.
    EXPECT_EQ(f->draft()["contractor"], "Acme");
    EXPECT_FALSE(syncAsked());
}

TEST_F(HeaderFormTest, DatesShowRegionallyAndTheCompletionPickerStartsAtTheStart)
{
    auto f = form(syncedHole("h", {{"identifier", "BH01"}, {"started_at", "2026-03-05"}}));
    EXPECT_EQ(f->dateText("completed_at"), "Not set");
    EXPECT_EQ(f->dateText("started_at"), RegionDates::format(Json("2026-03-05")));
    const HeaderForm::DatePick pick = f->datePick("completed_at");
    // With no completion date yet, the picker opens on the day the hole was started, not on today.
    EXPECT_EQ(pick.initial, QDate(2026, 3, 5));
    EXPECT_EQ(pick.first, QDate(1900, 1, 1));
    // The latest date is 3650 days after today as the test clock has it in local time, so the test
    // does not depend on the day it runs.
    EXPECT_EQ(pick.last, clock.now().toLocalTime().date().addDays(3650));
    f->pickDate("completed_at", QDate(2026, 3, 9));
    EXPECT_EQ(f->patch(), (Json{{"completed_at", "2026-03-09"}}));
}

TEST_F(HeaderFormTest, EditsNamesTheKeysTheFormShows)
{
    // Status and completion date count as well, although they are set through chooseStatus and
    // pickDate and not by typing.
    for (const char* key : {"final_depth", "easting", "identifier", "location_type", "status", "completed_at"})
        EXPECT_TRUE(HeaderForm::edits(key)) << key;
    for (const char* key : {"sort_order", "borehole_data", ""})
        EXPECT_FALSE(HeaderForm::edits(key)) << key;
}

} // namespace

namespace {

// Edits outlive the form that made them: the next form of the hole starts from them,
// until they are saved, discarded, or typed back to what the hole holds.
TEST_F(HeaderFormTest, UnsavedEditsWaitInTheDraftsForTheNextForm)
{
    // The drafts belong to this object and not to a form. It is declared before the forms so that
    // it is destroyed after them.
    QObject owner;
    HeaderDrafts& drafts = HeaderDrafts::of(owner);
    EXPECT_EQ(&HeaderDrafts::of(owner), &drafts) << "one set per owner";
    const LocationOnDevice bh = syncedHole("h", {{"identifier", "BH01"}, {"easting", 500000.0}});
    // Each call makes a fresh form from the same snapshot of the hole, so a difference between two
    // forms can come only from the drafts.
    const auto withDrafts = [&] { return std::make_unique<HeaderForm>(services, bh, positions, &clock, &drafts); };

    auto first = withDrafts();
    first->type("easting", "502500");
    first->type("northing", "6961000");
    first->type("remarks", "Typed, then another tab");
    first.reset();
    ASSERT_NE(drafts.find("h"), nullptr);
    auto second = withDrafts();
    EXPECT_EQ(second->text("easting", true), "502500");
    EXPECT_EQ(second->text("northing", true), "6961000");
    // The restored edits are read as numbers again and compared with the stored hole, so the next
    // form could save them as they are.
    EXPECT_EQ(second->patch(), (Json{{"easting", 502500.0}, {"northing", 6961000.0}, {"remarks", "Typed, then another tab"}}));
    EXPECT_EQ(second->saveLabel(), "Save changes");
    // Another hole starts clean.
    EXPECT_FALSE(HeaderForm(services, syncedHole("k", {{"identifier", "BH02"}}), positions, &clock, &drafts).dirty());

    // Typed back to what is stored, nothing waits; Discard shows the hole as stored.
    second->type("easting", "500000");
    second->type("northing", "");
    second->type("remarks", "");
    EXPECT_EQ(drafts.find("h"), nullptr);
    second->type("remarks", "Again");
    ASSERT_NE(drafts.find("h"), nullptr);
    // Discard has to clear both places: the form's own draft and the waiting one, which would
    // otherwise come back with the next form.
    second->discard();
    EXPECT_EQ(drafts.find("h"), nullptr);
    EXPECT_EQ(second->text("remarks"), "");
    EXPECT_FALSE(second->dirty());

    // Saved, the edits are the hole's and nothing waits.
    second->type("easting", "502500");
    awaitTask(second->save());
    EXPECT_EQ(lastAttributes().value("easting", Json()), 502500.0);
    EXPECT_EQ(drafts.find("h"), nullptr);
    // The snapshot still holds the old easting, so a draft left behind by the save would make this
    // form dirty.
    EXPECT_FALSE(withDrafts()->dirty());
}

} // namespace
