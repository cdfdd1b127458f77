// The ribbon with real clicks: tabs, peeks of a collapsed ribbon, the contextual tab going
// away, underlines, key tip badges, the panel's folding at window widths, folded groups
// and their menus, and button tooltips. Screenshots of the main states.
#include "core/src/office/key_tip_badge.h"
#include "core/src/office/office_ribbon.h"
#include "core/src/office/ribbon_button.h"
#include "core/src/office/ribbon_panel.h"
#include "office_test_support.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// Clicks through a ribbon in a host window and checks what it shows, what its controller holds and
// which commands ran. The fixture owns the collapsed state: the ribbon's toggle callback flips it
// and hands the ribbon new fields. The controller is shared between test and ribbon and carries
// the current tab, the peek and the key tip stage. Part of the ribbon's work waits in the event
// queue, so tests call settle() between an action and the checks that depend on it.
const OfficeContextualGroup tableTools{.label = "Table Tools", .tabs = {"Holes table"}, .colour = QColor::fromRgba(0xFF0F7B6C)};

struct RibbonFixture {
    office_test::Runs runs;
    // Declared before the host, as runs is, so that both are still there when the host's window
    // deletes the ribbon that points to them.
    OfficeRibbonController controller{"Home"};
    office_test::Host host;
    OfficeRibbon* ribbon;
    // Changing this alone does nothing to the ribbon; it learns of it through setFields(fields()).
    bool collapsed = false;
    int backstage = 0;
    // Empty until "Review" has run, so a value of false says two things: the command ran, and the
    // peek was over by then.
    std::optional<bool> peekingAtRun; // whether a peek was still on when "Review" ran

    explicit RibbonFixture(Brightness brightness = Brightness::light, int width = 1400, bool collapse = false)
        : host(brightness, QSize(width, 200))
        , collapsed(collapse)
    {
        // Made in the body and not in the initialiser list, because fields() reads members such as
        // collapsed, which must be set by then.
        ribbon = new OfficeRibbon(fields(), &host.window);
        host.column->addWidget(ribbon);
        host.column->addStretch();
        host.show();
        settle();
    }
    // Builds the whole set of fields anew from the fixture's present state. With withContextual
    // false the group is left out and "Holes table" has no tab. The callbacks capture this, so the
    // fixture must not be copied or moved.
    OfficeRibbonFields fields(bool withContextual = true)
    {
        auto commands = office_test::homeCommands(runs);
        for (OfficeCommand& c : commands) {
            // This replaces the helper's run function, so it has to do the counting itself.
            if (c.id == "sync.review")
                c.run = [this] { ++runs.counts["sync.review"]; peekingAtRun = controller.peeking; };
        }
        auto insert = office_test::command("project.borehole", "New borehole", "Holes", icons::cylinder(), runs);
        insert.tab = "Insert";
        commands.push_back(insert);
        auto data = office_test::command("project.holes", "Holes table", "Tables", icons::table(), runs);
        data.tab = "Data";
        commands.push_back(data);
        return OfficeRibbonFields{.commands = commands,
            .groupOrder = office_test::groupOrder(),
            .tabs = office_test::desktopTabs,
            .controller = &controller,
            .collapsed = collapsed,
            .onToggle = [this] { collapsed = !collapsed; ribbon->setFields(fields()); },
            .backstageLabel = "Project",
            .onBackstage = [this] { ++backstage; },
            .contextualGroups = withContextual ? std::vector<OfficeContextualGroup>{tableTools} : std::vector<OfficeContextualGroup>{},
            .groupSettings = {}};
    }
    // Runs the queued events, then the deferred deletions, which processEvents() leaves waiting
    // when called outside an event loop. Without that step findChildren() could still find badges
    // and buttons already given up. Three rounds let events posted by one round be handled in the
    // next.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The tab must be on the ribbon: tabButton() gives null for a contextual tab that has gone.
    void click(const QString& tab)
    {
        QTest::mouseClick(ribbon->tabButton(tab), Qt::LeftButton);
        settle();
    }
    // Returns a list and not one name, so that a test also notices no tab or two tabs selected.
    // Only the tabs named here are looked at, and those not on the ribbon are passed over.
    std::vector<QString> selectedTabs() const
    {
        std::vector<QString> selected;
        for (const char* tab : {"Home", "Insert", "Hole", "Data", "Output", "View", "Holes table"}) {
            if (ribbon->tabButton(tab) && ribbon->tabButton(tab)->selected())
                selected.push_back(tab);
        }
        return selected;
    }
    std::vector<QString> badges() const
    {
        std::vector<QString> tips;
        for (auto* badge : ribbon->findChildren<KeyTipBadge*>())
            tips.push_back(badge->tip());
        // Sorted, so that a comparison does not depend on the order in which the badges were
        // created.
        std::sort(tips.begin(), tips.end());
        return tips;
    }
    // Looks the button up by object name, which is the command's id, or "group:" and the label for
    // a folded group. Null means that it is not on the ribbon, for example because its tab is not
    // shown.
    RibbonButton* button(const QString& id) const { return ribbon->findChild<RibbonButton*>(id); }
};

} // namespace

TEST(Ribbon, ExpandedClicksSwitchWithoutPeeking)
{
    RibbonFixture f;
    EXPECT_TRUE(f.ribbon->panelShown());
    EXPECT_EQ(f.selectedTabs(), std::vector<QString>{"Home"});
    // Shown first, so that the click on the tab has key tips to hide.
    f.controller.showKeyTips(KeyTipStage::tabs);
    f.settle();
    f.click("Insert");
    EXPECT_EQ(f.controller.tab(), "Insert");
    EXPECT_FALSE(f.controller.peeking);
    EXPECT_EQ(f.controller.stage(), std::nullopt); // a click hides the key tips
    EXPECT_EQ(f.selectedTabs(), std::vector<QString>{"Insert"});
    EXPECT_NE(f.button("project.borehole"), nullptr);
    // A second click on the selected tab changes nothing while expanded; on a collapsed ribbon it
    // ends the peek.
    f.click("Insert");
    EXPECT_FALSE(f.controller.peeking);
    EXPECT_TRUE(f.ribbon->panelShown());
}

TEST(Ribbon, CollapsedPeeks)
{
    RibbonFixture f(Brightness::light, 1400, true);
    EXPECT_FALSE(f.ribbon->panelShown());
    EXPECT_TRUE(f.selectedTabs().empty()); // nothing selected while nothing peeks
    EXPECT_EQ(f.ribbon->height(), 44 + 4);
    f.click("Insert");
    EXPECT_TRUE(f.controller.peeking);
    EXPECT_TRUE(f.ribbon->panelShown());
    EXPECT_NE(f.button("project.borehole"), nullptr);
    // Another tab during a peek switches the panel and keeps the peek; the same tab once more
    // closes it.
    f.click("Data");
    EXPECT_TRUE(f.controller.peeking);
    EXPECT_NE(f.button("project.holes"), nullptr);
    EXPECT_EQ(f.selectedTabs(), std::vector<QString>{"Data"});
    f.click("Data");
    EXPECT_FALSE(f.controller.peeking);
    EXPECT_FALSE(f.ribbon->panelShown());
    EXPECT_TRUE(f.selectedTabs().empty());

    // A command run from a peek ends it.
    f.click("Data");
    QTest::mouseClick(f.button("project.holes"), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.runs["project.holes"], 1);
    EXPECT_FALSE(f.controller.peeking);
    EXPECT_FALSE(f.ribbon->panelShown());

    // The collapse button expands; its tooltip names Ctrl+F1.
    EXPECT_EQ(f.ribbon->collapseButton()->toolTip(), "Show the ribbon (Ctrl+F1)");
    // The click goes through onToggle, which flips collapsed in the fixture and sets new fields;
    // the panel and the new tooltip follow from those.
    QTest::mouseClick(f.ribbon->collapseButton(), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.ribbon->panelShown());
    EXPECT_EQ(f.ribbon->collapseButton()->toolTip(), "Collapse the ribbon (Ctrl+F1)");
}

TEST(Ribbon, ContextualTabGoes)
{
    RibbonFixture f;
    f.click("Holes table");
    EXPECT_EQ(f.controller.tab(), "Holes table");
    // The controller still names the tab that these fields take away. The checks up to settle()
    // must run before any event is handled, since they look at the state in between.
    f.ribbon->setFields(f.fields(false));
    // "Home" shows at once; the controller moves after the frame.
    EXPECT_EQ(f.ribbon->shownTab(), "Home");
    EXPECT_EQ(f.controller.tab(), "Holes table");
    EXPECT_EQ(f.selectedTabs(), std::vector<QString>{"Home"});
    f.settle();
    EXPECT_EQ(f.controller.tab(), "Home");
}

TEST(Ribbon, UnderlinesAndBadges)
{
    RibbonFixture f;
    auto fields = f.fields();
    // Adds a tab with a one-letter label. Its underline is to reach 16, that of "Output" 36, and a
    // tab that is not selected has 0.
    fields.tabs = {"Home", "Insert", "Hole", "Data", "Output", "View", "A"};
    f.ribbon->setFields(fields);
    f.click("A");
    EXPECT_EQ(f.ribbon->tabButton("A")->underlineTarget(), 16);
    f.click("Output");
    EXPECT_EQ(f.ribbon->tabButton("Output")->underlineTarget(), 36);
    EXPECT_EQ(f.ribbon->tabButton("Home")->underlineTarget(), 0);
    // The usual tabs come back before the badges are compared, since the expected list has no tip
    // for "A".
    f.ribbon->setFields(f.fields());
    f.click("Home");

    EXPECT_TRUE(f.badges().empty());
    f.controller.showKeyTips(KeyTipStage::tabs);
    f.settle();
    // Seven of these are the tips of the tabs: H, I, O, D, U, V and L. F is the extra one, which
    // the key tip table also lists as taken.
    EXPECT_EQ(f.badges(), (std::vector<QString>{"D", "F", "H", "I", "L", "O", "U", "V"}));
    office_test::screenshot(*f.ribbon, "ribbon_badges_tabs");
    f.controller.showKeyTips(KeyTipStage::commands);
    f.settle();
    const auto commandBadges = f.badges();
    EXPECT_EQ(commandBadges.size(), 15u);
    // H was the tip of "Home" in the stage before, so its absence shows that the tab badges went
    // when those of the commands came.
    EXPECT_TRUE(std::find(commandBadges.begin(), commandBadges.end(), "H") == commandBadges.end());
    office_test::screenshot(*f.ribbon, "ribbon_badges_commands");
    // The badge reaches 4 below its button.
    auto* badge = f.ribbon->findChildren<KeyTipBadge*>().front();
    EXPECT_GT(badge->height(), 0);
    f.controller.showKeyTips(std::nullopt);
    f.settle();
    EXPECT_TRUE(f.badges().empty());

    // The backstage tab hides the tips and opens the backstage.
    f.controller.showKeyTips(KeyTipStage::tabs);
    QTest::mouseClick(f.ribbon->findChild<QAbstractButton*>("backstageTab"), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.backstage, 1);
    EXPECT_EQ(f.controller.stage(), std::nullopt);
}

TEST(Ribbon, PanelFoldsAtWindowWidths)
{
    struct Shot {
        int width;
        const char* name;
    };
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        RibbonFixture f(brightness, 1400);
        const char* theme = brightness == Brightness::dark ? "dark" : "light";
        // One entry for each width in the order of the loop: 0 is 1400, 1 is 900, 2 is 700 and 3
        // is 560. Each entry is a copy, so later resizing does not change it.
        std::vector<std::vector<Fold>> folds;
        for (const Shot& shot : {Shot{1400, "full"}, Shot{900, "small"}, Shot{700, "icon_only"}, Shot{560, "folded"}}) {
            f.host.window.resize(shot.width, 200);
            f.settle();
            folds.push_back(f.ribbon->panel()->folds());
            office_test::screenshot(*f.ribbon, QStringLiteral("ribbon_%1_%2_%3").arg(shot.width).arg(shot.name, theme));
        }
        const size_t groups = folds.front().size();
        EXPECT_EQ(groups, 6u);
        EXPECT_EQ(folds[0], std::vector<Fold>(groups, Fold::full));
        EXPECT_NE(folds[1], folds[0]);
        EXPECT_EQ(folds[1].front(), Fold::full); // the first group folds last
        EXPECT_TRUE(std::count(folds[3].begin(), folds[3].end(), Fold::folded) > 0);
        // Widening gives the full panel back.
        f.host.window.resize(1400, 200);
        f.settle();
        // Folding must leave nothing behind: back at 1400 the result equals the first one, group
        // by group.
        EXPECT_EQ(f.ribbon->panel()->folds(), folds[0]);
    }
}

TEST(Ribbon, TooNarrowScrolls)
{
    RibbonFixture f(Brightness::light, 1400);
    // So narrow that the panel does not fit even with every group folded; only then does it need
    // to scroll.
    f.host.window.resize(220, 200);
    f.settle();
    const auto& folds = f.ribbon->panel()->folds();
    EXPECT_EQ(std::count(folds.begin(), folds.end(), Fold::folded), long(folds.size()));
    QScrollBar* bar = f.ribbon->panel()->scrollArea()->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // One notch of an ordinary vertical wheel, an angle of -120, has to move the panel sideways.
    // The event goes to the viewport, which is where a scroll area receives its wheel events.
    QWheelEvent wheel(QPointF(50, 30), f.ribbon->panel()->mapToGlobal(QPointF(50, 30)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.ribbon->panel()->scrollArea()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
}

TEST(Ribbon, ButtonsRunFoldedGroupsOpenMenus)
{
    RibbonFixture f(Brightness::light, 1400);
    EXPECT_EQ(f.button("row.new")->toolTip(), "Add a record to the open table  ·  Ctrl+N");
    EXPECT_EQ(f.button("row.fill")->toolTip(), "Fill down  ·  Ctrl+D");
    EXPECT_EQ(f.button("row.new")->kind(), RibbonButton::Kind::large);
    EXPECT_EQ(f.button("row.fill")->kind(), RibbonButton::Kind::small);

    // A disabled button has no click.
    QTest::mouseClick(f.button("edit.undo"), Qt::LeftButton);
    EXPECT_EQ(f.runs["edit.undo"], 0);
    QTest::mouseClick(f.button("row.new"), Qt::LeftButton);
    EXPECT_EQ(f.runs["row.new"], 1);

    // Narrow enough to fold the History group (and the ones after it).
    f.host.window.resize(560, 200);
    f.settle();
    auto* folded = f.button("group:History");
    ASSERT_NE(folded, nullptr);
    EXPECT_TRUE(folded->commandEnabled()); // though both its commands are disabled
    ASSERT_NE(f.button("group:Server"), nullptr);
    // Through a peek: the before-run callback ends it before the picked command runs.
    f.collapsed = true;
    f.ribbon->setFields(f.fields());
    f.settle();
    // The collapsed ribbon has no panel until a tab is clicked, and the folded group's button is
    // on that panel.
    f.click("Home");
    ASSERT_TRUE(f.controller.peeking);
    QTest::mouseClick(f.button("group:Server"), Qt::LeftButton);
    f.settle();
    // The test goes on while the menu is open, so the menu must be shown without blocking; the
    // click that opened it has already returned.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    office_test::screenshot(*menu, "ribbon_folded_menu");
    QAction* review = menu->actions()[1];
    EXPECT_EQ(review->text(), "Review");
    // Clicks the middle of the action's rectangle instead of triggering the action, so the menu's
    // own mouse handling is tested too.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(review).center());
    f.settle();
    EXPECT_EQ(f.runs["sync.review"], 1);
    // Also fails if "Review" never ran, because an empty optional does not equal false.
    EXPECT_EQ(f.peekingAtRun, false);
    EXPECT_FALSE(f.controller.peeking);

    // The menu of a folded group greys its disabled commands.
    f.click("Home");
    QTest::mouseClick(f.button("group:History"), Qt::LeftButton);
    f.settle();
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    f.settle();
    EXPECT_EQ(f.runs["edit.undo"], 0);
    // A click on a disabled entry may leave the menu open, and an open popup would take the input
    // of the tests that follow.
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
}

TEST(Ribbon, NewAnswersGoIntoTheButtonsThereAre)
{
    RibbonFixture f(Brightness::light, 1400);
    // Kept to compare addresses later: being the same object is what shows that the ribbon did not
    // build its buttons again.
    RibbonButton* undo = f.button("edit.undo");
    ASSERT_NE(undo, nullptr);
    ASSERT_FALSE(undo->commandEnabled());

    // Only what the commands answer and say changes: the same buttons take it.
    OfficeRibbonFields fields = f.fields();
    for (OfficeCommand& c : fields.commands) {
        if (c.id == "edit.undo") {
            c.enabled = [] { return true; };
            c.tooltip = QStringLiteral("Undo the last change");
        }
    }
    f.ribbon->setFields(fields);
    f.settle();
    // Must stop the test on failure, because a rebuilt ribbon would have deleted the old button
    // and the lines below use the pointer.
    ASSERT_EQ(f.button("edit.undo"), undo);
    EXPECT_TRUE(undo->commandEnabled());
    EXPECT_EQ(undo->toolTip(), "Undo the last change");
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(f.runs["edit.undo"], 1);

    // A command that looks different, or a contextual group that goes, makes the ribbon again.
    for (OfficeCommand& c : fields.commands)
        if (c.id == "edit.undo")
            c.label = QStringLiteral("Undo typing");
    f.ribbon->setFields(fields);
    f.settle();
    // Looked up again and not read through undo, which may point to a deleted button once the
    // ribbon has been made again.
    ASSERT_NE(f.button("edit.undo"), nullptr);
    EXPECT_EQ(f.button("edit.undo")->command().label, "Undo typing");
    f.ribbon->setFields(f.fields(false));
    f.settle();
    EXPECT_EQ(f.ribbon->tabButton("Holes table"), nullptr);
}
