// Survey photos against the local server: two GPS-tagged photos read into cards with
// their positions, one moved to another hole with its combo box (the server checks it
// again and it is ticked from the answer), both written with the sync after, and the
// holes here holding the positions; Escape during the write waits for it. The log not
// yet on the server is told. Screenshots of the review light and dark.
#include "app/desktop/import/survey_import.h"
#include "app/import/first_value.h"
#include "app/survey/survey_reading.h"
#include "core/src/json_values.h"
#include "tests/app/desktop/import/import_support.h"
#include "tests/server/fixture/tagged_photo.h"

#include <QCheckBox>
#include <QComboBox>

namespace survey_review_test {

using namespace import_test;
using testing_support::awaitTask;

struct Survey : Fixture {
    QString log;
    void holes()
    {
        log = computer->project({ { "name", "Quarry" } }, { { "number", "L1" } }).log;
        awaitTask(computer->repo().createLocation(log, { { "identifier", "BH01" }, { "location_type", "borehole" } }));
        awaitTask(computer->repo().createLocation(log, { { "identifier", "BH02" }, { "location_type", "borehole" } }));
        computer->sync();
    }
    drelk::SurveyReviewView* review()
    {
        drelk::SurveyReviewView* found = nullptr;
        settle([&] {
            for (auto* dialog : openDialogs(window->window))
                if ((found = dialog->findChild<drelk::SurveyReviewView*>()))
                    return true;
            return false;
        }, 20000);
        return found;
    }
    static QList<QWidget*> cards(QWidget* view)
    {
        QList<QWidget*> out;
        for (QWidget* card : view->findChildren<QWidget*>(QStringLiteral("survey-reading")))
            if (card->isVisible())
                out << card;
        return out;
    }
};

TEST_F(Survey, PhotosAreReviewedMovedAndWrittenToTheHoles)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        open(brightness);
        computer = std::make_unique<workspace_test::Computer>(server);
        holes();
        QTemporaryDir photos;
        const QString one = files.write(QStringLiteral("BH01.jpg"),
            testing_support::taggedPhoto(photos, "BH01.jpg", { "-GPSLatitude=27.4705123", "-GPSLatitudeRef=S",
                                         "-GPSLongitude=153.0260456", "-GPSLongitudeRef=E" }));
        const QString two = files.write(QStringLiteral("IMG_7.jpg"),
            testing_support::taggedPhoto(photos, "IMG_7.jpg", { "-GPSLatitude=27.471", "-GPSLatitudeRef=S",
                                         "-GPSLongitude=153.027", "-GPSLongitudeRef=E" }));
        drelk::ScriptedOpenFile chooser(QStringList { one, two });
        QCoro::Task<> running = drelk::showSurveyImport(view(), log, services());
        ASSERT_NE(waitForDialog(window->window, drelk::surveyReadingTitle), nullptr);

        drelk::SurveyReviewView* dialog = review();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(chooser.extensions, (QStringList { "jpg", "jpeg", "png", "webp", "pdf" }));
        ASSERT_TRUE(settle([&] { return cards(dialog).size() == 2; }));
        const QStringList shown = texts(dialog);
        EXPECT_TRUE(shown.contains(QStringLiteral("-27.4705123, 153.0260456"))) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("-27.4710000, 153.0270000"))) << shown.join(" | ").toStdString();
        EXPECT_NE(buttonIn(dialog, QStringLiteral("Write 1 position")), nullptr);

        // The second reading names no hole: it is moved to BH02 and ticked from the answer,
        // once its list offers the log's holes (they are read after the cards are first made).
        QComboBox* hole = nullptr;
        ASSERT_TRUE(settle([&] {
            const auto shown = cards(dialog);
            hole = shown.size() == 2 ? shown[1]->findChild<QComboBox*>(QStringLiteral("survey-hole")) : nullptr;
            return hole && hole->count() == 2;
        }));
        EXPECT_EQ(hole->currentIndex(), -1);
        hole->setFocus();
        QTest::keyClick(hole, Qt::Key_End);
        // The cards made again from the answer show after the events of their making.
        ASSERT_TRUE(settle([&] {
            return buttonIn(dialog, QStringLiteral("Write 2 positions")) != nullptr && cards(dialog).size() == 2;
        }, 15000));
        EXPECT_TRUE(cards(dialog)[1]->findChild<QCheckBox*>(QStringLiteral("survey-choose"))->isChecked());
        EXPECT_EQ(cards(dialog)[1]->findChild<QComboBox*>(QStringLiteral("survey-hole"))->currentText(),
                  QStringLiteral("BH02"));
        shot(window->window, QStringLiteral("survey_review"), brightness);

        QPushButton* write = buttonIn<QPushButton>(dialog, QStringLiteral("Write 2 positions"));
        ASSERT_TRUE(settle([&] { return write->isEnabled(); }));
        QTest::mouseClick(write, Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return dialog->review().done().has_value(); }, 20000));
        EXPECT_TRUE(dialog->review().done()->endsWith(QStringLiteral(" They are on this computer too.")));
        ASSERT_TRUE(settle([&] { return workspace_test::shows(dialog, *dialog->review().done()); }));
        shot(window->window, QStringLiteral("survey_review_done"), brightness);
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Close")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return running.isReady(); }));

        for (const auto& here : awaitTask(drelk::firstLocations(computer->repo(), log))) {
            const double latitude = kit::readNumber(here.data(), "latitude").value_or(0);
            EXPECT_NEAR(latitude, here.identifier() == QLatin1String("BH01") ? -27.4705123 : -27.471, 1e-6)
                << here.identifier().toStdString();
        }
    }
}

TEST_F(Survey, ALogNotOnTheServerIsToldAndNothingIsPicked)
{
    const QString local = computer->project({ { "name", "Shed" } }).log;
    drelk::ScriptedOpenFile chooser(QStringList { QStringLiteral("/nowhere/a.jpg") });
    QCoro::Task<> running = drelk::showSurveyImport(view(), local, services());
    kit::OfficeDialog* told = waitForDialog(window->window, drelk::surveyLogUnsynced);
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(workspace_test::shows(told, drelk::surveyTitle));
    EXPECT_EQ(chooser.asked, 0);
    QTest::mouseClick(buttonIn(told, QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return running.isReady(); }));
}

} // namespace survey_review_test
