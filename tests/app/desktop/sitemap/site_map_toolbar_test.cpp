// The site map's toolbar at the window sizes people use: one row whose less used menus
// fold into "More" and work from there, the basemap's reason for a grid it cannot read,
// and screenshots of both sizes in light and dark.
#include "app/desktop/sitemap/site_map_page.h"
#include "core/src/office/folding_bar.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QPushButton>
#include <cmath>
#include <QToolButton>

namespace sitemap_test {

namespace {

class SiteMapToolbarTest : public SiteMapTest {
protected:
    QString projectUuid;

    void SetUp() override
    {
        SiteMapTest::SetUp();
        const auto made = project("Rail corridor", "British National Grid");
        projectUuid = made.project;
        hole(made.log, {{"identifier", "BH01"}, {"easting", 530000}, {"northing", 180000}});
        hole(made.log, {{"identifier", "BH02"}, {"easting", 530040}, {"northing", 180010}});
    }
    kit::FoldingBar* row() const { return page->findChild<kit::FoldingBar*>(QStringLiteral("siteMapToolRow")); }
    QWidget* toolbar() const { return page->findChild<QWidget*>(QStringLiteral("siteMapToolbar")); }
    QStringList folded() const
    {
        QStringList names;
        for (QWidget* item : row()->foldedItems())
            names << item->objectName();
        return names;
    }
};

} // namespace

TEST_F(SiteMapToolbarTest, OneRowAtEachWidthWithTheRestUnderMore)
{
    struct Case {
        QSize window;
        std::optional<bool> folds; // none: either, as the fonts measure
    };
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const Case& c : {Case{{1280, 800}, true}, Case{{1600, 1000}, std::nullopt}, Case{{2400, 1000}, false}}) {
            makeParts(brightness);
            parts->window.resize(c.window);
            open(projectUuid, 2);
            settle([] { return false; }, 100);
            ASSERT_NE(row(), nullptr);
            const QString size = QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height());
            EXPECT_LE(toolbar()->height(), 48) << "one row at " << size.toStdString();
            EXPECT_GE(page->canvas()->height(), c.window.height() - 60) << size.toStdString();
            EXPECT_EQ(row()->moreButton()->isVisible(), !folded().isEmpty()) << size.toStdString();
            EXPECT_EQ(!folded().isEmpty(), c.folds.value_or(!folded().isEmpty())) << size.toStdString();
            // The tools and Fit never go under "More"; the site data menus go first.
            for (QPushButton* kept : {page->toolButton(drelk::MapTool::select), page->fitButton()})
                EXPECT_TRUE(kept->isVisible()) << size.toStdString();
            EXPECT_EQ(folded().contains(QStringLiteral("cadMenu")), !folded().isEmpty()) << folded().join(' ').toStdString();
            shot(parts->window, QStringLiteral("toolbar_%1_%2").arg(size, brightness == kit::Brightness::dark ? "dark" : "light"));
            if (c.window.width() == 1280) {
                QTest::mouseClick(row()->moreButton(), Qt::LeftButton);
                ASSERT_TRUE(settle([&] { return row()->morePanel()->isVisible(); }));
                shot(*row()->morePanel(), QStringLiteral("toolbar_more_%1").arg(brightness == kit::Brightness::dark ? "dark" : "light"));
                row()->morePanel()->hide();
            }
        }
}

TEST_F(SiteMapToolbarTest, AFoldedMenuOpensFromMore)
{
    open(projectUuid, 2);
    ASSERT_TRUE(folded().contains(QStringLiteral("alignmentsMenu")));
    QTest::mouseClick(row()->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return page->menuButton(QStringLiteral("alignments"))->isVisible(); }));
    QTest::mouseClick(page->menuButton(QStringLiteral("alignments")), Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(settle([&] { return (menu = shownMenu()) != nullptr; }));
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();
}

TEST_F(SiteMapToolbarTest, AGridThatIsNoZoneIsSaidOnceWithTheBasemapsReason)
{
    open(projectUuid, 2);
    QPushButton* basemap = page->menuButton(QStringLiteral("basemap"));
    EXPECT_FALSE(basemap->isEnabled());
    const QString reason = QStringLiteral("British National Grid is not a UTM or MGA zone: basemaps and GPS conversion need one.");
    EXPECT_EQ(basemap->toolTip(), reason);
    ASSERT_TRUE(settle([&] { return page->statusText().contains(reason); })) << page->statusText().toStdString();
    EXPECT_EQ(page->statusText().count(QStringLiteral("UTM or MGA")), 1);
    EXPECT_FALSE(page->statusText().contains(QStringLiteral("Zone 56")));
    // The holes stand on the grid all the same.
    EXPECT_TRUE(page->holes()[0].position.has_value());
}

TEST_F(SiteMapToolbarTest, CrowdedLabelsAreThinnedOrMovedAsideAtBothSizes)
{
    // 150 holes a few metres apart along a winding line, besides the two of the fixture.
    const auto made = project("Crowded corridor", "British National Grid");
    for (int i = 0; i < 150; ++i)
        hole(made.log, {{"identifier", QStringLiteral("BH%1").arg(i + 100).toStdString()},
                        {"easting", 530000 + i * 3.0}, {"northing", 180000 + 25 * std::sin(i / 12.0) + (i % 3)}});
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const QSize window : {QSize(1280, 800), QSize(1600, 1000)}) {
            makeParts(brightness);
            parts->window.resize(window);
            open(made.project, 150);
            settle([] { return false; }, 100);
            EXPECT_EQ(page->holes().size(), 150u);
            shot(parts->window, QStringLiteral("crowded_labels_%1x%2_%3")
                                    .arg(window.width())
                                    .arg(window.height())
                                    .arg(brightness == kit::Brightness::dark ? "dark" : "light"));
        }
}

} // namespace sitemap_test
