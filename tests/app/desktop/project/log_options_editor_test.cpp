// The log options editor offscreen over a real database, typed into and chosen from:
// defaults, what counts as a change, the number checks, the values written over what a
// sync stored meanwhile, the default entries by region and alignment, the office, and a
// failed write. Screenshots with a message in light and dark.
#include "app/desktop/project/log_options_editor.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/lab_spec_keys.h"
#include "project_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace drelk;
using namespace project_test;

namespace {

// Drives the real editor with Qt key and mouse events and then reads back what reached the local
// project row and its queued mutations. A test calls show() first: it makes the project, empties
// the queue and builds the editor, and the other helpers depend on the editor and uuid it sets.
// type() and choose() change inputs, save() presses the button and waits, and stored() and
// lastChange() read the result. pulled() changes the row behind the open editor, so a test can
// tell values the user changed from values that merely arrived.
class OptionsEditor : public ProjectTest {
protected:
    LogOptionsEditor* editor = nullptr;
    QString uuid;

    void show(Json fields, kit::Brightness brightness = kit::Brightness::light)
    {
        fields["name"] = "North pit";
        uuid = project(fields, Json::object(), 7).project;
        // On the server already: each save queues an update of its own.
        exec("DELETE FROM mutations");
        // The editor is built from the project as it stands now, so whatever pulled() writes later
        // is not in the values it started from.
        editor = new LogOptionsEditor(services, projectOnDevice(uuid));
        open(padded(editor), brightness, {820, 520});
    }
    void type(const char* key, const QString& text)
    {
        QLineEdit* line = editor->numberInput(key);
        line->selectAll();
        // Clearing needs its own key press: with an empty text nothing is typed afterwards, and
        // the old value would stay. This is how a test removes a stored number.
        QTest::keyClick(line, Qt::Key_Backspace);
        if (!text.isEmpty())
            QTest::keyClicks(line, text);
    }
    void choose(const char* key, const QString& text)
    {
        // A failed ASSERT leaves only this helper, so the calling test runs on with the choice
        // unchanged.
        QComboBox* box = editor->choice(key);
        ASSERT_TRUE(box) << key;
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so it is emitted by hand.
        emit box->activated(index);
    }
    void save()
    {
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // A refused number also ends here, with the message set and nothing written. The button
        // must be enabled first, since a click on a disabled one does nothing.
        settle([&] { return !editor->saving(); });
    }
    Json stored() { return projectDocument(uuid); }
    // Needs at least one queued mutation, because back() on an empty list is undefined. show()
    // empties the queue, so call this only after a save that wrote something.
    Json lastChange() { return kit::decodeDocument(mutationsOf(uuid).back().attributes); }
    void screenshotWithMessage(kit::Brightness brightness)
    {
        reference.replace(Json{{"offices", {{{"uuid", "o1"}, {"name", "Hobart"}}}}, {"region", {{"code", "AU"}}}});
        show({{"log_options", {{"unit_weight_kn_m3", 18}, {"pp_as", "ucs"}}}}, brightness);
        // Just under the lower limit of 5, so the save stops at the message that the picture is
        // meant to show.
        type("saturated_unit_weight_kn_m3", "4.9");
        save();
        EXPECT_EQ(editor->message()->text(), "Saturated unit weight is 5 to 30 kN/m³.");
        screenshot(window, "options_message_" + themeName(brightness));
    }
    // What a pull of the project would store.
    void pulled(const char* key, Json value)
    {
        // Starts from the row as it is now, so several calls add up and the other options keep
        // their values.
        Json document = stored();
        document["log_options"][key] = value;
        exec("UPDATE projects SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), uuid});
    }
};

} // namespace

TEST_F(OptionsEditor, DefaultsAndWhatCountsAsAChange)
{
    show(Json::object());
    EXPECT_EQ(editor->styleChoice()->currentText(), "N=##/##mm");
    for (const NumberInput& input : LogOptionsModel::numberInputs())
        EXPECT_EQ(editor->numberInput(input.key)->text(), "");
    for (const char* key : {"project_type", "ags_edition", "log_template", "graphic_source", "fracture_column", "pp_as"}) {
        ASSERT_TRUE(editor->choice(key)) << key;
        EXPECT_EQ(editor->choice(key)->currentIndex(), 0) << key;
        EXPECT_TRUE(editor->choice(key)->currentText().startsWith("Default: ")) << key;
    }
    EXPECT_EQ(editor->choice("log_template")->currentText(), "Default: AS 1726");
    EXPECT_EQ(editor->choice("ags_edition")->currentText(), "Default: 4.1.1");
    // With nothing to offer for these three, the editor leaves the choice out altogether and
    // choice() returns null.
    EXPECT_FALSE(editor->choice(drelk::labSpecKey));
    EXPECT_FALSE(editor->choice("alignment"));
    EXPECT_FALSE(editor->choice("office_uuid"));
    EXPECT_FALSE(editor->eohTick()->isChecked());
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    choose("graphic_source", "Geology unit colour only");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // Save follows the comparison with the stored values, not whether something was touched, so
    // going back to the default disables it again.
    choose("graphic_source", "Default: Material graphic");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
}

TEST_F(OptionsEditor, AnEqualNumberIsNoChange)
{
    show({{"log_options", {{"unit_weight_kn_m3", 18}, {"eoh_above_depth", false}, {"project_type", "geotechnical"}}}});
    EXPECT_EQ(editor->numberInput("unit_weight_kn_m3")->text(), "18");
    // A stored value equal to the default is shown as the default entry, yet the save below keeps
    // it in the document.
    EXPECT_EQ(editor->choice("project_type")->currentText(), "Default: Geotechnical");
    type("unit_weight_kn_m3", "18");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The comparison is by number, not by text: 18.0 equals the stored 18, while 18.5 does not.
    type("unit_weight_kn_m3", "18.0");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    type("unit_weight_kn_m3", "18.5");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // Back to the stored number, so that the tick box alone accounts for the change that follows.
    type("unit_weight_kn_m3", "18");

    // A stored false shows unticked; ticking and unticking it is a change that removes it.
    EXPECT_FALSE(editor->eohTick()->isChecked());
    // Clicks near the left edge, on the box itself: a check box stretched wider than its text
    // ignores clicks in the empty part, where the centre may lie.
    QTest::mouseClick(editor->eohTick(), Qt::LeftButton, {}, QPoint(8, editor->eohTick()->height() / 2));
    QTest::mouseClick(editor->eohTick(), Qt::LeftButton, {}, QPoint(8, editor->eohTick()->height() / 2));
    EXPECT_FALSE(editor->eohTick()->isChecked());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    save();
    // The refusal style was not stored, but the save adds the one shown, "mm". That missing value
    // alone does not enable Save, as the checks above show.
    EXPECT_EQ(stored()["log_options"],
        (Json{{"unit_weight_kn_m3", 18}, {"project_type", "geotechnical"}, {"spt_refusal_style", "mm"}}));
    EXPECT_EQ(syncs, 1);
}

TEST_F(OptionsEditor, NumbersAreCheckedOneAtATime)
{
    // Stored values, so that every case differs from them and Save can be pressed.
    show({{"log_options", {{"unit_weight_kn_m3", 18}, {"saturated_unit_weight_kn_m3", 19}, {"groundwater_depth_m", 3}}}});
    struct Case {
        std::vector<std::pair<const char*, QString>> typed;
        QString message;
    };
    // The first three cases lie just outside a limit, and the last uses 5, 30 and 1000 to show
    // that the limits themselves are allowed. NaN and Infinity are refused as text, not compared
    // with the range. With two bad inputs only one message appears: the unit weight's, although
    // the water depth was typed first.
    const std::vector<Case> cases{
        {{{"unit_weight_kn_m3", "4.9"}}, "Unit weight is 5 to 30 kN/m³."},
        {{{"saturated_unit_weight_kn_m3", "30.5"}}, "Saturated unit weight is 5 to 30 kN/m³."},
        {{{"groundwater_depth_m", "-0.5"}}, "The water depth is 0 to 1000 m."},
        {{{"saturated_unit_weight_kn_m3", "abc"}}, "Saturated unit weight is not a number."},
        {{{"unit_weight_kn_m3", "NaN"}}, "Unit weight is not a number."},
        {{{"groundwater_depth_m", "Infinity"}}, "Design water depth is not a number."},
        {{{"groundwater_depth_m", "abc"}, {"unit_weight_kn_m3", "31"}}, "Unit weight is 5 to 30 kN/m³."},
        {{{"unit_weight_kn_m3", "5"}, {"saturated_unit_weight_kn_m3", "30"}, {"groundwater_depth_m", "1000"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The cases share one editor, so each starts by emptying every number; otherwise a bad
        // text from the case before would decide the message.
        for (const NumberInput& input : LogOptionsModel::numberInputs())
            type(input.key, "");
        for (const auto& [key, text] : c.typed)
            type(key, text);
        save();
        EXPECT_EQ(editor->message()->text(), c.message);
    }
    EXPECT_EQ(stored()["log_options"],
        (Json{{"unit_weight_kn_m3", 5.0}, {"saturated_unit_weight_kn_m3", 30.0},
            {"groundwater_depth_m", 1000.0}, {"spt_refusal_style", "mm"}}));
    // Only the last case got as far as a write; the seven refused ones asked for no sync.
    EXPECT_EQ(syncs, 1);
}

TEST_F(OptionsEditor, WritesOnlyTheChangedValuesOverWhatASyncStored)
{
    show({{"log_options", {{"spt_refusal_style", "R"}, {"graphic_source", "unit_fill"}, {"groundwater_depth_m", 3}}}});
    EXPECT_EQ(editor->styleChoice()->currentText(), "N=R");
    type("unit_weight_kn_m3", "19");
    choose("graphic_source", "Default: Material graphic");
    type("groundwater_depth_m", "");
    // Meanwhile a sync brings other values, and one the user also changed.
    pulled("pp_as", "su");
    pulled("spt_refusal_style", ">50");
    pulled("unit_weight_kn_m3", 17);
    save();
    // The typed 19 wins over the pulled 17. The graphic source set to its default and the emptied
    // water depth lose their keys. The pulled "su" and ">50" stay, because the user touched
    // neither, even though the editor opened with "R".
    EXPECT_EQ(stored()["log_options"], (Json{{"spt_refusal_style", ">50"}, {"pp_as", "su"}, {"unit_weight_kn_m3", 19.0}}));
    // The mutation carries the whole merged set of options, not just the changed keys.
    EXPECT_EQ(lastChange()["log_options"], stored()["log_options"]);
    EXPECT_FALSE(lastChange().contains("office_uuid"));

    // After a save only what changes next is written.
    pulled("unit_weight_kn_m3", 20);
    editor->styleChoice()->setCurrentIndex(editor->styleChoice()->findText("Not reported"));
    emit editor->styleChoice()->activated(editor->styleChoice()->currentIndex());
    save();
    // The pulled 20 survives because the 19 saved before no longer counts as a change; only the
    // style is written.
    EXPECT_EQ(stored()["log_options"], (Json{{"spt_refusal_style", "none"}, {"pp_as", "su"}, {"unit_weight_kn_m3", 20}}));
}

TEST_F(OptionsEditor, DefaultEntriesByRegionAndAlignment)
{
    struct Case {
        const char* region;
        QString edition;
    };
    // GB has no edition of its own here and gets the general 4.1.1.
    for (const Case& c : std::vector<Case>{{"NZ", "Default: NZ"}, {"AU", "Default: AU 1.2"}, {"GB", "Default: 4.1.1"}}) {
        reference.replace(Json{{"region", {{"code", c.region}}}});
        const LogOptionsModel model(ProjectOnDevice(std::nullopt, {}));
        const auto choices = LogOptionsModel::choices(*reference.reference(), {});
        const auto ags = std::find_if(choices.begin(), choices.end(), [](const SheetChoice& s) { return std::string(s.key) == "ags_edition"; });
        ASSERT_NE(ags, choices.end());
        EXPECT_EQ(ags->entries.front().text, c.edition);
    }
    reference.replace(Json{{"borehole_logging", {{"ground_log_template", "w1"}}},
        {"log_templates", {{{"uuid", "w1"}, {"name", "Office sheet"}}, {{"uuid", "w2"}}, {{"name", "no uuid"}}}},
        {drelk::labSpecList, {{{"uuid", "s1"}, {"name", "Main Roads"}}}}});
    show(Json::object());
    EXPECT_FALSE(editor->choice("alignment"));
    for (const char* name : {"A", "B"})
        testing_support::awaitTask(repo.createSection(uuid, SiteAlignment{.uuid = "", .name = name}.toDocument(), name, "alignment"));
    // The alignments are added after the editor was built, so the choice appears only once the
    // editor has taken up the new sections.
    ASSERT_TRUE(settle([&] { return editor->choice("alignment") != nullptr; }));
    EXPECT_EQ(editor->choice("alignment")->itemText(0), "Default: A");
    EXPECT_EQ(editor->choice("alignment")->count(), 3);
    EXPECT_EQ(editor->choice("log_template")->itemText(0), "Default: Office sheet");
    // One default entry, three that do not come from the list above, and the two listed sheets
    // with a uuid, six in all. The sheet without a uuid is left out, and w2, which has no name,
    // stands last at index 5 under a general text.
    EXPECT_EQ(editor->choice("log_template")->count(), 1 + 3 + 2);
    EXPECT_EQ(editor->choice("log_template")->itemText(5), "Workspace sheet");
    EXPECT_EQ(editor->choice(drelk::labSpecKey)->itemText(1), "Main Roads");
    choose(drelk::labSpecKey, "Main Roads");
    save();
    // What is stored is the uuid, not the name shown in the box.
    EXPECT_EQ(stored()["log_options"][drelk::labSpecKey], "s1");
}

TEST_F(OptionsEditor, OfficeIsWrittenOnlyWhenChanged)
{
    reference.replace(Json{{"offices", {{{"uuid", "o1"}, {"name", "Hobart"}}, {{"uuid", "o2"}, {"name", "Perth"}, {"logo_url", "https://x/perth.png"}}}}});
    show({{"office_uuid", "o1"}});
    QComboBox* office = editor->choice("office_uuid");
    ASSERT_TRUE(office);
    // Hobart has no logo_url and is marked for it; Perth has one and shows its plain name.
    EXPECT_EQ(office->currentText(), "Hobart (no logo of its own)");
    EXPECT_EQ(office->itemText(2), "Perth");
    type("unit_weight_kn_m3", "18");
    save();
    EXPECT_FALSE(lastChange().contains("office_uuid"));
    EXPECT_EQ(stored()["office_uuid"], "o1");

    choose("office_uuid", "Workspace logo");
    save();
    // Going back to the workspace logo sends an explicit null. This check matters because reading
    // a missing key with [] also gives null, so the next line alone could not tell the two apart.
    EXPECT_TRUE(lastChange().contains("office_uuid"));
    EXPECT_TRUE(stored()["office_uuid"].is_null());
    // A stored uuid that is not in the list gets an extra entry at the end, but with no offices at
    // all there are no entries, even for a stored uuid.
    EXPECT_EQ(LogOptionsModel::offices(*reference.reference(), QString("gone")).back().text, "An office not listed here");
    reference.replace(Json::object());
    EXPECT_TRUE(LogOptionsModel::offices(*reference.reference(), QString("gone")).empty());
}

TEST_F(OptionsEditor, FailedWriteIsToldAndSaveIsUsableAgain)
{
    show(Json::object());
    // Removing the row under the open editor makes the write itself fail, after the number has
    // passed its check.
    exec("DELETE FROM projects WHERE uuid = ?", {uuid});
    type("unit_weight_kn_m3", "18");
    save();
    EXPECT_EQ(editor->message()->text(), "Not saved: The project is not on this device.");
    // The unsaved 18 still counts as a change, so the user can press Save again, and no sync is
    // asked for.
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->saveButton()->text(), "Save options");
    EXPECT_EQ(syncs, 0);
}

TEST_F(OptionsEditor, ScreenshotLight)
{
    screenshotWithMessage(kit::Brightness::light);
}

TEST_F(OptionsEditor, ScreenshotDark)
{
    screenshotWithMessage(kit::Brightness::dark);
}
