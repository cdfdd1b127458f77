// The sync review and the settings in the desktop window: the ribbon's "Review" and the
// status bar's dot cover the window with the review, the settings' "Needs review" covers
// the settings with it, and Back takes each away. Screenshots light and dark.
#include "app/desktop/workspace/desktop_status_bar.h"
#include "app/widgets/review/sync_review_screen.h"
#include "app/widgets/settings/settings_screen.h"
#include "core/src/office/ribbon_button.h"
#include "core/src/ui/large_title_page.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QToolButton>

using namespace drelk;
using namespace workspace_test;

namespace {

template <class T> T* shown(QWidget& top)
{
    for (QWidget* child : top.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(child); found && found->isVisible())
            return found;
    return nullptr;
}

// The ribbon's button of the command on the Home tab, once shown and enabled.
kit::RibbonButton* ribbonButton(Desk& desk, const QString& id)
{
    if (QWidget* tab = desk.workspace->findChild<QWidget*>(QStringLiteral("tab:Home")))
        QTest::mouseClick(tab, Qt::LeftButton);
    kit::RibbonButton* found = nullptr;
    settle([&] {
        for (auto* button : desk.workspace->findChildren<kit::RibbonButton*>())
            if (button->isVisible() && button->command().id == id)
                found = button;
        return found && found->isEnabled();
    });
    return found && found->isEnabled() ? found : nullptr;
}

// A change the server refused: a project edit with a verdict.
void refusedChange(Computer& computer, const QString& project)
{
    awaitTask(computer.repo().updateProject(project, Json{{"name", "Bridge North"}}));
    awaitTask(computer.services->database().call([](kit::Connection& c) {
        c.execute("UPDATE mutations SET status = 'rejected_validation', "
                  "result = '{\"errors\":{\"name\":[\"is already used.\"]}}'");
    }));
}

class DesktopReview : public ::testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

TEST_F(DesktopReview, ReviewCommandAndStatusDotOpenTheReview)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString suffix = brightness == kit::Brightness::dark ? "_dark" : "_light";
        Computer computer(server);
        const Bridge made = bridge(computer);
        refusedChange(computer, made.project);
        Desk desk(computer, brightness);

        kit::RibbonButton* reviewButton = ribbonButton(desk, "sync.review");
        ASSERT_TRUE(reviewButton);
        EXPECT_EQ(reviewButton->command().label, "Review");
        QTest::mouseClick(reviewButton, Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return shown<SyncReviewScreen>(desk.top) != nullptr; }));
        SyncReviewScreen* review = shown<SyncReviewScreen>(desk.top);
        ASSERT_TRUE(settle([&] { return review->cards().size() == 1; }));
        EXPECT_EQ(review->cards()[0]->title()->text(), "Refused · changed projects row");
        EXPECT_EQ(review->cards()[0]->explanation()->text(), "name: is already used.");
        EXPECT_EQ(review->size(), desk.top.size());
        drelk::test::screenshot(desk.top, "screens", "desktop_review" + suffix);
        QTest::mouseClick(review->page()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return shown<SyncReviewScreen>(desk.top) == nullptr; }));
        EXPECT_TRUE(desk.workspace->isVisible());

        // The dot of the status bar, which shows the change to review.
        DesktopStatusBar* bar = desk.workspace->statusBar();
        ASSERT_TRUE(settle([&] { return bar->dot() == SyncDot::amber; }));
        QTest::mouseClick(bar->syncState(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return shown<SyncReviewScreen>(desk.top) != nullptr; }));
        EXPECT_FALSE(shows(&desk.top, "The sync review is not in this build yet."));
        QTest::mouseClick(shown<SyncReviewScreen>(desk.top)->page()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return shown<SyncReviewScreen>(desk.top) == nullptr; }));

        // From the settings, the review covers them and Back shows them again.
        desk.key(Qt::Key_Comma);
        ASSERT_TRUE(settle([&] { return shown<SettingsScreen>(desk.top) != nullptr; }));
        SettingsScreen* settings = shown<SettingsScreen>(desk.top);
        ASSERT_TRUE(settle([&] { return settings->tile("Needs review")->valueLabel()->text() == "1"; }));
        drelk::test::screenshot(desk.top, "screens", "desktop_settings" + suffix);
        QTest::mouseClick(settings->tile("Needs review"), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return shown<SyncReviewScreen>(desk.top) != nullptr; }));
        EXPECT_FALSE(settings->isVisible());
        QTest::mouseClick(shown<SyncReviewScreen>(desk.top)->page()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return shown<SyncReviewScreen>(desk.top) == nullptr && settings->isVisible(); }));
    }
}

} // namespace
