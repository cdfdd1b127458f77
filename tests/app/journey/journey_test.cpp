// A new user's journey through the program as the run script starts it: the app root over
// the local server, signed in with an e-mail code, driven only by clicks and keys on the
// user's own entry points (the projects page, the backstage, the tree's menus, the project
// page, the ribbon, the palette and the command keys). It makes a project and three holes,
// types strata, samples and SPTs into the grids, opens the log sheet, exports PDF, XLSX,
// KML and AGS, closes and starts again where no protected store keeps the sign-in. Then
// an upload of 2,000 holes through the Import command with the site map, a section, a
// fence and the 3D view open, a second import cancelled, and those pages and a hole's
// details at both window sizes in both themes. The Create project dialog is walked once;
// the later journeys start from a project made as it makes one.
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/cell_editor.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "app/desktop/save_dialog.h"
#include "app/desktop/visual_log/log_editor.h"
#include "app/desktop/visual_log/pdf_page_view.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/drelk_app.h"
#include "app/grid/grid_controller.h"
#include "app/services.h"
#include "app/startup.h"
#include "core/src/db/database_file.h"
#include "core/src/json_values.h"
#include "core/src/office/command_palette.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_document_tab.h"
#include "core/src/office/office_window.h"
#include "core/src/preferences.h"
#include "core/src/settings_file_store.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/sign_in_page.h"
#include "tests/server/fixture/local_server.h"
#include "tests/core/src/await_task.h"
#include "tests/support/ags_upload.h"
#include "tests/support/screenshot.h"
#include "app/data/repository.h"
#include "app/desktop/import/import_dialog.h"
#include "app/desktop/log_pane/log_pane.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/sections/section_toolbar.h"
#include "app/desktop/fence/fence_canvas.h"
#include "app/desktop/site3d/site3d_page.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "core/src/office/folding_bar.h"
#include "app/widgets/open_file.h"
#include "app/desktop/project_explorer/tree_node.h"
#include "app/import/first_value.h"
#include "app/log/scene3d/fence_document.h"
#include "app/log/sections/section_document.h"
#include "core/src/office/office_ribbon.h"
#include "core/src/ui/design_colours.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using drelk::DesktopWorkspace;
using drelk::DocumentKind;

template <class F> bool settle(F done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // As the program's event loop does, outside of which deferred deletes wait.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

void pause(int ms = 100)
{
    settle([] { return false; }, ms);
}

// The visible button of that text (or accessible name) inside `scope`, the last made first.
QAbstractButton* buttonIn(QWidget* scope, const QString& text)
{
    const QList<QAbstractButton*> all = scope->findChildren<QAbstractButton*>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible() && (*it)->isEnabled() && ((*it)->text() == text || (*it)->accessibleName() == text))
            return *it;
    return nullptr;
}

// The open office dialog of the window, or null.
kit::OfficeDialog* dialogIn(QWidget* window)
{
    for (kit::OfficeDialog* dialog : window->findChildren<kit::OfficeDialog*>())
        if (dialog->isVisible() && !dialog->isFinished())
            return dialog;
    return nullptr;
}

class Journey : public ::testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa trusted{server.caFile()};
    QTemporaryDir config;
    QTemporaryDir saved;
    drelk::ScriptedSaveDialog saves;
    std::unique_ptr<drelk::Program> program;
    const QString email = QStringLiteral("newcomer@example.com");

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        removeDatabase();
    }
    void TearDown() override
    {
        quit();
        removeDatabase();
    }
    void removeDatabase() const
    {
        const QString file = kit::databaseFilePath(kit::databaseNameFor(QUrl(server.origin())));
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
    }

    drelk::DrelkApp* root() const { return program ? program->root.get() : nullptr; }
    // The window's workspace on show (choosing a theme builds it again).
    DesktopWorkspace* workspace() const
    {
        if (!root())
            return nullptr;
        for (DesktopWorkspace* found : root()->findChildren<DesktopWorkspace*>())
            if (found->isVisible())
                return found;
        return root()->findChild<DesktopWorkspace*>();
    }
    drelk::DocumentsController& documents() const { return workspace()->documents(); }
    std::optional<DocumentKind> activeKind() const
    {
        const auto active = documents().activeDocument();
        return active ? std::optional(active->kind) : std::nullopt;
    }
    QStringList tabs() const { return workspace()->documentArea()->tabStrip()->titles(); }
    // The active document's tab lies wholly in the strip's visible part.
    bool activeTabInView() const
    {
        const drelk::DocumentTabStrip& strip = *workspace()->documentArea()->tabStrip();
        const int active = documents().active();
        if (active < 0 || active >= static_cast<int>(strip.tabs().size()))
            return false;
        const QWidget* tab = strip.tabs()[static_cast<size_t>(active)];
        const QWidget* viewport = strip.scrollArea()->viewport();
        const int left = tab->mapTo(viewport, QPoint(0, 0)).x();
        return tab->isVisible() && left >= 0 && left + tab->width() <= viewport->width();
    }

    void shot(const QString& name) const { drelk::test::screenshot(*root(), QStringLiteral("journey"), name); }
    // Both themes of the state on show, through the settings' own buttons, then back.
    // `ready`, when given, tells when the state is drawn again in the other theme.
    void shots(const QString& name, const std::function<bool()>& ready = {})
    {
        shot(name);
        kit::Preferences& preferences = *program->preferences;
        const kit::ThemeMode before = preferences.themeMode();
        kit::runDetached(preferences.setThemeMode(
                             before == kit::ThemeMode::dark ? kit::ThemeMode::light : kit::ThemeMode::dark),
            "Screenshot theme");
        pause(300);
        if (ready) {
            EXPECT_TRUE(settle(ready, 30000)) << name.toStdString() << " drawn again";
        }
        shot(name + (before == kit::ThemeMode::dark ? QStringLiteral("_light") : QStringLiteral("_dark")));
        kit::runDetached(preferences.setThemeMode(before), "Screenshot theme");
        ASSERT_TRUE(settle([&] { return workspace() && workspace()->officeWindow() && workspace()->isVisible(); }));
        pause(300);
    }

    // Starts the program as the run script does, with a protected store that keeps nothing
    // from the last run and the settings file of this computer.
    void start()
    {
        program = std::make_unique<drelk::Program>();
        bool started = false;
        kit::runDetached(
            [](drelk::Program& p, QString origin, QString settings, bool& done) -> QCoro::Task<> {
                co_await drelk::start(p, origin, {}, std::make_unique<kit::MemoryDeviceStore>(),
                    std::make_unique<kit::SettingsFileStore>(settings));
                done = true;
            }(*program, server.origin(), config.filePath(QStringLiteral("settings.ini")), started),
            "Start-up");
        ASSERT_TRUE(settle([&] { return started; }));
        ASSERT_FALSE(program->failure);
        root()->resize(1280, 800);
        root()->activateWindow();
        ASSERT_TRUE(settle([&] { return root()->shown() == kit::KelvorandApp::Shown::signedOut; }));
    }

    // The e-mail, the code from the server's log, then the window.
    void signIn()
    {
        auto* address = root()->findChild<QLineEdit*>(QStringLiteral("sign-in-email"));
        ASSERT_TRUE(address);
        QTest::mouseClick(address, Qt::LeftButton);
        QTest::keyClicks(address, email);
        QTest::mouseClick(root()->findChild<QPushButton*>(QStringLiteral("sign-in")), Qt::LeftButton);
        auto* page = root()->findChild<kit::SignInPage*>();
        ASSERT_TRUE(settle([&] { return page->step() == kit::SignInPage::Step::code; }));
        const auto match = QRegularExpression(QStringLiteral("Sign-in code for %1: (\\d{6})").arg(email))
                               .globalMatch(server.log());
        QString code;
        for (auto it = match; it.hasNext();)
            code = it.next().captured(1);
        ASSERT_FALSE(code.isEmpty());
        auto* box = root()->findChild<QLineEdit*>(QStringLiteral("sign-in-code"));
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, code);
        ASSERT_TRUE(settle([&] { return workspace() && workspace()->tabsRestored(); }));
        ASSERT_TRUE(settle([&] { return !program->services->sync().syncing(); }));
    }

    // Closes the window as the user does: it commits, syncs once and gives the holes back.
    void quit()
    {
        if (!root())
            return;
        if (DesktopWorkspace* desk = workspace()) {
            QPointer<DesktopWorkspace> guard(desk);
            root()->close();
            settle([&] { return !guard || guard->closedDown(); });
        }
        settle([&] { return !program->services->sync().syncing(); });
        program.reset();
    }

    void click(QAbstractButton* button) const
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void clickText(QWidget* scope, const QString& text) const
    {
        QAbstractButton* found = nullptr;
        ASSERT_TRUE(settle([&] { return (found = buttonIn(scope, text)) != nullptr; })) << text.toStdString();
        click(found);
    }
    kit::OfficeDialog* waitDialog() const
    {
        kit::OfficeDialog* dialog = nullptr;
        EXPECT_TRUE(settle([&] { return (dialog = dialogIn(root())) != nullptr; }));
        return dialog;
    }
    QWidget* focused() const { return QApplication::focusWidget() ? QApplication::focusWidget() : root(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) const
    {
        QTest::keyClick(focused(), key, modifiers);
        pause(50);
    }
    // A ribbon command: its tab, then its button.
    void ribbon(const QString& tab, const QString& command)
    {
        kit::OfficeWindow* window = workspace()->officeWindow();
        clickText(window, tab);
        pause(100);
        clickText(window, command);
    }
    // Runs the palette's first entry for the search.
    void palette(const QString& search)
    {
        key(Qt::Key_K);
        kit::CommandPalette* found = nullptr;
        ASSERT_TRUE(settle([&] { return (found = root()->findChild<kit::CommandPalette*>()) && found->isVisible(); }));
        QTest::keyClicks(found->searchBox(), search);
        pause(100);
        QTest::keyClick(found->searchBox(), Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return !root()->findChild<kit::CommandPalette*>(); }));
    }

    // A project with its first log, made as the Create project dialog makes it (the first
    // journey walks that dialog; the others start from its outcome), and its page open.
    void projectOpen(const QString& name)
    {
        const drelk::CreatedProject made = testing_support::awaitTask(program->services->repository().createProject(
            kit::Json{{"name", name.toStdString()}}, kit::Json::object()));
        ASSERT_TRUE(settle([&] { return !workspace()->projects().empty(); }));
        documents().show(drelk::DesktopDocument{.kind = DocumentKind::project, .projectUuid = made.project}, true);
        ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::project; }));
    }

    // The new hole dialog answered with its proposed identifier.
    void addHole(const QString& button, const QString& depth = {})
    {
        kit::OfficeDialog* dialog = waitDialog();
        ASSERT_TRUE(dialog);
        const int before = static_cast<int>(workspace()->holes().size());
        if (!depth.isEmpty()) {
            QLineEdit* field = nullptr;
            for (QLineEdit* each : dialog->findChildren<QLineEdit*>())
                if (each->placeholderText() == QStringLiteral("Blank if not yet drilled"))
                    field = each;
            ASSERT_TRUE(field);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, depth);
        }
        clickText(dialog, button);
        ASSERT_TRUE(settle([&] { return static_cast<int>(workspace()->holes().size()) == before + 1; }));
        ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::details; }));
    }

    // Clicks the tree's row of that id once it is listed.
    void clickTreeRow(const QString& id)
    {
        auto* tree = root()->findChild<drelk::ProjectExplorer*>();
        ASSERT_TRUE(tree);
        ASSERT_TRUE(settle([&] { return !tree->rowRect(id).isEmpty(); })) << id.toStdString();
        QTest::mouseClick(tree->list()->viewport(), Qt::LeftButton, {}, tree->rowRect(id).center());
        pause(50);
    }
    // The tree row id of the hole of that identifier, empty when not listed.
    QString holeRow(const QString& identifier) const
    {
        for (const drelk::TreeNode& row : root()->findChild<drelk::ProjectExplorer*>()->rows())
            if (row.kind == drelk::TreeNodeKind::hole && row.label == identifier)
                return row.id;
        return {};
    }
    // A click on the window makes it the active one, as the window manager does; offscreen,
    // closed popups leave no window active. The activation arrives later as a window system
    // event, which would take the focus from an editor opened before it: the window is the
    // focus window once it is there.
    void activate() const
    {
        root()->activateWindow();
        ASSERT_TRUE(settle([&] {
            return root()->isActiveWindow() && QGuiApplication::focusWindow() == root()->windowHandle();
        }));
    }
    drelk::RecordGrid* grid() const
    {
        for (drelk::RecordGrid* found : root()->findChildren<drelk::RecordGrid*>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Types a row into the open grid from its draft row: each text in the next column.
    void typeRow(const QStringList& cells)
    {
        drelk::RecordGrid* view = nullptr;
        ASSERT_TRUE(settle([&] { return (view = grid()) != nullptr && view->table()->isVisible(); }));
        const int rows = view->controller().rows().size();
        ASSERT_NO_FATAL_FAILURE(activate());
        QTest::mouseClick(view->newRowButton(), Qt::LeftButton);
        pause(100);
        // The draft row's first cell, clicked, takes the keys.
        const int draft = view->controller().focus.row;
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {},
            view->table()->geometry().cellRect(draft, 0).center());
        pause(100);
        for (int i = 0; i < cells.size(); ++i) {
            for (const QChar c : cells[i]) {
                QTest::keyClick(focused(), c.toLatin1());
                pause(10);
            }
            editorShows(*view, cells[i]);
            QTest::keyClick(focused(), i == cells.size() - 1 ? Qt::Key_Return : Qt::Key_Tab);
            pause(50);
        }
        EXPECT_TRUE(settle([&] { return view->controller().rows().size() > rows; }));
    }
    // The open cell editor shows the typed text in the cell's height: ink across more than
    // a sliver of rows, in the editor as drawn on the screen.
    void editorShows(drelk::RecordGrid& view, const QString& typed) const
    {
        drelk::CellEditor* editor = view.editor();
        ASSERT_TRUE(editor) << typed.toStdString() << " in column " << view.controller().focus.column << " of "
                            << view.controller().columns().size() << ", first "
                            << (view.controller().columns().size() ? view.controller().columns()[0].key.toStdString() : std::string());
        EXPECT_EQ(editor->text(), typed);
        QWidget* input = editor->input();
        const QImage drawn = input->grab().toImage();
        const QColor base = drawn.pixelColor(2, drawn.height() / 2);
        int inkRows = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < drawn.width() && !ink; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                ink = std::abs(c.lightness() - base.lightness()) > 80;
            }
            inkRows += ink ? 1 : 0;
        }
        EXPECT_GE(input->height(), 14) << "the editor is " << input->height() << " px high";
        EXPECT_GE(inkRows, 6) << "the typed text shows in " << inkRows << " rows of pixels";
    }

    // The column of the open grid that shows the field, or -1.
    int columnOf(drelk::RecordGrid& view, const QString& key) const
    {
        const drelk::GridColumns columns = view.controller().columns();
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].key == key)
                return i;
        return -1;
    }
    // The row is stored as typed: saved, nothing left unsaved, not held.
    static bool isSaved(const drelk::GridRow& row) { return !row.stored.empty() && !row.dirty() && !row.held; }
    // Clicks the cell of that row and field, types the text and leaves the cell by the key.
    void typeCell(int row, const QString& key, const QString& text, Qt::Key leave = Qt::Key_Return)
    {
        drelk::RecordGrid* view = grid();
        ASSERT_TRUE(view);
        const int column = columnOf(*view, key);
        ASSERT_GE(column, 0) << key.toStdString() << " is not shown";
        ASSERT_NO_FATAL_FAILURE(activate());
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {},
            view->table()->geometry().cellRect(row, column).center());
        ASSERT_TRUE(settle([&] { return view->controller().focus == drelk::CellPosition{row, column}; }));
        for (const QChar c : text) {
            QTest::keyClick(focused(), c.toLatin1());
            pause(10);
        }
        editorShows(*view, text);
        QTest::keyClick(focused(), leave);
        pause(50);
    }
    // The grid's Columns menu, one of its sets chosen: the field then shows.
    void chooseColumns(const QString& preset, const QString& shows)
    {
        drelk::RecordGrid* view = grid();
        ASSERT_TRUE(view);
        auto* button = view->findChild<drelk::ColumnPresetsButton*>();
        ASSERT_TRUE(button);
        click(button);
        QMenu* menu = nullptr;
        ASSERT_TRUE(settle([&] { return (menu = button->findChild<QMenu*>()) && menu->isVisible(); }));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == preset)
                chosen = action;
        ASSERT_TRUE(chosen) << preset.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        ASSERT_TRUE(settle([&] { return columnOf(*view, shows) >= 0; })) << shows.toStdString();
        ASSERT_TRUE(settle([&] { return !button->findChild<QMenu*>(); }));
    }

    void exportTo(const QString& command, const QString& file, const std::function<void()>& confirm = {})
    {
        saves.answer = saved.filePath(file);
        ribbon(QStringLiteral("Output"), command);
        if (confirm)
            confirm();
        EXPECT_TRUE(settle([&] { return QFile(*saves.answer).size() > 0; }, 30000)) << file.toStdString();
    }
};

TEST_F(Journey, NewUserMakesAProjectAndHolesAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(workspace());
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("1-projects")));

    // Projects page › Create project: the dialog, the name typed, Create: the project page.
    ASSERT_NO_FATAL_FAILURE(clickText(root(), QStringLiteral("Create project")));
    kit::OfficeDialog* dialog = waitDialog();
    ASSERT_TRUE(dialog);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
    ASSERT_TRUE(name);
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("Harbour Wall"));
    ASSERT_NO_FATAL_FAILURE(clickText(dialog, QStringLiteral("Create project")));
    ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::project; }))
        << tabs().join(" | ").toStdString() << " dialog " << (dialogIn(root()) != nullptr) << " workspaces "
        << root()->findChildren<DesktopWorkspace*>().size();
    ASSERT_TRUE(settle([&] { return !program->services->sync().syncing() && !workspace()->projects().empty(); }));
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("2-project-page")));

    // The project page's New borehole.
    ASSERT_NO_FATAL_FAILURE(clickText(workspace()->documentArea(), QStringLiteral("New borehole")));
    ASSERT_NO_FATAL_FAILURE(addHole(QStringLiteral("Add borehole")));

    // The tree's menu on the investigation: New borehole.
    auto* tree = root()->findChild<drelk::ProjectExplorer*>();
    ASSERT_TRUE(tree);
    QString logRow;
    ASSERT_TRUE(settle([&] {
        for (const drelk::TreeNode& row : tree->rows())
            if (row.kind == drelk::TreeNodeKind::log)
                logRow = row.id;
        return !logRow.isEmpty();
    }));
    const auto logLabel = [&] {
        for (const drelk::TreeNode& row : tree->rows())
            if (row.id == logRow)
                return row.label;
        return QString();
    };
    EXPECT_TRUE(settle([&] { return logLabel().startsWith("New investigation"); }))
        << "an investigation without a number is never blank: " << logLabel().toStdString();
    const QRect logRect = tree->rowRect(logRow);
    QTest::mouseClick(tree->list()->viewport(), Qt::RightButton, {}, logRect.center());
    ASSERT_TRUE(settle([&] { return tree->openMenu() && tree->openMenu()->isVisible(); }));
    QMenu* menu = tree->openMenu();
    QAction* newBorehole = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "New borehole")
            newBorehole = action;
    ASSERT_TRUE(newBorehole);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(newBorehole).center());
    ASSERT_NO_FATAL_FAILURE(addHole(QStringLiteral("Add borehole")));

    // The ribbon's New borehole on the Hole tab.
    ASSERT_NO_FATAL_FAILURE(ribbon(QStringLiteral("Hole"), QStringLiteral("New borehole")));
    ASSERT_NO_FATAL_FAILURE(addHole(QStringLiteral("Add borehole")));
    ASSERT_EQ(workspace()->holes().size(), 3u);
    // The third hole's strata from the tree: the hole, its Ground, its Strata; a stratum typed.
    QString bh03;
    ASSERT_TRUE(settle([&] { return !(bh03 = holeRow(QStringLiteral("BH03"))).isEmpty(); }));
    if (tree->rowRect(bh03 + QStringLiteral("/group:ground")).isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(clickTreeRow(bh03));
    }
    ASSERT_NO_FATAL_FAILURE(clickTreeRow(bh03 + QStringLiteral("/group:ground")));
    ASSERT_NO_FATAL_FAILURE(clickTreeRow(bh03 + QStringLiteral("/table:strata")));
    ASSERT_TRUE(settle([&] { return tabs().contains(QStringLiteral("Strata · BH03")); })) << tabs().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(typeRow({QStringLiteral("0"), QStringLiteral("2")}));
    EXPECT_TRUE(settle([&] { return grid() && isSaved(grid()->controller().rows()[0]); }));
    // The first hole's strata from the palette, a stratum typed.
    ASSERT_NO_FATAL_FAILURE(palette(QStringLiteral("Strata · BH01")));
    ASSERT_TRUE(settle([&] { return tabs().contains(QStringLiteral("Strata · BH01")); })) << tabs().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(typeRow({QStringLiteral("0"), QStringLiteral("3")}));
    EXPECT_TRUE(settle([&] { return grid() && isSaved(grid()->controller().rows()[0]); }));
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("3-three-holes")));

    // Backstage New: a second project from the backstage.
    ASSERT_NO_FATAL_FAILURE(clickText(workspace()->officeWindow(), QStringLiteral("Project")));
    ASSERT_NO_FATAL_FAILURE(clickText(workspace()->officeWindow(), QStringLiteral("New")));
    clickText(workspace()->officeWindow(), QStringLiteral("New project"));
    dialog = waitDialog();
    ASSERT_TRUE(dialog);
    name = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("Quarry"));
    ASSERT_NO_FATAL_FAILURE(clickText(dialog, QStringLiteral("Create project")));
    ASSERT_TRUE(settle([&] { return workspace()->projects().size() >= 2 && activeKind() == DocumentKind::project; }));

    // The dark theme, kept for the next start.
    kit::runDetached(program->preferences->setThemeMode(kit::ThemeMode::dark), "Dark theme");
    ASSERT_TRUE(settle([&] { return workspace() && workspace()->isVisible(); }));
    pause(300);
    ASSERT_NO_FATAL_FAILURE(palette(QStringLiteral("Strata · BH02")));
    ASSERT_TRUE(settle([&] { return tabs().contains(QStringLiteral("Strata · BH02")) || activeKind() == DocumentKind::table; }));
    // A stratum of the second hole, typed and saved.
    ASSERT_NO_FATAL_FAILURE(typeRow({QStringLiteral("0"), QStringLiteral("1.2")}));
    EXPECT_TRUE(settle([&] { return grid() && isSaved(grid()->controller().rows()[0]); }));
    const QStringList open = tabs();
    ASSERT_TRUE(settle([&] { return !program->services->sync().syncing(); }));
    ASSERT_NO_FATAL_FAILURE(quit());

    // The next start: the sign-in is asked again, and the theme and the tabs come back.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(program->preferences->themeMode(), kit::ThemeMode::dark);
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(settle([&] { return tabs() == open; })) << tabs().join(" | ").toStdString();
    // The stratum of BH02 is there again, saved.
    EXPECT_TRUE(settle([&] {
        drelk::RecordGrid* strata = grid();
        return strata && strata->controller().rows().size() == 2 && isSaved(strata->controller().rows()[0])
               && strata->controller().text(0, 1) == QStringLiteral("1.2");
    })) << (grid() ? grid()->headerTexts().join(" | ").toStdString() : std::string("no grid"));
    // The tab of the document shown again lies in view.
    EXPECT_TRUE(settle([&] { return activeTabInView(); })) << tabs().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("7-after-restart")));
}

// The settings page closed after choosing a theme, the typing, the log sheet, the
// exports and an SPT typed into the tests grid of the same journey; the tab of each
// document shown lies in view.
TEST_F(Journey, TypesRowsOpensTheSheetAndExports)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(projectOpen(QStringLiteral("Harbour Wall")));
    ASSERT_NO_FATAL_FAILURE(clickText(workspace()->documentArea(), QStringLiteral("New borehole")));
    ASSERT_NO_FATAL_FAILURE(addHole(QStringLiteral("Add borehole"), QStringLiteral("4.2")));
    // Settings over the window (Ctrl+Comma), the dark theme chosen, closed by Escape: the
    // command keys act again.
    key(Qt::Key_Comma);
    ASSERT_NO_FATAL_FAILURE(clickText(root(), QStringLiteral("Dark")));
    ASSERT_TRUE(settle([&] { return program->preferences->themeMode() == kit::ThemeMode::dark; }));
    pause(300);
    key(Qt::Key_Escape, Qt::NoModifier);
    ASSERT_TRUE(settle([&] { return workspace() && workspace()->isVisible(); }));
    // Strata and samples typed into the grids of BH01, opened from the palette.
    ASSERT_NO_FATAL_FAILURE(palette(QStringLiteral("Strata · BH01")));
    ASSERT_NO_FATAL_FAILURE(typeRow({QStringLiteral("0"), QStringLiteral("1.5")}));
    typeRow({QStringLiteral("1.5"), QStringLiteral("4.2")});
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("4-strata")));
    ASSERT_NO_FATAL_FAILURE(palette(QStringLiteral("Samples · BH01")));
    ASSERT_NO_FATAL_FAILURE(typeRow({QStringLiteral("0.5")}));

    // An SPT typed into the tests grid: its type in the first column's choice and its depth;
    // held for its seeded zero blows, it is completed in the SPT columns chosen from the
    // Columns menu, its blows typed as seating/test 1/test 2; Enter leaves the row, which
    // is saved with its N.
    ASSERT_NO_FATAL_FAILURE(palette(QStringLiteral("Tests · BH01")));
    ASSERT_NO_FATAL_FAILURE(typeRow({QStringLiteral("SPT"), QStringLiteral("1")}));
    drelk::RecordGrid* tests = grid();
    ASSERT_TRUE(tests);
    EXPECT_EQ(tests->controller().text(0, 0), QStringLiteral("SPT"));
    EXPECT_TRUE(tests->controller().rows()[0].held) << "zero blows and no note";
    ASSERT_NO_FATAL_FAILURE(chooseColumns(QStringLiteral("SPT"), QStringLiteral("result_data.blows")));
    ASSERT_NO_FATAL_FAILURE(typeCell(0, QStringLiteral("result_data.blows"), QStringLiteral("3/10/12")));
    EXPECT_TRUE(settle([&] { return tests->controller().rows().size() == 2 && isSaved(tests->controller().rows()[0]); }))
        << tests->headerTexts().join(" | ").toStdString();
    EXPECT_EQ(tests->controller().text(0, columnOf(*tests, QStringLiteral("result_value"))), QStringLiteral("22"));
    EXPECT_EQ(tests->controller().text(0, columnOf(*tests, QStringLiteral("end_depth"))), QStringLiteral("1.45"));
    EXPECT_EQ(tests->controller().text(0, columnOf(*tests, QStringLiteral("result_data.reported_result"))),
        QStringLiteral("3,10,12 N=22"));
    // The tree counts it with the sample under the hole's Samples and tests.
    auto* tree = root()->findChild<drelk::ProjectExplorer*>();
    ASSERT_TRUE(tree);
    EXPECT_TRUE(settle([&] {
        for (const drelk::TreeNode& row : tree->rows())
            if (row.id.endsWith(QStringLiteral("/group:sampling")))
                return row.detail == QStringLiteral("2");
        return false;
    }));
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("5-tests")));
    // The window built again for each theme keeps the chosen columns.
    EXPECT_TRUE(settle([&] { return grid() && columnOf(*grid(), QStringLiteral("result_data.blows")) >= 0; }));

    // The log sheet, then the exports with the save dialog answered.
    ASSERT_NO_FATAL_FAILURE(ribbon(QStringLiteral("Output"), QStringLiteral("Log sheet")));
    ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::page; }));
    ASSERT_TRUE(settle([&] {
        const QList<QAbstractButton*> buttons = workspace()->documentArea()->findChildren<QAbstractButton*>();
        return std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) {
            return b->isVisible() && b->isEnabled() && b->text() == QStringLiteral("Export PDF");
        });
    }, 30000)) << "the sheet ready to export";
    // The sheet's pages drawn in place of "Preparing the local PDF…".
    const auto sheetDrawn = [&] {
        for (drelk::LogEditor* editor : root()->findChildren<drelk::LogEditor*>())
            if (editor->isVisible() && editor->viewer()->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(settle(sheetDrawn, 30000));
    EXPECT_TRUE(settle([&] { return activeTabInView(); })) << tabs().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("6-log-sheet"), sheetDrawn));
    ASSERT_NO_FATAL_FAILURE(exportTo(QStringLiteral("Log PDF"), QStringLiteral("BH01.pdf")));
    exportTo(QStringLiteral("Export Excel"), QStringLiteral("holes.xlsx"), [&] {
        if (kit::OfficeDialog* excel = waitDialog())
            clickText(excel, QStringLiteral("Save workbook"));
    });
    ASSERT_NO_FATAL_FAILURE(exportTo(QStringLiteral("Export AGS"), QStringLiteral("harbour.ags")));
    // The server's AGS holds the SPT as typed: its depth, its N and its report.
    QFile ags(saved.filePath(QStringLiteral("harbour.ags")));
    ASSERT_TRUE(ags.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ags.readAll().contains(R"("DATA","BH01","1.00","22","N=22")"));
    // No hole has a position yet: the KML says so and writes nothing.
    saves.answer = saved.filePath(QStringLiteral("holes.kml"));
    ASSERT_NO_FATAL_FAILURE(ribbon(QStringLiteral("Output"), QStringLiteral("Export KML")));
    pause(500);
    EXPECT_FALSE(QFile::exists(*saves.answer) && QFile(*saves.answer).size() == 0) << "no empty KML";

    // Back to the first tab: it scrolls into view in its turn.
    QTest::mouseClick(workspace()->documentArea()->tabStrip()->tabs().front(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(settle([&] { return documents().active() == 0 && activeTabInView(); })) << documents().active();
}

} // namespace

namespace {

// The first widget of that class on show, or null.
template <class W> W* shownIn(QWidget* root)
{
    for (QWidget* found : root->findChildren<QWidget*>())
        if (auto* shown = dynamic_cast<W*>(found); shown && shown->isVisible())
            return shown;
    return nullptr;
}

// The bar's parts on show lie in one row inside it, none over another.
bool partsApartInOneRow(const QWidget& bar)
{
    std::vector<QRect> parts;
    for (QWidget* part : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part->isVisible() && !part->isWindow())
            parts.push_back(part->geometry());
    int tallest = 0;
    for (const QRect& part : parts)
        tallest = std::max(tallest, part.height());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!bar.rect().contains(parts[i]) || parts[i].top() >= tallest)
            return false;
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].intersects(parts[j]))
                return false;
    }
    return !parts.empty();
}

// The import dialog on show, or null.
drelk::ImportDialogView* importDialogIn(QWidget* root)
{
    for (drelk::ImportDialogView* view : root->findChildren<drelk::ImportDialogView*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

} // namespace

TEST_F(Journey, AnAgsUploadGoesInWithTheSitePagesOpenAndASecondIsCancelled)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    root()->resize(1600, 1000);

    // A project, its first log and a second one, both titled.
    ASSERT_NO_FATAL_FAILURE(projectOpen(QStringLiteral("Rail corridor")));
    const drelk::ProjectOnDevice made = workspace()->projects().front();
    ASSERT_TRUE(made.uuid() && !made.investigations.empty());
    const QString project = *made.uuid(), first = made.investigations.front().uuid;
    drelk::Repository& repo = program->services->repository();
    testing_support::awaitTask(repo.updateLog(first, {{"title", "Stage 1"}, {"coordinate_system", "British National Grid"}}));
    const QString second = testing_support::awaitTask(repo.createLog(project, {{"title", "Stage 2"}}));

    // The site map, a section of the corridor's start, a fence on it and the 3D view open.
    const drelk::SectionDocument line = drelk::SectionDocument::create(
        {}, {QPointF(412000, 286000), QPointF(412077, 286058)}, QStringLiteral("A-A"), 25);
    const QString section = testing_support::awaitTask(repo.createSection(project, line.data, QStringLiteral("A-A")));
    const QString fence = testing_support::awaitTask(repo.createSection(
        project, drelk::FenceDocument::create(QStringLiteral("F-1"), {section}), QStringLiteral("F-1"), QStringLiteral("fence")));
    for (const drelk::DesktopDocument& document :
         {drelk::DesktopDocument{.kind = DocumentKind::site3d, .projectUuid = project},
          drelk::DesktopDocument{.kind = DocumentKind::fence, .recordType = fence, .projectUuid = project},
          drelk::DesktopDocument{.kind = DocumentKind::section, .recordType = section, .projectUuid = project},
          drelk::DesktopDocument{.kind = DocumentKind::siteMap, .projectUuid = project}}) {
        documents().show(document, true);
        pause(500);
    }

    // The file, through the Import command, its report and the import dialog.
    // Shaped like the real upload: 2,000 holes and 6,000 strata.
    const drelk::test::AgsUploadShape shape;
    QFile file(saved.filePath(QStringLiteral("upload.ags")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(drelk::test::generatedAgsUpload(shape).toUtf8());
    file.close();
    // Into the log listed under that label; `into` is set to its uuid.
    const auto importThrough = [&](const QString& label, QString& into) -> drelk::ImportDialogView* {
        drelk::ScriptedOpenFile chooser(file.fileName());
        ribbon(QStringLiteral("Data"), QStringLiteral("Import"));
        kit::OfficeDialog* report = nullptr;
        EXPECT_TRUE(settle([&] {
            return (report = dialogIn(root())) != nullptr && buttonIn(report, QStringLiteral("Continue to import"));
        }, 60000)) << "the file's report";
        if (!report)
            return nullptr;
        shot(QStringLiteral("8-import-report-%1").arg(root()->width()));
        clickText(report, QStringLiteral("Continue to import"));
        drelk::ImportDialogView* view = nullptr;
        EXPECT_TRUE(settle([&] { return (view = importDialogIn(root())) != nullptr; }, 60000));
        if (!view)
            return nullptr;
        auto* logs = view->findChild<QComboBox*>(QStringLiteral("import-log"));
        EXPECT_TRUE(settle([&] { return logs->findText(label) >= 0; })) << "the logs are listed";
        const int index = logs->findText(label);
        if (index < 0)
            return nullptr;
        into = logs->itemData(index).toString();
        if (view->model().target() != into) {
            logs->setCurrentIndex(index);
            emit logs->activated(index);
        }
        EXPECT_TRUE(settle([&] { return view->model().stage() == drelk::ImportModel::Stage::planned; }, 60000));
        return view;
    };
    QString into;
    drelk::ImportDialogView* view = importThrough(QStringLiteral("Rail corridor · Stage 1"), into);
    ASSERT_TRUE(view);
    // The logs by their titles, the plan's list many rows high, the strata left out summed up.
    auto* logs = view->findChild<QComboBox*>(QStringLiteral("import-log"));
    EXPECT_EQ(logs->itemText(logs->findData(second)), QStringLiteral("Rail corridor · Stage 2"));
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("import-elsewhere"))->isVisible());
    ASSERT_EQ(view->shownHoles().size(), shape.holes);
    EXPECT_GE(view->rowsInView(), 8) << "at least eight holes of the plan show at once";
    auto* leftOut = view->findChild<QPushButton*>(QStringLiteral("import-left-out"));
    ASSERT_TRUE(leftOut);
    const std::optional<QString> summed = drelk::leftOutLine(*view->model().plan());
    EXPECT_EQ(leftOut->isVisible(), summed.has_value());
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("8-import-planned-1600")));
    if (summed) {
        EXPECT_EQ(leftOut->text(), *summed + QStringLiteral(" Show them"));
        click(leftOut);
        EXPECT_LT(view->shownHoles().size(), shape.holes);
        ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("9-import-left-out")));
        click(leftOut);
        EXPECT_EQ(view->shownHoles().size(), shape.holes);
    }

    // Written with the pages open, in one go, well inside the time a user waits.
    QElapsedTimer importing;
    importing.start();
    clickText(view, QStringLiteral("Import %1 changes").arg(view->model().plan()->changes.size()));
    ASSERT_TRUE(settle([&] { return view->model().done().has_value(); }, 120000));
    const qint64 took = importing.elapsed();
    RecordProperty("import_ms", int(took));
    EXPECT_LT(took, 60000) << "the import took " << took << " ms";
    EXPECT_TRUE(view->model().done()->endsWith(QStringLiteral("go to the server with the next sync.")))
        << view->model().done()->toStdString();
    clickText(view, QStringLiteral("Close"));
    ASSERT_TRUE(settle([&] { return !importDialogIn(root()); }));
    // Each hole keeps its type from the file: a trial pit is one, and a window sample or
    // cable percussion hole is a borehole that keeps its code for the AGS file.
    std::map<QString, int> types, codes;
    QString r0001;
    for (const drelk::LocationOnDevice& hole : testing_support::awaitTask(drelk::firstLocations(repo, into))) {
        if (hole.identifier() == QStringLiteral("R0001"))
            r0001 = hole.location.uuid;
        ++types[hole.type()];
        const kit::Json document = hole.data();
        ++codes[document.contains("ags_type") ? QString::fromStdString(document["ags_type"].value("code", std::string()))
                                               : QString()];
    }
    EXPECT_EQ(types, (std::map<QString, int>{{"borehole", 1600}, {"trial_pit", 400}}));
    EXPECT_EQ(codes, (std::map<QString, int>{{"CP", 1200}, {"TP", 400}, {"WS", 400}}));

    // A second import into the other log, in the smaller window: warned of the holes
    // already in the first, then cancelled while it writes, which leaves that log as it was.
    root()->resize(1280, 800);
    view = importThrough(QStringLiteral("Rail corridor · Stage 2"), into);
    ASSERT_TRUE(view);
    auto* elsewhere = view->findChild<QLabel*>(QStringLiteral("import-elsewhere"));
    ASSERT_TRUE(settle([&] { return elsewhere->isVisible(); }));
    EXPECT_TRUE(elsewhere->text().startsWith(QStringLiteral("2000 of these holes (R0001, R0002, R0003 and 1997 more) are "
                                                            "already in Stage 1 of this project")))
        << elsewhere->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("10-import-elsewhere-1280")));
    clickText(view, QStringLiteral("Import %1 changes").arg(view->model().plan()->changes.size()));
    ASSERT_EQ(view->model().stage(), drelk::ImportModel::Stage::running);
    QElapsedTimer stopping;
    stopping.start();
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return view->model().done().has_value(); }, 30000));
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_EQ(*view->model().done(), drelk::importCancelled);
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("11-import-cancelled")));
    clickText(view, QStringLiteral("Close"));
    ASSERT_TRUE(settle([&] { return !importDialogIn(root()); }));
    EXPECT_TRUE(testing_support::awaitTask(drelk::firstLocations(repo, into)).empty());

    // In the tree, a hole the file gave no depth shows none; one it did, its depth.
    auto* tree = root()->findChild<drelk::ProjectExplorer*>();
    ASSERT_TRUE(tree);
    QTest::mouseClick(tree->searchBox(), Qt::LeftButton);
    QTest::keyClicks(tree->searchBox(), QStringLiteral("R000"));
    const auto detailOf = [&](const QString& identifier) -> std::optional<std::optional<QString>> {
        for (const drelk::TreeNode& row : tree->rows())
            if (row.kind == drelk::TreeNodeKind::hole && row.label == identifier)
                return row.detail;
        return std::nullopt;
    };
    ASSERT_TRUE(settle([&] { return detailOf(QStringLiteral("R0008")).has_value(); })) << "the search lists the holes";
    EXPECT_EQ(*detailOf(QStringLiteral("R0001")), QStringLiteral("4.0 m")) << "R0001 has a depth of 4 m in the file";
    EXPECT_EQ(*detailOf(QStringLiteral("R0008")), std::nullopt) << "R0008 has no depth and no strata";
    // A trial pit shows as one in the tree; a window sample as a borehole.
    const auto iconOf = [&](const QString& identifier) {
        for (const drelk::TreeNode& row : tree->rows())
            if (row.kind == drelk::TreeNodeKind::hole && row.label == identifier)
                return row.icon;
        return std::optional<drelk::TreeIcon>();
    };
    EXPECT_EQ(iconOf(QStringLiteral("R0004")), drelk::TreeIcon::testPit) << "R0004 is a TP in the file";
    EXPECT_EQ(iconOf(QStringLiteral("R0005")), drelk::TreeIcon::borehole) << "R0005 is a WS in the file";

    // The pages of the mended faults, with the upload in, at both window sizes and in both
    // themes: the site map's toolbar in one row that folds into More, the strip pane's room
    // given back while no hole is open, the 3D view at full size, the section toolbar's
    // parts apart, and a hole's location details with its easting and northing.
    const auto pagesOfTheFaults = [&](const QString& tag) {
        documents().show(drelk::DesktopDocument{.kind = DocumentKind::siteMap, .projectUuid = project}, true);
        drelk::SiteMapPage* map = nullptr;
        ASSERT_TRUE(settle([&] { return (map = shownIn<drelk::SiteMapPage>(root())) != nullptr; }, 30000)) << tag.toStdString();
        pause(300);
        auto* bar = shownIn<kit::FoldingBar>(map);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(partsApartInOneRow(*bar)) << tag.toStdString();
        if (root()->width() == 1280) {
            EXPECT_TRUE(bar->moreButton()->isVisible()) << tag.toStdString();
        }
        EXPECT_EQ(shownIn<drelk::LogPane>(root()), nullptr) << "no hole is open: " << tag.toStdString();
        const QWidget* area = workspace()->documentArea();
        EXPECT_GE(area->mapTo(root(), QPoint(area->width(), 0)).x(), root()->width() - 8) << tag.toStdString();
        shot(QStringLiteral("14-site-map-") + tag);

        documents().show(drelk::DesktopDocument{.kind = DocumentKind::site3d, .projectUuid = project}, true);
        drelk::Site3dPage* view = nullptr;
        ASSERT_TRUE(settle([&] { return (view = shownIn<drelk::Site3dPage>(root())) != nullptr; }, 30000));
        EXPECT_TRUE(settle([&] { return view->canvas()->isVisible(); }, 60000)) << "the 3D view drawn: " << tag.toStdString();
        pause(300);
        // Beside its panel, under its toolbar and over its status line, never a strip.
        EXPECT_GE(view->canvas()->width(), view->width() / 2) << tag.toStdString();
        EXPECT_GE(view->canvas()->height(), view->height() - 140) << tag.toStdString();
        shot(QStringLiteral("15-3d-") + tag);

        documents().show(drelk::DesktopDocument{.kind = DocumentKind::section, .recordType = section, .projectUuid = project}, true);
        drelk::SectionPage* cut = nullptr;
        ASSERT_TRUE(settle([&] { return (cut = shownIn<drelk::SectionPage>(root())) != nullptr; }, 30000));
        // A loaded machine reads the section late: until then the page says it is reading it.
        EXPECT_TRUE(settle([&] { return partsApartInOneRow(*cut->toolbar()); }, 30000)) << tag.toStdString();
        pause(300);
        shot(QStringLiteral("16-section-") + tag);

        documents().show(drelk::DesktopDocument{.kind = DocumentKind::details, .locationUuid = r0001}, true);
        const auto shows = [&](const QString& start) {
            for (QLineEdit* field : workspace()->documentArea()->findChildren<QLineEdit*>())
                if (field->isVisible() && field->text().startsWith(start))
                    return true;
            return false;
        };
        EXPECT_TRUE(settle([&] { return shows(QStringLiteral("411955")) && shows(QStringLiteral("286045")); }, 30000))
            << "R0001's easting and northing: " << tag.toStdString();
        EXPECT_TRUE(settle([&] { return shownIn<drelk::LogPane>(root()) != nullptr; })) << "its strip: " << tag.toStdString();
        shot(QStringLiteral("17-hole-details-") + tag);
    };
    // In an order that switches the theme (which builds the window again) least often.
    kit::Preferences& preferences = *program->preferences;
    for (const auto& [size, dark] : {std::pair{QSize(1280, 800), false}, std::pair{QSize(1280, 800), true},
                                     std::pair{QSize(1600, 1000), true}, std::pair{QSize(1600, 1000), false}}) {
        root()->resize(size);
        if (kit::themeIsDark(workspace()) != dark) {
            kit::runDetached(preferences.setThemeMode(dark ? kit::ThemeMode::dark : kit::ThemeMode::light), "Theme");
            ASSERT_TRUE(settle([&] { return workspace() && kit::themeIsDark(workspace()) == dark; }));
        }
        pause(300);
        ASSERT_NO_FATAL_FAILURE(pagesOfTheFaults(
            QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(dark ? "_dark" : "")));
    }

    // A theme switch builds the window again in the new theme; "system" after dark is the
    // system's light again.
    QElapsedTimer switching;
    switching.start();
    kit::runDetached(preferences.setThemeMode(kit::ThemeMode::dark), "Dark theme");
    ASSERT_TRUE(settle([&] { return workspace() && kit::themeIsDark(workspace()); }));
    RecordProperty("theme_switch_ms", int(switching.elapsed()));
    shot(QStringLiteral("12-after-the-switch_dark"));
    kit::runDetached(preferences.setThemeMode(kit::ThemeMode::system), "System theme");
    ASSERT_TRUE(settle([&] { return workspace() && !kit::themeIsDark(workspace()); })) << "the system's colours are light";
    shot(QStringLiteral("12-after-the-switch"));
    root()->resize(1280, 800);
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("13-tree-after-import-1280")));
}

