// The new fence dialog over a real database, driven by keys and clicks: the proposed name,
// Create's enabled state, the sections stored in list order and the name trimmed, Cancel,
// the empty text of a project with only fences and site plans, a failed write kept open
// with its message; and "New fence" reached from the ribbon and from the project tree in
// the workspace, opening the new fence's page in a kept tab. Screenshots light and dark.
#include "app/desktop/fence/new_fence_dialog.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "core/src/office/office_window.h"
#include "core/src/office/ribbon_button.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

using namespace drelk;
using namespace fence_test;

namespace {

class NewFence : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

NewFenceDialog* shownDialog(QWidget* window)
{
    NewFenceDialog* dialog = nullptr;
    EXPECT_TRUE(settle([&] { return (dialog = window->findChild<NewFenceDialog*>()) && dialog->isVisible(); }));
    return dialog;
}

int fences(Computer& computer, const QString& project)
{
    return static_cast<int>(awaitTask(computer.services->database().call([project](kit::Connection& c) {
        return std::get<long long>(c.queryValue("SELECT count(*) FROM desktop_sections WHERE project_uuid = ? AND "
                                                "json_extract(data, '$.kind') = 'fence'", {project})->variant());
    })));
}

} // namespace

TEST_F(NewFence, ProposesTheNextNumberKeepsCreateHonestAndStoresTheSectionsInListOrder)
{
    Computer computer(server);
    const Site s = site(computer, false);
    fence(computer, s, "Fence 1", {s.a});
    fence(computer, s, "Fence 3", {s.b});
    awaitTask(computer.repo().createSection(s.project, Json{{"schema", "plan"}}, "Plan", "site_plan"));
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, PageRegistry{}, brightness);
        auto asking = showNewFenceDialog(&parts.window, s.project, *computer.services);
        NewFenceDialog* dialog = shownDialog(&parts.window);
        ASSERT_NE(dialog, nullptr);
        shot(parts.window, brightness == kit::Brightness::dark ? "new_fence_dark" : "new_fence");
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(awaitTask(std::move(asking)));
    }
    EXPECT_EQ(fences(computer, s.project), 2);

    Parts parts(computer, PageRegistry{});
    auto asking = showNewFenceDialog(&parts.window, s.project, *computer.services);
    NewFenceDialog* dialog = shownDialog(&parts.window);
    ASSERT_NE(dialog, nullptr);
    QLineEdit* name = dialog->nameInput();
    EXPECT_EQ(name->text(), "Fence 3");
    EXPECT_TRUE(name->hasFocus());
    ASSERT_NE(dialog->sectionBox(s.a), nullptr);
    ASSERT_NE(dialog->sectionBox(s.b), nullptr);
    EXPECT_EQ(dialog->findChildren<QCheckBox*>().size(), 2);
    EXPECT_EQ(dialog->sectionBox(s.a)->text(), "Section A-A");
    EXPECT_TRUE(dialog->sectionBox(s.a)->isChecked() && dialog->sectionBox(s.b)->isChecked());
    EXPECT_TRUE(dialog->createButton()->isEnabled());

    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    QTest::keyClicks(name, "   ");
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    QTest::keyClicks(name, "North  ");
    EXPECT_TRUE(dialog->createButton()->isEnabled());

    press(dialog->sectionBox(s.a));
    press(dialog->sectionBox(s.b));
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    press(dialog->sectionBox(s.b));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    press(dialog->sectionBox(s.a));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    const std::optional<QString> uuid = awaitTask(std::move(asking));
    ASSERT_TRUE(uuid);

    const Json row = storedRow(computer, *uuid);
    EXPECT_EQ(row["name"], "North");
    EXPECT_EQ(row["kind"], "fence");
    EXPECT_EQ(row["document"]["name"], "North");
    EXPECT_EQ(row["document"]["schema"], "corvek.desktop-fence.v1");
    EXPECT_EQ(row["document"]["sections"], Json::array({s.a.toStdString(), s.b.toStdString()}));
    EXPECT_FALSE(row["document"].contains("camera"));
    EXPECT_EQ(fences(computer, s.project), 3);
}

TEST_F(NewFence, OnlyFencesAndSitePlansGiveTheEmptyTextAndAFailedWriteStaysOpenSayingWhy)
{
    Computer computer(server);
    const Site s = site(computer, false);
    const auto other = computer.project({{"name", "Quarry"}});
    awaitTask(computer.repo().createSection(other.project, FenceDocument::create("F", {}), "F", "fence"));
    awaitTask(computer.repo().createSection(other.project, Json{{"schema", "plan"}}, "Plan", "site_plan"));
    Parts parts(computer, PageRegistry{});
    {
        auto asking = showNewFenceDialog(&parts.window, other.project, *computer.services);
        NewFenceDialog* dialog = shownDialog(&parts.window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->nameInput()->text(), "Fence 2");
        EXPECT_TRUE(dialog->findChildren<QCheckBox*>().isEmpty());
        EXPECT_TRUE(shows(dialog, NewFenceDialog::noSections));
        EXPECT_FALSE(dialog->createButton()->isEnabled());
        QTest::keyClick(dialog->nameInput(), Qt::Key_Escape);
        EXPECT_FALSE(awaitTask(std::move(asking)));
    }

    awaitTask(computer.services->database().call([](kit::Connection& c) {
        c.execute("CREATE TRIGGER refuse BEFORE INSERT ON desktop_sections BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    }));
    auto asking = showNewFenceDialog(&parts.window, s.project, *computer.services);
    NewFenceDialog* dialog = shownDialog(&parts.window);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialog->errorBox()->text().has_value(); }));
    EXPECT_EQ(*dialog->errorBox()->text(), "Not saved: the disk is full");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    shot(parts.window, "new_fence_not_saved");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(awaitTask(std::move(asking)));
    EXPECT_EQ(fences(computer, s.project), 0);
}

TEST_F(NewFence, FromTheRibbonAndTheTreeTheNewFenceOpensInAKeptTab)
{
    Computer computer(server);
    const Site s = site(computer);
    Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->projects().size() == 1; }));
    desk.documents().show(DesktopDocument{.kind = DocumentKind::project, .projectUuid = s.project}, true);

    // The ribbon's Data tab, "New fence"; Create.
    QWidget* dataTab = desk.workspace->findChild<QWidget*>(QStringLiteral("tab:Data"));
    ASSERT_NE(dataTab, nullptr);
    QTest::mouseClick(dataTab, Qt::LeftButton);
    kit::RibbonButton* newFence = nullptr;
    ASSERT_TRUE(settle([&] {
        for (auto* button : desk.workspace->findChildren<kit::RibbonButton*>())
            if (button->isVisible() && button->command().id == QStringLiteral("project.fence"))
                newFence = button;
        return newFence && newFence->isEnabled();
    }));
    QTest::mouseClick(newFence, Qt::LeftButton);
    NewFenceDialog* dialog = shownDialog(&desk.top);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameInput()->text(), "Fence 1");
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    const auto fenceTab = [&](int count) {
        std::vector<DesktopDocument> out;
        for (const DesktopDocument& d : desk.documents().open())
            if (d.kind == DocumentKind::fence)
                out.push_back(d);
        return static_cast<int>(out.size()) == count ? std::optional(out.back()) : std::nullopt;
    };
    ASSERT_TRUE(settle([&] { return fenceTab(1).has_value(); }));
    const DesktopDocument first = *fenceTab(1);
    EXPECT_EQ(first.projectUuid, s.project);
    EXPECT_FALSE(desk.documents().isPreview(first));
    EXPECT_EQ(desk.documents().activeDocument(), first);
    FencePage* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = desk.workspace->findChild<FencePage*>();
        return page && page->isVisible() && page->state().fence().has_value();
    }));
    EXPECT_EQ(page->state().fenceUuid(), first.recordType);
    EXPECT_FALSE(shows(&desk.top, PageRegistry::missingMessage));
    ASSERT_TRUE(sceneReady(page, 2));
    shot(desk.top, "workspace_fence");

    // The tree's menu of the project row: "New fence diagram…".
    auto* explorer = desk.workspace->findChild<ProjectExplorer*>();
    ASSERT_NE(explorer, nullptr);
    int row = -1;
    ASSERT_TRUE(settle([&] {
        const auto& rows = explorer->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == TreeNodeKind::project)
                row = static_cast<int>(i);
        return row >= 0;
    }));
    QListView* list = explorer->list();
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    ASSERT_TRUE(settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("New fence diagram\u2026"))
            item = action;
    ASSERT_NE(item, nullptr);
    pick(menu, item);
    ASSERT_TRUE(settle([&] {
        auto* next = desk.top.findChild<NewFenceDialog*>();
        return next && next != dialog && next->isVisible();
    }));
    dialog = nullptr;
    for (auto* candidate : desk.top.findChildren<NewFenceDialog*>())
        if (candidate->isVisible())
            dialog = candidate;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameInput()->text(), "Fence 2");
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return fenceTab(2).has_value(); }));
    EXPECT_FALSE(desk.documents().isPreview(*fenceTab(2)));
    EXPECT_NE(fenceTab(2)->recordType, first.recordType);
    EXPECT_FALSE(shows(&desk.top, PageRegistry::missingMessage));
    EXPECT_FALSE(shows(&desk.top, QStringLiteral("Fence diagrams are not in this build yet.")));
}
