// The hole header dialog over a real database: its groups by hole type and the
// workspace's own fields, the focus, coordinates worked out on save, the hole rules'
// refusals, saves without a change, the read-only subtitles, and a nested map changed by
// a pull while the dialog is open keeping that change. Screenshots go to
// artefacts/desktop_preview.
#include "app/desktop/preview/header_dialog.h"
#include "app/desktop/preview/hole_header_fields.h"
#include "app/grid/cell_codec.h"
#include "app/desktop/grid/elided_label.h"
#include "preview_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace preview_test;

namespace {

// Keeps the groups' order, so comparing with a literal list checks the order of the groups as well
// as their names.
QStringList namesOf(const std::vector<drelk::HeaderGroup>& groups)
{
    QStringList names;
    for (const drelk::HeaderGroup& group : groups)
        names << group.name;
    return names;
}

// Key and label must match in the same field: the right key under another label, or a label found
// on a different key, gives false, as does a group without fields.
bool hasField(const drelk::HeaderGroup& group, const QString& key, const QString& label)
{
    for (const drelk::FieldSpec& field : group.fields)
        if (field.key == key && field.label == label)
            return true;
    return false;
}

// Opens the dialog on hole "h1" in a page window. A test first puts the hole into the state it
// needs with setHole, then calls open, types into inputs by field key and calls save; what was
// stored is read back from the database, not from the dialog.
class HeaderDialog : public PreviewTest {
protected:
    // Set anew by each open. It turns true once the dialog's task has ended, so tests wait on it
    // for a close and read it as false to show that the dialog is still up.
    std::shared_ptr<bool> done;

    // The hole is read here, at opening, so setHole must come before it for its values to be in
    // the form. A failed ASSERT in this helper returns from the helper only; the test itself goes
    // on.
    void open(std::optional<QString> system = std::nullopt, std::optional<QString> focus = std::nullopt,
              kit::Brightness brightness = kit::Brightness::light)
    {
        window(brightness, QSize(900, 760));
        done = start(drelk::showHoleHeaderDialog(w->page, holeOnDevice("h1"), services(), system, focus));
        ASSERT_TRUE(settle([&] { return frame() != nullptr; }));
        pause();
    }
    // Does not wait for the dialog to close, because a refused save leaves it open. A test that
    // expects a close waits on done afterwards.
    void save()
    {
        click(frame()->saveButton());
        pause();
    }
    // The hole's queued change (its create, merged with later updates), as written.
    Json queuedChange()
    {
        // Takes the newest queued change, or a null Json when nothing is queued; contains() on
        // that null is simply false.
        const auto pending = mutationsOf("h1");
        return pending.empty() ? Json() : kit::parseJson(pending.back().attributes.toStdString());
    }
};

} // namespace

TEST(HoleHeaderGroups, ByHoleTypeWithTheWorkspacesFields)
{
    const auto pit = drelk::holeHeaderGroups("trial_pit");
    EXPECT_EQ(namesOf(pit), (QStringList{"Hole", "Excavation", "Logging", "Finish"}));
    EXPECT_TRUE(hasField(pit[1], "test_pit_data.rig", "Plant"));
    EXPECT_TRUE(hasField(pit[1], "test_pit_data.pit_size", "Pit size"));
    EXPECT_TRUE(hasField(pit[0], "test_pit_data.site_location", "Location"));
    // These three types share the borehole groups and the borehole_data keys; the type is streamed
    // so that a failure names which one broke.
    for (const char* type : {"borehole", "cpt", "monitoring_well"}) {
        const auto groups = drelk::holeHeaderGroups(type);
        EXPECT_EQ(namesOf(groups), (QStringList{"Hole", "Drilling", "Logging", "Installation and finish"})) << type;
        EXPECT_EQ(groups[1].fields.size(), 14u) << "five shared rows and nine of a borehole";
        EXPECT_TRUE(hasField(groups[3], "borehole_data.casing", "Casing"));
        EXPECT_TRUE(hasField(groups[0], "borehole_data.hole_location", "Location"));
    }
    // An empty type counts as a borehole, so its sheet data has a key to go under.
    EXPECT_EQ(drelk::sheetDataKey(""), "borehole_data");

    // Four entries, two of them usable: the numeric key and the bare string are dropped without
    // failing the rest, which leaves permit and crew.
    drelk::Reference reference(Json{{"borehole_logging",
                                     {{"ground_log_header_fields",
                                       Json::array({{{"key", "permit"}, {"label", "Permit"}},
                                                    {{"key", 3}, {"label", "Bad"}},
                                                    "loose",
                                                    {{"key", "crew"}, {"label", "Crew"}}})}}}});
    const drelk::CustomHeaderFields custom = drelk::workspaceHeaderFields(reference);
    ASSERT_EQ(custom.size(), 2u);
    // The workspace's fields come as one more group at the end, and their keys sit under
    // borehole_data.custom, apart from the built-in keys of the same map.
    const auto withYours = drelk::holeHeaderGroups("borehole", custom);
    ASSERT_EQ(withYours.back().name, "Your fields");
    EXPECT_TRUE(hasField(withYours.back(), "borehole_data.custom.permit", "Permit"));
    EXPECT_TRUE(hasField(withYours.back(), "borehole_data.custom.crew", "Crew"));
    // A reference without the logging settings gives an empty list, not an error.
    EXPECT_TRUE(drelk::workspaceHeaderFields(drelk::Reference(Json::object())).empty());
}

TEST_F(HeaderDialog, FocusLandsInRlAndAnEastingFillsLatitudeAndLongitude)
{
    // A northing alone gives no position. Latitude and longitude can only be worked out once the
    // easting is typed below.
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8}, {"northing", 6252000}});
    open(QStringLiteral("MGA2020 Zone 56"), QStringLiteral("ground_level"));
    EXPECT_EQ(frame()->footerText()->text().isEmpty(), false);
    ASSERT_NE(input("ground_level"), nullptr);
    // The focus has to be on the line edit inside the input, so that typing goes straight into the
    // value.
    EXPECT_EQ(QApplication::focusWidget(), input("ground_level")->line());
    drelk::test::screenshot(w->window, "desktop_preview", "header_dialog_light");
    typeInto("easting", "334000");
    save();
    ASSERT_TRUE(settle([&] { return *done; }));
    // 334000 east and 6252000 north in zone 56 is in Sydney, near -33.85, 151.2. The tolerance of
    // 0.1 degrees is about ten kilometres: enough to catch a wrong zone, hemisphere or swapped
    // axes, not to measure the projection's accuracy.
    const Json stored = holeDocument("h1");
    EXPECT_EQ(stored["easting"], 334000);
    // Asserted first, because get<double>() on a null value throws.
    ASSERT_TRUE(stored["latitude"].is_number());
    EXPECT_NEAR(stored["latitude"].get<double>(), -33.85, 0.1);
    EXPECT_NEAR(stored["longitude"].get<double>(), 151.2, 0.1);
    EXPECT_GT(syncClock.started, 0) << "a sync is asked for";
}

TEST_F(HeaderDialog, RefusalsStandUnderTheirFieldsAndNothingIsWritten)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8}, {"status", "planned"}});
    open();
    typeInto("final_depth", "");
    save();
    // The footer puts "Not saved: " before the same sentence that stands under the field.
    EXPECT_EQ(frame()->footerText()->text(), "Not saved: Enter the final depth in metres (0 to 5000).");
    EXPECT_EQ(input("final_depth")->errorLabel()->text(), "Enter the final depth in metres (0 to 5000).");
    drelk::test::screenshot(w->window, "desktop_preview", "header_dialog_refused");
    // The depth is made valid again, so that the next refusal can only come from the status.
    typeInto("final_depth", "8");
    QComboBox* status = input("status")->choice();
    ASSERT_NE(status, nullptr);
    status->setCurrentIndex(0);
    // Qt emits activated only when a user picks an item, not from setCurrentIndex, so the signal
    // is sent by hand to stand for the pick.
    emit status->activated(0);
    save();
    EXPECT_EQ(frame()->footerText()->text(), "Not saved: Choose a status.");
    EXPECT_FALSE(*done);
    // Both places a save would write to are checked: the stored hole and the queued change.
    EXPECT_EQ(holeDocument("h1")["status"], "planned");
    EXPECT_FALSE(queuedChange().contains("status"));
}

TEST_F(HeaderDialog, NoChangeWritesNothingAndTheSameValueAsksOnlyForASync)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8.5}});
    // Taken after setHole, so any later difference comes from the dialog's save.
    const Json before = queuedChange();
    open();
    save();
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_EQ(queuedChange(), before);
    EXPECT_EQ(syncClock.started, 0) << "no change, no sync";

    // The same hole in a fresh window with a fresh done; the sync count is still 0 from the first
    // half, so a count above 0 at the end belongs to this save.
    open();
    // The text differs from what the form showed, so this counts as an edit and asks for a sync,
    // though the number it reads as leaves the queued change equal.
    typeInto("final_depth", "8.500");
    save();
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_EQ(queuedChange(), before) << "8.500 reads as the stored 8.5";
    EXPECT_GT(syncClock.started, 0);
}

TEST_F(HeaderDialog, AChangedDrillerKeepsWhatAPullGaveTheSameMapMeanwhile)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8}, {"borehole_data", {{"driller", "Ann"}, {"rig", "R1"}}}});
    open();
    // A pull changes another entry of the map while the dialog is open.
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8}, {"borehole_data", {{"driller", "Ann"}, {"rig", "R2"}}}});
    // Only the driller is edited. The form was filled when the rig was R1 and the stored map now
    // says R2, so the save has to put the one edited entry into the map as it is stored now;
    // writing back the map from opening would bring R1 back.
    typeInto("borehole_data.driller", "Bob");
    save();
    ASSERT_TRUE(settle([&] { return *done; }));
    const Json stored = holeDocument("h1");
    EXPECT_EQ(stored["borehole_data"]["driller"], "Bob");
    EXPECT_EQ(stored["borehole_data"]["rig"], "R2") << "the pulled entry stays";
    EXPECT_EQ(queuedChange()["borehole_data"], (Json{{"driller", "Bob"}, {"rig", "R2"}})) << "the map as made is queued";
}

TEST_F(HeaderDialog, ReadOnlyWhileHeldElsewhereOrLocked)
{
    // A copy in memory with a server id: the claim names the hole by that id, 7, and its device
    // differs from this one, which together make the hole held elsewhere. The dialog is built
    // directly and never shown, as only its state is read.
    drelk::Location onServer = *row(db.locations(), "h1");
    onServer.serverId = 7;
    drelk::LocationOnDevice held(onServer, drelk::Claim{.uuid = "c1", .locationId = 7, .deviceUuid = "other"},
                                 repo.deviceUuid);
    drelk::HoleHeaderDialog dialog(services(), held, std::nullopt, std::nullopt);
    EXPECT_TRUE(dialog.readOnly());
    EXPECT_EQ(dialog.subtitle(), "Read-only: being logged on another computer");

    // The second reason for read-only, a lock in the hole's own document, is tried through the
    // shown dialog, where each input tells it with a note.
    setHole("h1", {{"identifier", "BH1"}, {"is_locked", true}});
    window(kit::Brightness::dark, QSize(900, 760));
    done = start(drelk::showHoleHeaderDialog(w->page, holeOnDevice("h1"), services()));
    ASSERT_TRUE(settle([&] { return frame() != nullptr; }));
    pause();
    EXPECT_NE(input("identifier")->readOnlyNote(), nullptr);
    EXPECT_NE(input("remarks")->readOnlyNote(), nullptr);
    drelk::test::screenshot(w->window, "desktop_preview", "header_dialog_read_only_dark");
    click(frame()->saveButton());
    ASSERT_TRUE(settle([&] { return *done; })) << "Save only closes";
}

TEST_F(HeaderDialog, AFailedWriteIsToldAndTheDialogStaysUsable)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8}});
    open();
    // The row goes while the form is open, so the save passes the field checks and fails at the
    // write.
    exec("DELETE FROM locations WHERE uuid = 'h1'");
    typeInto("contractor", "Deep Drilling");
    save();
    EXPECT_EQ(frame()->footerText()->text(), "Not saved: The hole is not on this device.");
    EXPECT_TRUE(frame()->saveButton()->isEnabled()) << "not left busy";
    EXPECT_FALSE(*done);
    // Cancel must still close the dialog after the failed save.
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return *done; }));
}

TEST_F(HeaderDialog, ClearedValuesLeaveANestedMapAndStayNullAtTheTop)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 8}, {"latitude", -33.8}, {"longitude", 151.2},
                   {"borehole_data", {{"driller", "Ann"}, {"rig", "R1"}}}});
    open();
    // One cleared value of each kind. The driller's key leaves the nested map, with the rig
    // untouched; latitude stays as a key holding null, so the clearing itself is recorded.
    typeInto("borehole_data.driller", "");
    typeInto("latitude", "");
    save();
    ASSERT_TRUE(settle([&] { return *done; }));
    const Json stored = holeDocument("h1");
    EXPECT_EQ(stored["borehole_data"], (Json{{"rig", "R1"}}));
    // Checked before reading, since [] on a const Json with a missing key is undefined behaviour.
    ASSERT_TRUE(stored.contains("latitude"));
    EXPECT_TRUE(stored["latitude"].is_null());
    EXPECT_EQ(stored["longitude"], 151.2);
}
