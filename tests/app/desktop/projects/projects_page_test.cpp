/*
 * Shows the projects page on a database of twelve projects and checks its rows, its count, the
 * search, the clicks and the texts for an empty list. SetUp() fills the tables and connects the
 * page's actions to `opened` and `created`. open() then builds a window with the page and waits
 * until projects and hole counts have arrived. The tests read page->list() for the data and the
 * widgets for what is displayed.
 */
#include "app/desktop/projects/projects_page.h"
#include "core/src/office/office_theme.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace drelk;

namespace {

class ProjectsPageTest : public drelk_testing::RepositoryTest {
protected:
    QStringList opened;
    int created = 0;
    ProjectActions actions;
    std::unique_ptr<QWidget> window;
    // Belongs to the window through its layout, so it is valid only until `window` is reset or
    // replaced.
    ProjectsPage* page = nullptr;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        actions.createProject = [this] { ++created; };
        actions.openProject = [this](const QString& uuid) { opened << uuid; };
        // Odd numbers get Acme Ports and even ones Shire Council, six projects each, which the
        // search test counts on. p12 alone has no server id. Each project gets an investigation
        // named "i" plus its uuid, such as ip1.
        for (int i = 1; i <= 12; ++i) {
            const QString uuid = QStringLiteral("p%1").arg(i);
            exec("INSERT INTO projects (uuid, data, server_id) VALUES (?, ?, ?)",
                 {uuid,
                  kit::encodeDocument({{"number", QStringLiteral("P-%1").arg(i).toStdString()},
                                       {"name", QStringLiteral("Site %1").arg(i).toStdString()},
                                       {"client", {{"name", i % 2 ? "Acme Ports" : "Shire Council"}}},
                                       {"address", "12 Wharf St"}}),
                  i == 12 ? std::optional<long long>() : std::optional<long long>(i)});
            exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES (?, '{}', ?)", {"i" + uuid, uuid});
        }
        // A second investigation of p1 and an investigation without a project row.
        exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('ix', '{}', 'p1')");
        exec("INSERT INTO investigations (uuid, data) VALUES ('orphan', '{}')");
        // p1 has one hole in ip1 and two in ix, so its row must add up to 3. h4 hangs on the
        // orphan and counts for no project.
        addHole("h1", "ip1", {{"identifier", "BH01"}});
        addHole("h2", "ix", {{"identifier", "BH02"}});
        addHole("h3", "ix", {{"identifier", "BH03"}});
        addHole("h4", "orphan", {{"identifier", "BH04"}});
    }
    void TearDown() override
    {
        // The page was built with `repo`, so it goes before the base class takes the repository
        // down.
        window.reset();
        RepositoryTest::TearDown();
    }
    void open(kit::Brightness brightness = kit::Brightness::light)
    {
        window = std::make_unique<QWidget>();
        kit::applyOfficeTheme(window.get(), kit::officeTheme(kit::appTheme(brightness)));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ProjectsPage(repo, actions);
        layout->addWidget(page);
        window->resize(1000, 560);
        window->show();
        // Waits for the hole counts too, as they may come later than the projects. p1 is the only
        // project with holes, so this also needs p1 to be the first row. The total is tested
        // first, which keeps front() away from a list that is still empty.
        ASSERT_TRUE(desktop_test::settle([&] { return page->list().total == 12 && page->list().rows.front().holes > 0; }));
    }
    // Searches the rows as currently filtered, so a project hidden by the search gives null just
    // like an unknown one.
    const ProjectListRow* listed(const QString& uuid) const
    {
        for (const ProjectListRow& row : page->list().rows)
            if (row.uuid == uuid)
                return &row;
        return nullptr;
    }
    void shot(const QString& name) { desktop_test::screenshot(*window, name, QStringLiteral("desktop_projects")); }
};

TEST_F(ProjectsPageTest, ListsProjectsWithTheirHoles)
{
    open();
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("12 on this computer"));
    EXPECT_EQ(page->rowWidgets().size(), 12u) << "the investigations without a project add no row";
    EXPECT_EQ(listed("p1")->holes, 3) << "holes summed over investigations";
    EXPECT_EQ(listed("p2")->holes, 0);
    // The document of p12 does contain the number "P-12", but a project without a server id is
    // listed without one.
    EXPECT_FALSE(listed("p12")->number);
    QLabel* unsynced = nullptr;
    // Matches the property "fullText" instead of text(), so the test doesn't depend on how much of
    // the text the label displays.
    for (QWidget* row : page->rowWidgets())
        for (QLabel* label : row->findChildren<QLabel*>())
            if (label->property("fullText").toString() == QStringLiteral("New \u00b7 not synced"))
                unsynced = label;
    ASSERT_TRUE(unsynced);
    EXPECT_EQ(unsynced->palette().color(QPalette::WindowText), QColor("#FF8F00"));
    EXPECT_EQ(unsynced->toolTip(), QStringLiteral("Started on this computer. It is numbered when it reaches the server."));
    shot("projects_listed");
    open(kit::Brightness::dark);
    shot("projects_listed_dark");
}

TEST_F(ProjectsPageTest, SearchAndClicks)
{
    for (const kit::Brightness brightness : {kit::Brightness::dark, kit::Brightness::light}) {
        const QString suffix = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        open(brightness);
        // Spaces around the word and its case are ignored, and the client's name is searched:
        // "shire" finds the six projects of Shire Council. The count above the list keeps showing
        // all 12.
        QTest::keyClicks(page->searchBox(), "  shire ");
        EXPECT_EQ(page->list().rows.size(), 6u);
        EXPECT_EQ(page->countLabel()->text(), QStringLiteral("12 on this computer"));
        // Waits until the rows have their real height. The picture needs it, and so does the click
        // at y = 10 after the loop.
        ASSERT_TRUE(desktop_test::settle([&] { return page->rowWidgets().front()->height() > 20; }));
        shot("projects_searched" + suffix);
    }
    // The search is still active in the window of the last pass, so the expected uuid is read from
    // the filtered list.
    QTest::mouseClick(page->rowWidgets().front(), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(opened, QStringList({page->list().rows.front().uuid}));
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    EXPECT_EQ(created, 1);

    // The message quotes the input as typed, with its outer spaces, although the search itself
    // trims them.
    page->searchBox()->setText(QStringLiteral(" nowhere "));
    EXPECT_TRUE(page->list().rows.empty());
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No project matches \u201c nowhere \u201d."));
    EXPECT_TRUE(page->emptyText()->isVisible());
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("12 on this computer"));
    shot("projects_no_match");
}

TEST_F(ProjectsPageTest, NoProjects)
{
    // Only the projects go; their investigations and holes stay behind and must not produce rows
    // or raise the count.
    exec("DELETE FROM projects");
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // Built by hand because open() waits for twelve projects and would fail here.
        window = std::make_unique<QWidget>();
        kit::applyOfficeTheme(window.get(), kit::officeTheme(kit::appTheme(brightness)));
        auto* layout = new QVBoxLayout(window.get());
        page = new ProjectsPage(repo, actions);
        layout->addWidget(page);
        window->resize(1000, 400);
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No projects yet. Create one to start logging boreholes, or "
                                                            "they arrive from the office with the next sync."));
        EXPECT_EQ(page->countLabel()->text(), QStringLiteral("0 on this computer"));
        shot(brightness == kit::Brightness::dark ? "projects_empty_dark" : "projects_empty");
    }
}

} // namespace
