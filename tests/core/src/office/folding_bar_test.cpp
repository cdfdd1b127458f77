// The folding toolbar at several widths: which items fold into "More" and in what order,
// items kept on the row, items the owner hides, and a folded button that still works
// from the panel.
#include "core/src/office/folding_bar.h"
#include "office_test_support.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kit;

namespace {

struct FoldingFixture {
    office_test::Host host;
    // Made without a parent; adding it to the host's column puts it in the window.
    FoldingBar* bar = new FoldingBar;
    std::vector<QPushButton*> buttons;

    // Five buttons 100 px wide, gap 8, margins 10: 10 + 5 × 100 + 4 × 8 + 10 = 552 px in full.
    explicit FoldingFixture(int width, const std::vector<int>& ranks = {0, 0, 0, 0, 0})
        : host(Brightness::light, QSize(width, 80))
    {
        bar->setMargins(10, 6, 10, 6);
        // Fixed sizes keep the sums free of font and style. "More" takes 60 and a gap of 8, so
        // once something folds the row has 68 px less.
        bar->moreButton()->setFixedSize(60, 30);
        for (size_t i = 0; i < ranks.size(); ++i) {
            auto* button = new QPushButton(QStringLiteral("Item %1").arg(i));
            button->setObjectName(QStringLiteral("item%1").arg(i));
            button->setFixedSize(100, 30);
            buttons.push_back(button);
            bar->addItem(button, ranks[i]);
        }
        host.column->addWidget(bar);
        host.column->addStretch();
        host.show();
        settle();
    }
    // Layout requests are posted events, so a new width or a hidden item shows in the geometry
    // only after this has run.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    void resize(int width)
    {
        host.window.resize(width, 80);
        settle();
    }
    QStringList folded() const
    {
        QStringList names;
        for (QWidget* item : bar->foldedItems())
            names << item->objectName();
        return names;
    }
};

} // namespace

TEST(FoldingBar, FoldsTheHighestRankThenTheLaterItemsIntoMore)
{
    struct Case {
        int width;
        std::vector<int> ranks;
        QStringList folded;
    };
    // At 540 the inner width is 520, less 68 for "More" leaves 452: four buttons need 424, so one
    // folds. At 300 only 212 is left, room for two (208). At 420 it is 332, room for three (316),
    // and ranks 2 and 1 go first although item4 comes later.
    const std::vector<Case> cases = {
        {600, {0, 0, 0, 0, 0}, {}},
        {552, {0, 0, 0, 0, 0}, {}},               // exactly wide enough
        {540, {0, 0, 0, 0, 0}, {"item4"}}, // "More" needs room of its own
        {300, {0, 0, 0, 0, 0}, {"item2", "item3", "item4"}},
        {420, {0, 2, 0, 1, 0}, {"item1", "item3"}}, // rank before place
        {300, {FoldingBar::neverFolds, 0, 0, 0, FoldingBar::neverFolds}, {"item1", "item2", "item3"}},
    };
    for (const Case& c : cases) {
        FoldingFixture f(c.width, c.ranks);
        EXPECT_EQ(f.folded(), c.folded) << c.width;
        EXPECT_EQ(f.bar->moreButton()->isVisible(), !c.folded.isEmpty()) << c.width;
        EXPECT_EQ(f.bar->height(), 42) << "one row at " << c.width;
        for (QPushButton* button : f.buttons) {
            const bool inPanel = c.folded.contains(button->objectName());
            // Folding moves the button itself into the panel, so its parent tells where it is.
            EXPECT_EQ(button->parentWidget() == f.bar->morePanel(), inPanel) << button->objectName().toStdString();
            if (!inPanel) {
                // Buttons on the row must end before "More" when it shows, otherwise within the
                // bar's width.
                const int end = f.bar->moreButton()->isVisible() ? f.bar->moreButton()->geometry().left() : c.width;
                EXPECT_LE(button->geometry().right(), end) << button->objectName().toStdString();
            }
        }
    }
}

TEST(FoldingBar, WideningBringsItemsBackInOrderAndHiddenItemsTakeNoRoom)
{
    FoldingFixture f(300);
    ASSERT_EQ(f.folded(), (QStringList{"item2", "item3", "item4"}));
    f.resize(800);
    EXPECT_TRUE(f.folded().isEmpty());
    EXPECT_FALSE(f.bar->moreButton()->isVisible());
    std::vector<int> lefts;
    for (QPushButton* button : f.buttons) {
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        lefts.push_back(button->geometry().left());
    }
    // Each place is 108 further on, a button and its gap, starting at the margin of 10.
    EXPECT_EQ(lefts, (std::vector<int>{10, 118, 226, 334, 442}));

    // Two hidden items free room for the others at a width that folded one before.
    f.resize(450);
    EXPECT_EQ(f.folded(), (QStringList{"item3", "item4"}));
    // At 450 three buttons fit beside "More". With two hidden, the other three need 20 + 300 + 16
    // = 336, so "More" is not needed either.
    f.buttons[0]->hide();
    f.buttons[1]->hide();
    f.settle();
    EXPECT_TRUE(f.folded().isEmpty());
    EXPECT_EQ(f.buttons[2]->geometry().left(), 10);
    EXPECT_FALSE(f.buttons[0]->isVisible());
    // An item hidden while folded stays hidden when it comes back, and shows when asked.
    f.buttons[0]->show();
    f.buttons[1]->show();
    // Lets item3 and item4 fold again first, so that the next line hides an item which is in the
    // panel.
    f.settle();
    f.buttons[4]->hide();
    f.resize(800);
    EXPECT_FALSE(f.buttons[4]->isVisible());
    f.buttons[4]->show();
    f.settle();
    EXPECT_TRUE(f.buttons[4]->isVisible());
    // Back in its own place: 10 + 4 × 108 = 442.
    EXPECT_EQ(f.buttons[4]->geometry().left(), 442);
}

TEST(FoldingBar, AFoldedButtonWorksFromTheMorePanel)
{
    FoldingFixture f(300);
    int clicks = 0;
    QObject::connect(f.buttons[4], &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(f.bar->moreButton(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(f.bar->morePanel()->isVisible());
    office_test::screenshot(*f.bar->morePanel(), QStringLiteral("folding_bar_more_panel"));
    // The same button object as on the row, so the connection made before it was clicked in the
    // panel still holds.
    QTest::mouseClick(f.buttons[4], Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    f.bar->morePanel()->hide();
    f.resize(800);
    EXPECT_FALSE(f.bar->morePanel()->isVisible());
}
