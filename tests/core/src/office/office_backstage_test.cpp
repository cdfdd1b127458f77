// The backstage's pages from the "Project" tab's commands and the host's pages, and the
// view: the page shown when pages shrink, tiles that close and then run, Escape and the
// back button. Screenshots of a page with a body and tiles, light and dark; and the empty
// state's one-tone icon.
#include "core/src/office/empty_state.h"
#include "core/src/office/office_backstage.h"
#include "office_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// A command on the "Project" tab that writes "run" and its id to log when it runs. The id is
// copied twice, into the field and into the callback, so it is not moved like the label. The log
// is held by reference and must outlive the command.
OfficeCommand projectCommand(QString id, QString label, QString group, IconData icon, std::vector<QString>& log)
{
    return OfficeCommand{.id = id, .label = std::move(label), .tab = "Project", .group = std::move(group),
        .icon = std::move(icon), .run = [&log, id] { log.push_back("run " + id); }};
}

std::vector<QString> titles(const std::vector<BackstagePage>& pages)
{
    std::vector<QString> result;
    for (const BackstagePage& page : pages)
        result.push_back(page.title);
    return result;
}

std::vector<QString> ids(const std::vector<OfficeCommand>& commands)
{
    std::vector<QString> result;
    for (const OfficeCommand& command : commands)
        result.push_back(command.id);
    return result;
}

TEST(BackstagePages, OrderGroupsAndExplicitPages)
{
    std::vector<QString> log;
    // The groups come in mixed order: Zeta before Alpha, Info and New late, and the two Zeta
    // commands apart. The expected order can thus come neither from the input nor from the
    // alphabet.
    std::vector<OfficeCommand> commands = {
        projectCommand("zeta.one", "Zeta one", "Zeta", icons::star(), log),
        projectCommand("open.project", "Open project", "Open", icons::folder(), log),
        projectCommand("alpha.one", "Alpha one", "Alpha", icons::flask(), log),
        projectCommand("info.refresh", "Refresh", "Info", icons::refresh(), log),
        projectCommand("account.out", "Sign out", "Account", icons::lockOpen(), log),
        projectCommand("new.project", "New project", "New", icons::plus(), log),
        projectCommand("zeta.two", "Zeta two", "Zeta", icons::star(), log),
    };
    // Put first in the list, where it would show if it were taken in: no "Clipboard" page may
    // appear, because its tab is not "Project".
    auto home = projectCommand("home.copy", "Copy", "Clipboard", icons::copy(), log);
    home.tab = "Home";
    commands.insert(commands.begin(), home);
    auto explicitCommand = projectCommand("info.open", "Open in browser", "Info", icons::file(), log);
    // "Info" shares its name with a command group and must be merged with it; "Help" has no group
    // and must stand on its own.
    const std::vector<BackstagePage> explicitPages = {
        BackstagePage{.title = "Info", .icon = icons::fileText(), .commands = {explicitCommand},
            .subtitle = "The project the ribbon acts on now.", .builder = [](QWidget* parent) { return new QLabel("Body", parent); }},
        BackstagePage{.title = "Help", .icon = icons::search(), .commands = {}, .subtitle = "How to", .builder = nullptr},
    };

    const std::vector<BackstagePage> pages = backstagePages(commands, explicitPages);
    // Unknown names after "Account", in the order first seen: the groups, then the pages.
    EXPECT_EQ(titles(pages), (std::vector<QString>{"Info", "New", "Open", "Account", "Zeta", "Alpha", "Help"}));
    // In the merged page the host's icon, subtitle and body are kept, and its own command comes
    // before the one from the group.
    const BackstagePage& info = pages[0];
    EXPECT_EQ(info.icon, icons::fileText());
    EXPECT_EQ(info.subtitle, "The project the ribbon acts on now.");
    EXPECT_TRUE(info.builder);
    EXPECT_EQ(ids(info.commands), (std::vector<QString>{"info.open", "info.refresh"}));
    // No host page is given for "New", so it takes the icon of its command and has no subtitle.
    EXPECT_EQ(pages[1].icon, icons::plus());
    EXPECT_FALSE(pages[1].subtitle);
    // Commands of one group are gathered on one page in their given order, even with other groups
    // between them.
    EXPECT_EQ(ids(pages[4].commands), (std::vector<QString>{"zeta.one", "zeta.two"}));
    const BackstagePage& help = pages[6];
    EXPECT_TRUE(help.commands.empty());
    EXPECT_EQ(help.subtitle, "How to");
    EXPECT_EQ(help.icon, icons::search());

    // Without a command on the "Project" tab or a host page there are no pages at all.
    EXPECT_TRUE(backstagePages({home}, {}).empty());
}

// A backstage in a window, with an "Info" page that has a body and one tile, and a "New" page with
// three tiles, one of them disabled. Closing and running both write to log, so their order can be
// read from it. The log is declared first and so destroyed last, after the widgets whose callbacks
// refer to it.
struct BackstageFixture {
    std::vector<QString> log;
    office_test::Host host;
    OfficeBackstage* backstage;

    explicit BackstageFixture(Brightness brightness = Brightness::light)
        : host(brightness, QSize(1100, 560))
    {
        auto sheets = projectCommand("new.sheet", "New log sheet", "New", icons::fileText(), log);
        sheets.tooltip = "Start a log sheet from the project's template";
        sheets.colour = QColor::fromRgba(0xFF3F7FBF);
        auto project = projectCommand("new.project", "New project", "New", icons::plus(), log);
        project.shortcut = primary(Qt::Key_N, true);
        project.colour = QColor::fromRgba(0xFF2E9E5B);
        auto locked = projectCommand("new.locked", "New from server", "New", icons::folder(), log);
        locked.tooltip = "Needs a connection to the server";
        // A function and not a fixed flag, so the state is asked for when it is needed.
        locked.enabled = [] { return false; };
        auto refresh = projectCommand("info.refresh", "Refresh the project", "Info", icons::refresh(), log);
        refresh.tooltip = "Pull the latest changes of this project";
        refresh.colour = QColor::fromRgba(0xFF1F9AAE);
        const std::vector<BackstagePage> explicitPages = {BackstagePage{.title = "Info", .icon = icons::fileText(),
            .commands = {}, .subtitle = "The project the ribbon acts on now.", .builder = [](QWidget* parent) {
                // The parent owns the label. The object name lets a test find it, which proves
                // that the builder was called.
                auto* body = new QLabel("P-1042 · Harbour Road widening\nClient: Port of Avenmouth", parent);
                body->setObjectName("infoBody");
                body->setStyleSheet(textStyle(themeInk(parent), 14));
                return body;
            }}};
        auto* footer = new QLabel("Ada Stone\nKelvorand Surveys");
        footer->setStyleSheet("color:white;background:transparent;");
        // The close callback only writes to the log and hides nothing, so a test can go on
        // clicking after a close. The pages are Info at 0 and New at 1, although the New commands
        // are passed first.
        backstage = new OfficeBackstage("Project", backstagePages({sheets, project, locked, refresh}, explicitPages),
            [this] { log.push_back("close"); }, footer, &host.window);
        host.column->addWidget(backstage);
        host.show();
    }
    // Tiles are found by object name, "tile:" followed by the command's id.
    QAbstractButton* tile(const QString& id) const { return backstage->findChild<QAbstractButton*>("tile:" + id); }
    // Texts of the rail's checked, visible items. The "rail:" prefix leaves out other buttons on
    // the rail. A list and not a single name, so that two lit items or none would show up as well.
    std::vector<QString> lit() const
    {
        std::vector<QString> result;
        for (auto* item : backstage->rail()->findChildren<QAbstractButton*>()) {
            if (item->objectName().startsWith("rail:") && item->isVisible() && item->isChecked())
                result.push_back(item->text());
        }
        return result;
    }
};

TEST(OfficeBackstage, PagesTilesAndClosing)
{
    BackstageFixture f;
    // The first page is open from the start, with no call to select().
    EXPECT_EQ(f.lit(), (std::vector<QString>{"Info"}));
    ASSERT_TRUE(f.backstage->findChild<QLabel*>("infoBody"));
    EXPECT_EQ(f.backstage->findChild<QLabel*>("backstageSubtitle")->text(), "The project the ribbon acts on now.");
    office_test::screenshot(f.host.window, "backstage_info");

    QTest::mouseClick(f.backstage->findChild<QAbstractButton*>("rail:New"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.lit(), (std::vector<QString>{"New"}));
    EXPECT_EQ(f.backstage->findChild<QLabel*>("backstageHeading")->text(), "New");
    office_test::screenshot(f.host.window, "backstage_new");

    // A disabled tile does nothing; an enabled one closes the backstage, then runs.
    QTest::mouseClick(f.tile("new.locked"), Qt::LeftButton);
    EXPECT_TRUE(f.log.empty());
    QTest::mouseClick(f.tile("new.project"), Qt::LeftButton);
    EXPECT_EQ(f.log, (std::vector<QString>{"close", "run new.project"}));

    // Cleared so that the last check counts only the closes that follow.
    f.log.clear();
    f.backstage->setFocus();
    // Escape with Shift held does not close. Plain Escape and the back button then add one "close"
    // each, which makes the two expected at the end.
    QTest::keyClick(f.backstage, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(f.log.empty());
    QTest::keyClick(f.backstage, Qt::Key_Escape);
    auto* back = f.backstage->findChild<QToolButton*>("backstageBack");
    EXPECT_EQ(back->toolTip(), "Back (Esc)");
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(f.log, (std::vector<QString>{"close", "close"}));
}

TEST(OfficeBackstage, PagesThatShrinkShowTheLastWithNoItemLit)
{
    BackstageFixture f;
    // Opens "New", index 1. With a single page left that index is out of range, so the view falls
    // back to index 0 and no rail item is lit for a page the user did not choose.
    f.backstage->select(1);
    std::vector<QString> log;
    f.backstage->setPages({BackstagePage{.title = "Info", .icon = icons::file(), .commands = {}}});
    QApplication::processEvents();
    EXPECT_EQ(f.backstage->shownPage(), 0);
    EXPECT_EQ(f.backstage->findChild<QLabel*>("backstageHeading")->text(), "Info");
    EXPECT_TRUE(f.lit().empty());

    // With no pages the index is -1 and the heading is gone, not just blank.
    f.backstage->setPages({});
    QApplication::processEvents();
    EXPECT_EQ(f.backstage->shownPage(), -1);
    EXPECT_FALSE(f.backstage->findChild<QLabel*>("backstageHeading"));
}

TEST(OfficeBackstage, DarkTheme)
{
    // The host gets its brightness before the fixture builds the pages, so the body's ink, read
    // from the theme when it is built, fits the dark one.
    BackstageFixture f(Brightness::dark);
    office_test::screenshot(f.host.window, "backstage_info_dark");
}

TEST(EmptyState, IconInOneMutedTone)
{
    office_test::Host host(Brightness::light, QSize(420, 400));
    auto* empty = new EmptyState(icons::clipboardList(), "No holes yet",
        "Holes you add to this investigation appear here, with their latest records.", &host.window);
    host.column->addWidget(empty);
    host.show();
    office_test::screenshot(host.window, "empty_state");
    const QImage icon = empty->iconLabel()->pixmap().toImage();
    // Stops here if the label has no icon: a null image has width 0, and reading its corner pixel
    // below would be out of range.
    ASSERT_EQ(icon.width(), 44);
    // Every drawn pixel is the muted colour; the corners stay clear.
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            // Only fully opaque pixels are compared. Those on soft edges are partly clear, and
            // their stored colour can be off by rounding.
            if (pixel.alpha() == 255) {
                ++drawn;
                EXPECT_EQ(pixel.rgb(), themeMuted(empty).rgb());
            }
        }
    }
    // Keeps a blank icon from passing, since the loop would then compare nothing.
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
}

} // namespace
