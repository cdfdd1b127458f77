// How the command table looks in the window: each ribbon tab at 1400 wide in light and
// dark, the Home tab folding at 900 and 600, the "Holes table" contextual tab, and the
// backstage's pages; the palette in dark. Screenshots to artefacts/desktop_commands.
#include "core/src/office/command_palette.h"
#include "core/src/office/office_backstage.h"
#include "core/src/office/office_ribbon_controller.h"
#include "core/src/office/office_window.h"

#include <QLineEdit>

using namespace drelk;

#include "tests/app/desktop/commands/command_desk.h"
using namespace commands_test;

namespace look_cases {

class Look : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

// Bridge with its investigation and BH01, and BH01's strata table open.
struct Open {
    Bridge site;
    DesktopDocument strata;
};

Open openOn(Computer& computer, Desk& desk)
{
    Open out{bridge(computer), {}};
    out.strata = {.kind = DocumentKind::table, .locationUuid = out.site.bh01, .recordType = "strata"};
    EXPECT_TRUE(settle([&] { return desk.workspace->holes().contains(out.site.bh01); }));
    desk.documents().show(out.strata, true);
    computer.drain();
    return out;
}

// The window in one brightness on a server of its own.
void look(testing_support::LocalServer& server, kit::Brightness brightness)
{
    const QString tone = brightness == kit::Brightness::dark ? "dark" : "light";
    Computer computer(server);
    Desk desk(computer, brightness);
    const Open open = openOn(computer, desk);
    desk.top.resize(1400, 820);
    kit::OfficeWindow* window = desk.workspace->officeWindow();
    for (const char* tab : {"Home", "Insert", "Hole", "Data", "Output", "View"}) {
        window->controller().setTab(tab);
        testing_support::runQueued();
        EXPECT_EQ(window->controller().tab(), tab);
        shot(desk.top, QStringLiteral("ribbon_%1_%2").arg(QString(tab).toLower(), tone));
    }
    if (brightness == kit::Brightness::dark) {
        // The palette over the window, listing holes and tables.
        desk.key(Qt::Key_K);
        kit::CommandPalette* palette = nullptr;
        ASSERT_TRUE(settle([&] { return (palette = desk.top.findChild<kit::CommandPalette*>()) != nullptr; }));
        QTest::keyClicks(palette->searchBox(), "bh0");
        shot(desk.top, "palette_dark");
        QTest::keyClick(palette->searchBox(), Qt::Key_Escape);
        return;
    }

    // The Home tab folds its groups as the window narrows.
    window->controller().setTab("Home");
    for (const int width : {900, 600}) {
        desk.top.resize(width, 820);
        testing_support::runQueued();
        shot(desk.top, QStringLiteral("ribbon_home_%1").arg(width));
    }
    desk.top.resize(1400, 820);

    // The holes table brings its contextual tab.
    desk.documents().show(DesktopDocument{.kind = DocumentKind::holes, .projectUuid = open.site.project}, true);
    computer.drain();
    window->controller().setTab("Holes table");
    testing_support::runQueued();
    EXPECT_EQ(window->controller().tab(), "Holes table");
    shot(desk.top, "ribbon_holes_table");

    // The backstage's pages.
    window->openBackstage();
    ASSERT_TRUE(settle([&] { return window->backstage() != nullptr; }));
    const QStringList pages = {"info", "new", "open", "options"};
    for (int page = 0; page < pages.size(); ++page) {
        window->backstage()->select(page);
        testing_support::runQueued();
        shot(desk.top, "backstage_" + pages[page]);
    }
    window->closeBackstage();
}

} // namespace look_cases

using namespace look_cases;

TEST_F(Look, RibbonTabsInLight) { look(server, kit::Brightness::light); }

TEST_F(Look, RibbonTabsAndPaletteInDark) { look(server, kit::Brightness::dark); }
