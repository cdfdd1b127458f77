// The project types dialog: what each type hides, box by box, and the saves against the
// local server (the workspace's types, the defaults, a user without the role, offline).
#include "app/desktop/settings/project_types_dialog.h"
#include "app/desktop/settings/project_types_model.h"

#include "settings_fixture.h"

using namespace settings_test;
using desktop_test::settle;
using drelk::ProjectTypesModel;

namespace {

// Follows the hidden tables, tests and tools of each project type from the model's boxes to the
// server and back. The model test changes boxes directly and reads the body that would be sent.
// The dialog tests click the same boxes, wait for the flag that turns true when the dialog ends,
// and sync before they read the saved types from the reference data. The two tools here are the
// ones offered as boxes, so other hidden tools in a saved list have no box and must come through a
// save unchanged.
const std::vector<drelk::ProjectTypeTool> tools {{"hole.survey", "Downhole survey"}, {"hole.new", "New hole"}};

TEST(ProjectTypesModelTest, BoxesMoveKeysToTheEndAndKeepWhatNoBoxShows)
{
    ProjectTypesModel model(Json {{"contamination", {{"hidden_tables", {"core_runs", "progress"}},
                                                     {"hidden_tests", {"NOT_A_VIEW"}},
                                                     {"hidden_tools", {"tool.not.passed"}}}}});
    EXPECT_FALSE(model.shown("contamination", ProjectTypesModel::Set::tables, "core_runs"));
    // Showing takes the key out and hiding puts it back at the end: core_runs, progress becomes
    // progress, and then progress, core_runs.
    model.setShown("contamination", ProjectTypesModel::Set::tables, "core_runs", true);
    model.setShown("contamination", ProjectTypesModel::Set::tables, "core_runs", false);
    EXPECT_EQ(model.hidden("contamination").tables, QStringList({"progress", "core_runs"}));
    const Json body = model.body(false);
    // Only one type was given, but the body names all five.
    EXPECT_EQ(body["types"].size(), 5u);
    EXPECT_EQ(body["types"]["contamination"]["hidden_tests"], Json::array({"NOT_A_VIEW"}));
    EXPECT_EQ(body["types"]["contamination"]["hidden_tools"], Json::array({"tool.not.passed"}));
    EXPECT_EQ(body["types"]["contamination"]["hidden_tables"], Json::array({"progress", "core_runs"}));
    // Restoring the defaults sends null in place of the types, not a copy of the default lists.
    EXPECT_EQ(model.body(true), Json({{"types", nullptr}}));
}

class ProjectTypesDialogTest : public SettingsTest {
protected:
    // Starts the dialog and waits until it is on screen. The returned flag stays false while the
    // dialog is open, which is how the tests tell a finished save from a refused one.
    std::shared_ptr<bool> open(desktop_test::Window& w, Computer& who)
    {
        w.window.resize(1000, 760);
        auto done = start(drelk::showProjectTypesDialog(w.page, who.api, who.engine, who.reference, tools));
        EXPECT_TRUE(settle([&] { return top(w) != nullptr; }));
        return done;
    }
    static QCheckBox* box(const desktop_test::Window& w, const QString& label) { return found<QCheckBox>(w, label); }
};

TEST_F(ProjectTypesDialogTest, SavesTheTicksForTheWorkspaceAndRestoresTheDefaults)
{
    desktop_test::Window w;
    auto done = open(w, admin);
    // Contamination hides the downhole survey out of the box: its box starts unticked.
    ASSERT_NE(box(w, "Downhole survey"), nullptr);
    EXPECT_FALSE(box(w, "Downhole survey")->isChecked());
    EXPECT_TRUE(box(w, "New hole")->isChecked());
    // The click is placed on the box itself, near its left edge, and not in the middle of the
    // widget.
    QTest::mouseClick(box(w, "New hole"), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(box(w, "New hole")->isChecked());
    shot(w.window, "project_types_light");
    click(found<QPushButton>(w, "Save for the workspace"));
    ASSERT_TRUE(settle([&] { return *done; }));
    admin.syncReference();
    const Json types = admin.reference.reference()->projectTypes();
    // The new key comes after the three that are hidden by default. Two of those, the fracture
    // spacing and the inclined columns, had no box in this dialog and are still saved.
    EXPECT_EQ(types["contamination"]["hidden_tools"], Json::array({"hole.fracture_spacing", "hole.survey",
                                                                    "holes.columns.inclined", "hole.new"}));

    desktop_test::Window again(kit::Brightness::dark);
    // The flag is replaced as well as the window: the first one is already true and would end the
    // wait below at once.
    done = open(again, admin);
    EXPECT_FALSE(box(again, "New hole")->isChecked());
    shot(again.window, "project_types_dark");
    click(found<QPushButton>(again, "Restore defaults"));
    ASSERT_TRUE(settle([&] { return *done; }));
    admin.syncReference();
    // After a restore the reference holds no types at all, so the built-in defaults apply again.
    EXPECT_TRUE(admin.reference.reference()->projectTypes().is_null());
}

TEST_F(ProjectTypesDialogTest, RefusalsAndTheServerOutOfReachKeepTheDialogOpen)
{
    desktop_test::Window w;
    auto done = open(w, user);
    click(found<QPushButton>(w, "Save for the workspace"));
    ASSERT_TRUE(settle([&] { return dialogText(w).contains("Only a workspace administrator can change this."); }));
    // The button must work again after a refusal, as the same dialog is used for the next try.
    EXPECT_TRUE(found<QPushButton>(w, "Save for the workspace")->isEnabled());
    server.stop();
    click(found<QPushButton>(w, "Save for the workspace"));
    ASSERT_TRUE(settle([&] { return dialogText(w).contains("Project types are saved on the server: connect and try again."); }));
    // Neither failure has ended the dialog; only Cancel does.
    EXPECT_FALSE(*done);
    click(found<QPushButton>(w, "Cancel"));
    EXPECT_TRUE(settle([&] { return *done; }));
}

} // namespace
