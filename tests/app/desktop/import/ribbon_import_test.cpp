// The desktop window's Data tab runs the import and the survey photos (not the "not in
// this build" bar): the ribbon's button, the files chosen and the dialog shown, then
// cancelled.
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/import/import_dialog.h"
#include "app/desktop/import/survey_import.h"
#include "app/survey/survey_reading.h"
#include "tests/app/desktop/import/import_support.h"
#include "tests/server/fixture/tagged_photo.h"

namespace ribbon_import_test {

using namespace import_test;
using testing_support::awaitTask;

// Ribbon commands are driven as a user would: a scripted file chooser is set up, the button on the
// Data tab is clicked, the resulting view is awaited by its type, and Cancel must remove it again.
// The members depend on their order: the certificate comes from the server and the computer
// connects to it, so the server is built first and destroyed last. Files written through the
// fixture stay until the test ends.
struct RibbonImport : testing::Test {
    testing_support::LocalServer server;
    testing_support::TrustedCa trust { server.caFile() };
    workspace_test::Computer computer { server };
    Files files;
};

TEST_F(RibbonImport, DataImportOpensTheImportDialog)
{
    workspace_test::bridge(computer);
    workspace_test::Desk desk(computer);
    // The scripted answer has to exist before the click, because the click is what asks for a
    // file.
    drelk::ScriptedOpenFile chooser(files.write(QStringLiteral("complete.ags"), dataFile("ags/server/complete.ags").toUtf8()));

    kit::RibbonButton* import = ribbonButton(*desk.workspace, QStringLiteral("Data"), QStringLiteral("transfer.import"));
    ASSERT_NE(import, nullptr);
    QTest::mouseClick(import, Qt::LeftButton);
    drelk::ImportDialogView* dialog = nullptr;
    // On a timeout the message tells how often the chooser was asked and which labels were
    // visible, which separates a dead button from a dialog that failed later.
    ASSERT_TRUE(settle([&] { return (dialog = desk.top.findChild<drelk::ImportDialogView*>()) != nullptr; }, 15000))
        << chooser.asked << " " << texts(&desk.top).join(" | ").toStdString();
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_TRUE(workspace_test::shows(dialog, QStringLiteral("Import complete.ags")));
    EXPECT_FALSE(workspace_test::shows(&desk.top, drelk::CommandTargets::missingMessage));
    QTest::mouseClick(buttonIn(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    // findChild also finds hidden widgets, so this waits until the view is really deleted.
    ASSERT_TRUE(settle([&] { return desk.top.findChild<drelk::ImportDialogView*>() == nullptr; }));
}

TEST_F(RibbonImport, DataSurveyPhotosReadsThePhotosOfTheOpenHolesLogIntoTheReview)
{
    const QString log = computer.project({ { "name", "Quarry" } }).log;
    const QString hole = awaitTask(
        computer.repo().createLocation(log, { { "identifier", "BH01" }, { "location_type", "borehole" } }));
    // The survey import refuses a log the server does not have yet, so the hole and its log are
    // synced before the desk opens.
    computer.sync();
    QTemporaryDir photos;
    const QString one = files.write(QStringLiteral("BH01.jpg"),
        testing_support::taggedPhoto(photos, "BH01.jpg", { "-GPSLatitude=27.4705123", "-GPSLatitudeRef=S",
                                     "-GPSLongitude=153.0260456", "-GPSLongitudeRef=E" }));
    workspace_test::Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 1; }));
    // The command is given no log. Showing a table of BH01 makes that hole the open one, and its
    // log is the one surveyed.
    desk.documents().show(drelk::DesktopDocument { .kind = drelk::DocumentKind::table, .locationUuid = hole,
                                                   .recordType = QStringLiteral("strata") },
                          true);

    drelk::ScriptedOpenFile chooser(QStringList { one });
    kit::RibbonButton* survey = ribbonButton(*desk.workspace, QStringLiteral("Data"), QStringLiteral("transfer.survey"));
    ASSERT_NE(survey, nullptr);
    QTest::mouseClick(survey, Qt::LeftButton);
    drelk::SurveyReviewView* review = nullptr;
    ASSERT_TRUE(settle([&] { return (review = desk.top.findChild<drelk::SurveyReviewView*>()) != nullptr; }, 20000))
        << chooser.asked << " " << texts(&desk.top).join(" | ").toStdString();
    EXPECT_EQ(chooser.asked, 1);
    // The photo is named after BH01, so its reading counts towards the button without any click.
    // South turns the latitude negative: 27.4705123 S is shown as -27.4705123.
    ASSERT_TRUE(settle([&] {
        return buttonIn(review, QStringLiteral("Write 1 position")) != nullptr
            && workspace_test::shows(review, QStringLiteral("-27.4705123, 153.0260456"));
    })) << texts(review).join(" | ").toStdString();
    EXPECT_FALSE(workspace_test::shows(&desk.top, drelk::CommandTargets::missingMessage));
    // The review is cancelled with a position ready to write, so nothing is written here.
    QTest::mouseClick(buttonIn(review, QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return desk.top.findChild<drelk::SurveyReviewView*>() == nullptr; }));
}

} // namespace ribbon_import_test
