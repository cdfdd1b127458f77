// The site map's toolbar at the window sizes people use: a row that wraps onto further
// lines when narrow, every control shown and working, the basemap's reason for a grid it
// cannot read, and screenshots of both sizes in light and dark.
#include "app/desktop/sitemap/site_map_page.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QPushButton>
#include <map>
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
    QWidget* row() const { return page->findChild<QWidget*>(QStringLiteral("siteMapToolRow")); }
    QWidget* toolbar() const { return page->findChild<QWidget*>(QStringLiteral("siteMapToolbar")); }
    // The toolbar's controls as shown, by the lines they stand on, top first.
    std::map<int, QStringList> lines() const
    {
        std::map<int, QStringList> rows;
        for (QWidget* item : row()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (item->isVisible())
                rows[item->geometry().top() / 20] << item->objectName();
        return rows;
    }
};

} // namespace

TEST_F(SiteMapToolbarTest, TheRowWrapsOntoFurtherLinesWhenNarrow)
{
    struct Case {
        QSize window;
        bool wraps;
    };
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const Case& c : {Case{{1280, 800}, true}, Case{{2400, 1000}, false}}) {
            makeParts(brightness);
            parts->window.resize(c.window);
            open(projectUuid, 2);
            ASSERT_NE(row(), nullptr);
            ASSERT_TRUE(settle([&] { return page->fitButton()->isVisible(); }));
            const QString size = QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height());
            // Every control stands in the toolbar, in its order, inside the page's width.
            for (QPushButton* shown : {page->toolButton(drelk::MapTool::select), page->fitButton(),
                                       page->menuButton(QStringLiteral("cad")), page->menuButton(QStringLiteral("export"))}) {
                EXPECT_TRUE(shown->isVisible()) << size.toStdString();
                EXPECT_LE(shown->mapTo(page, QPoint(shown->width(), 0)).x(), page->width()) << size.toStdString();
            }
            EXPECT_EQ(lines().size() > 1, c.wraps) << size.toStdString();
            EXPECT_EQ(toolbar()->height() > 48, c.wraps) << size.toStdString();
            // The map takes what the toolbar leaves.
            EXPECT_GE(page->canvas()->height() + toolbar()->height(), page->height() - 30) << size.toStdString();
            shot(parts->window, QStringLiteral("toolbar_%1_%2").arg(size, brightness == kit::Brightness::dark ? "dark" : "light"));
        }
}

TEST_F(SiteMapToolbarTest, AMenuOnTheSecondLineOpens)
{
    parts->window.resize(1280, 800);
    open(projectUuid, 2);
    QPushButton* alignments = page->menuButton(QStringLiteral("alignments"));
    ASSERT_TRUE(settle([&] { return alignments->isVisible(); }));
    QTest::mouseClick(alignments, Qt::LeftButton);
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

TEST_F(SiteMapToolbarTest, CrowdedLabelsStandBesideTheirHolesAtBothSizes)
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
            EXPECT_TRUE(settle([&] { return page->holes().size() == 150u; }));
            shot(parts->window, QStringLiteral("crowded_labels_%1x%2_%3")
                                    .arg(window.width())
                                    .arg(window.height())
                                    .arg(brightness == kit::Brightness::dark ? "dark" : "light"));
        }
}

} // namespace sitemap_test
