// The log sheet settings: the answer read into the form and the body written from it,
// and the dialog against the local server (an administrator's save reaching the
// reference data, another user's read-only form, the server out of reach).
#include "app/desktop/settings/log_sheet_settings_dialog.h"
#include "app/desktop/settings/sheet_settings_form.h"

#include "settings_fixture.h"

#include "core/src/json_values.h"

#include <QPlainTextEdit>

using namespace settings_test;
using desktop_test::settle;
using drelk::SheetSettingsForm;

namespace {

TEST(SheetSettingsFormTest, ReadsTheAnswerAndWritesTheBody)
{
    // An answer mixing usable and malformed values: reading it must keep what fits and fall back
    // for the rest without failing.
    SheetSettingsForm form = SheetSettingsForm::fromAnswer(Json {
        {"default_sample_codes", {{"bulk", "B"}, {"disturbed", "D"}}},
        {"sample_codes", {{"bulk", "BLK"}, {"only_here", "X"}}},
        {"template", "someone-elses"},
        {"codes", "not an object"},
        {"code_values", {{"defect", {"joint"}}, {"weathering", {"XW"}}}},
        {"defect_types", {{{"code", "DL"}}, 7, {{"code", " "}, {"label", " "}}}},
        {"header_fields", {{{"key", "permit"}, {"label", "Permit"}}}},
        {"can_edit", "true"},
    });
    // The text "true" is not a boolean, so editing stays off.
    EXPECT_FALSE(form.canEdit);
    // The answer has no list of template names, so the form falls back to a single pair.
    EXPECT_EQ(form.templateNames, drelk::TextPairs({{"as1726", "AS 1726"}}));
    // "codes" is unusable as text, so the lists are built from "code_values": one for defect and
    // one for weathering, with each value paired with an empty code.
    ASSERT_EQ(form.codes.size(), 2u);
    EXPECT_EQ(form.codes[0].codes, drelk::TextPairs({{"joint", ""}}));
    // Of three entries the number 7 is dropped. The blank one stays in the form as a row and is
    // left out only when the body is written.
    ASSERT_EQ(form.defectTypes.size(), 2u);
    EXPECT_EQ(form.defectTypes[0].behavesAs, "other");

    // Splitting at the commas gives five pieces; trimming them and dropping the empty ones leaves
    // ASK and TBC.
    form.placeholders = "ASK , , TBC,,";
    // Index 1 is "disturbed", since the rows follow the default codes. A blanked code is written
    // as an empty string, not left out, while "only_here", which has no default, is not written at
    // all.
    form.sampleCodes[1].second = "  ";
    // A new field has no key yet: its label is trimmed and sent without one. The blank label added
    // after it is not sent.
    form.headerFields.push_back({std::nullopt, " Utility check "});
    form.headerFields.push_back({std::nullopt, "  "});
    const Json body = form.body();
    EXPECT_EQ(body["placeholders"], Json::array({"ASK", "TBC"}));
    EXPECT_EQ(body["sample_codes"], Json({{"bulk", "BLK"}, {"disturbed", ""}}));
    // A template missing from the form's names is still written back unchanged, so saving does not
    // switch the layout.
    EXPECT_EQ(body["template"], "someone-elses");
    EXPECT_EQ(body["codes"], Json({{"defect", {{"joint", ""}}}, {"weathering", {{"XW", ""}}}}));
    EXPECT_EQ(body["header_fields"], Json::array({{{"key", "permit"}, {"label", "Permit"}}, {{"label", "Utility check"}}}));
    EXPECT_EQ(body["defect_types"], Json::array({{{"code", "DL"}, {"label", ""}, {"behaves_as", "other"}}}));
    // The same value can have another code under another template: XW is EW under "rms", while an
    // unknown template yields XW.
    EXPECT_EQ(SheetSettingsForm::builtInCode("rms", "weathering", "XW"), "EW");
    EXPECT_EQ(SheetSettingsForm::builtInCode("unknown", "weathering", "XW"), "XW");
}

class LogSheetSettingsTest : public SettingsTest {
protected:
    // Opens the dialog and returns once it has stopped loading, so callers can use its fields at
    // once. The returned flag turns true when the dialog's task ends, which the tests await after
    // saving or cancelling.
    std::shared_ptr<bool> open(desktop_test::Window& w, Computer& who)
    {
        w.window.resize(760, 700);
        auto done = start(drelk::showLogSheetSettingsDialog(w.page, who.services()));
        // EXPECT is used because an ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(settle([&] {
            auto* d = top(w);
            auto* dialog = d ? d->findChild<drelk::LogSheetSettingsDialog*>() : nullptr;
            return dialog && !dialog->loading();
        }));
        return done;
    }
};

TEST_F(LogSheetSettingsTest, AnAdministratorsSaveReachesTheReferenceData)
{
    desktop_test::Window w;
    auto done = open(w, admin);
    auto* layouts = found<QComboBox>(w);
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(layouts->count(), 3);
    EXPECT_EQ(layouts->currentText(), "AS 1726");
    auto* footnote = top(w)->findChild<QPlainTextEdit*>();
    typeInto(footnote, "Read with the notes.");
    // The bulk field is recognised by the code it shows, so it has to be found before "BLK" is
    // typed over it.
    QLineEdit* bulk = nullptr;
    for (auto* field : top(w)->findChildren<QLineEdit*>())
        if (field->text() == "B")
            bulk = field;
    typeInto(bulk, "BLK");
    // The template's own code stays on show beside the replacement.
    EXPECT_TRUE(dialogText(w).contains("AS 1726: B"));
    click(found<QPushButton>(w, "Add a header field"));
    ASSERT_TRUE(settle([&] { return dialogText(w).contains("key made on saving"); }));
    shot(w.window, "log_sheet_settings_editable_light");
    click(found<QPushButton>(w, "Save for the workspace"));
    ASSERT_TRUE(settle([&] { return *done; }));
    // The saved values are read from the synced reference data rather than the dialog, which
    // proves that they went through the server.
    admin.syncReference();
    const Json logging = kit::mapAt(admin.reference.reference()->json, "borehole_logging");
    // A missing key gives a null value here, so the comparison fails instead of throwing.
    EXPECT_EQ(logging.value("ground_log_footnote", Json()), "Read with the notes.");
    EXPECT_EQ(kit::mapAt(logging, "ground_log_sample_codes").value("bulk", Json()), "BLK");
    EXPECT_EQ(logging.value("ground_log_template", Json()), "as1726");
    // The header field left without a name is not sent.
    EXPECT_EQ(logging.value("ground_log_header_fields", Json()), Json::array());
}

TEST_F(LogSheetSettingsTest, TheTemplateEditorsNewLayoutsArriveWithoutLosingUnsavedEdits)
{
    desktop_test::Window w;
    w.window.resize(1300, 900);
    auto done = open(w, admin);
    // open() shrinks the window to 760 by 700, so the larger size is set again.
    w.window.resize(1300, 900);
    // Typed before the template editor opens, so there is an unsaved edit to lose.
    typeInto(top(w)->findChild<QPlainTextEdit*>(), "Kept while the templates change.");
    click(found<QPushButton>(w, "Edit sheet templates…"));
    ASSERT_TRUE(settle([&] { return found<QPushButton>(w, "Make a copy") && found<QPushButton>(w, "Make a copy")->isEnabled(); }));
    click(found<QPushButton>(w, "Make a copy"));
    // findText gives -1 until the copy is listed, so this waits for the copy to be made before the
    // editor is closed.
    ASSERT_TRUE(settle([&] { return found<QComboBox>(w, "Sheet") && found<QComboBox>(w, "Sheet")->findText("AS 1726 (copy) · version 1") >= 0; }));
    click(found<QPushButton>(w, "Close"));
    // The layout box is looked up afresh on each try, as the settings dialog has to be on top
    // again and have taken in the new name.
    ASSERT_TRUE(settle([&] {
        auto* layouts = found<QComboBox>(w);
        return layouts && layouts->findText("AS 1726 (copy)") >= 0;
    }));
    EXPECT_EQ(top(w)->findChild<QPlainTextEdit*>()->toPlainText(), "Kept while the templates change.");
    click(found<QPushButton>(w, "Cancel"));
    EXPECT_TRUE(settle([&] { return *done; }));
}

TEST_F(LogSheetSettingsTest, OthersSeeAReadOnlyFormAndOfflineSaysWhereTheSettingsLive)
{
    desktop_test::Window w(kit::Brightness::dark);
    auto done = open(w, user);
    EXPECT_TRUE(dialogText(w).contains("Only a workspace administrator can change these."));
    EXPECT_FALSE(found<QPushButton>(w, "Save for the workspace")->isEnabled());
    // A reader gets no button for adding fields at all, whereas the save button is present but
    // disabled.
    EXPECT_EQ(found<QPushButton>(w, "Add a header field"), nullptr);
    for (auto* field : top(w)->findChildren<QLineEdit*>())
        EXPECT_TRUE(field->isReadOnly());
    shot(w.window, "log_sheet_settings_read_only_dark");
    click(found<QPushButton>(w, "Cancel"));
    ASSERT_TRUE(settle([&] { return *done; }));

    // Stopped only after the first dialog has ended, so the read-only form above was loaded from a
    // running server.
    server.stop();
    desktop_test::Window offline;
    // An administrator is used here so that the disabled save button comes from the unreachable
    // server and not from missing rights. open() also relies on loading ending when the request
    // fails.
    done = open(offline, admin);
    EXPECT_TRUE(dialogText(offline).contains("The log sheet settings are kept on the server: connect and try again."));
    EXPECT_FALSE(found<QPushButton>(offline, "Save for the workspace")->isEnabled());
    click(found<QPushButton>(offline, "Cancel"));
}

} // namespace
