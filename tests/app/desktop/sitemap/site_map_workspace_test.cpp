// Data › Site map and the project tree's "Site map" open the page in the workspace; a
// hole added on the map starts its row in the holes table, which the page gives way to.

#include "app/desktop/grid/view/record_grid.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

namespace sitemap_test {

class SiteMapWorkspaceTest : public ::testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Computer computer{server};
};

TEST_F(SiteMapWorkspaceTest, OpensThroughTheWorkspaceAndFromTheTree)
{
    const auto made = computer.project({{"name", "Bridge"}}, {{"title", "Stage 1"}, {"coordinate_system", "MGA2020 Zone 56"}});
    for (const auto& [id, e] : {std::pair{"BH01", 334000}, std::pair{"BH02", 334040}, std::pair{"BH03", 334020}})
        awaitTask(computer.repo().createLocation(made.log, {{"identifier", id}, {"easting", e}, {"northing", 6252000}}));
    awaitTask(computer.repo().createLocation(made.log, {{"identifier", "BH04"}}));
    computer.sync();
    Desk desk(computer);
    desk.documents().choose(std::nullopt, std::nullopt, made.project);
    desk.key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(settle([&] { return desk.workspace->findChild<SiteMapPage*>() != nullptr; }));
    SiteMapPage* shown = desk.workspace->findChild<SiteMapPage*>();
    EXPECT_EQ(shown->projectUuid(), made.project);
    EXPECT_FALSE(shows(&desk.top, drelk::PageRegistry::missingMessage));
    ASSERT_TRUE(settle([&] { return shown->titleLabel()->text() == QStringLiteral("Site map · Bridge"); }));
    ASSERT_TRUE(settle([&] { return shown->view().has_value() && shown->holes().size() == 4; }));
    // The tree's "Site map" opens the same document.
    desk.documents().show(desktop_test::siteMap(made.project), true);
    EXPECT_EQ(desk.workspace->findChildren<SiteMapPage*>().size(), 1);
}

TEST_F(SiteMapWorkspaceTest, AHoleAddedOnTheMapStartsItsRowInTheHolesTable)
{
    const auto made = computer.project({{"name", "Bridge"}}, {{"title", "Stage 1"}});
    for (const auto& [id, e] : {std::pair{"BH01", 334000}, std::pair{"BH02", 334040}})
        awaitTask(computer.repo().createLocation(made.log, {{"identifier", id}, {"easting", e}, {"northing", 6252000}}));
    computer.sync();
    Desk desk(computer);
    desk.documents().show(desktop_test::siteMap(made.project), true);
    ASSERT_TRUE(settle([&] { return desk.workspace->findChild<SiteMapPage*>() != nullptr; }));
    QPointer<SiteMapPage> page = desk.workspace->findChild<SiteMapPage*>();
    ASSERT_TRUE(settle([&] { return page && page->view().has_value() && page->holes().size() == 2; }));
    QTest::mouseClick(page->toolButton(drelk::MapTool::addHole), Qt::LeftButton);
    QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, page->canvas()->rect().center());
    // The holes table takes the map's place (the page goes with it) while its rows load;
    // its draft is started at the tapped point all the same.
    const auto draft = [&]() -> const drelk::GridRow* {
        for (auto* grid : desk.workspace->findChildren<drelk::RecordGrid*>()) {
            const drelk::GridRows rows = grid->controller().rows();
            for (int i = 0; i < rows.size(); ++i)
                if (!rows[i].uuid && rows[i].working().contains("easting"))
                    return &rows[i];
        }
        return nullptr;
    };
    ASSERT_TRUE(settle([&] { return draft() != nullptr; }));
    const double easting = draft()->working()["easting"].get<double>();
    EXPECT_GT(easting, 333990);
    EXPECT_LT(easting, 334050);
}

} // namespace sitemap_test
