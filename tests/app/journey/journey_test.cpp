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
#include "app/desktop/workspace/desktop_status_bar.h"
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
#include "core/src/office/office_title_bar.h"
#include "core/src/office/office_window.h"
#include "core/src/preferences.h"
#include "core/src/settings_file_store.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/sign_in_page.h"
#include "tests/server/fixture/local_server.h"
#include "app/db/app_database.h"
#include "tests/core/src/db/drain.h"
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
#include "app/log/scene3d/fence_camera.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "core/src/office/folding_bar.h"
#include "app/widgets/open_file.h"
#include "app/desktop/project_explorer/tree_node.h"
#include "app/import/first_value.h"
#include "app/log/scene3d/fence_document.h"
#include "app/log/sections/section_document.h"
#include "core/src/office/office_ribbon.h"
#include "core/src/ui/design_colours.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "app/log/import/ags_file.h"
#include "app/log/import/ags_report.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/header_form.h"
#include "core/src/desktop_links.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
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
#include <QVariantAnimation>
#include <QWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poppler-qt6.h>
#include <cmath>
#include <map>
#include <set>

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

    // Lets what the last step started run to its end: the queued events, then the round
    // trips of the program's database, whose answers the pages wait for.
    void pause() const
    {
        testing_support::runQueued();
        if (program && program->services)
            testing_support::drain(program->services->database());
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
        // Offscreen, the platform's colours are light: "system" is light.
        const bool dark = before != kit::ThemeMode::dark;
        kit::runDetached(preferences.setThemeMode(dark ? kit::ThemeMode::dark : kit::ThemeMode::light),
            "Screenshot theme");
        EXPECT_TRUE(settle([&] { return workspace() && kit::themeIsDark(workspace()) == dark; }));
        pause();
        if (ready) {
            EXPECT_TRUE(settle(ready, 30000)) << name.toStdString() << " drawn again";
        }
        shot(name + (before == kit::ThemeMode::dark ? QStringLiteral("_light") : QStringLiteral("_dark")));
        kit::runDetached(preferences.setThemeMode(before), "Screenshot theme");
        ASSERT_TRUE(settle([&] {
            return workspace() && workspace()->officeWindow() && workspace()->isVisible()
                && kit::themeIsDark(workspace()) != dark;
        }));
        pause();
    }

    // The window at both sizes in both themes, in an order that switches the theme (which
    // builds the window again) least often, ending at 1600 × 1000 in light; `each` is given
    // the state's tag, such as 1280x800_dark.
    void atEverySize(const std::function<void(const QString&)>& each)
    {
        kit::Preferences& preferences = *program->preferences;
        for (const auto& [size, dark] : {std::pair{QSize(1280, 800), false}, std::pair{QSize(1280, 800), true},
                                         std::pair{QSize(1600, 1000), true}, std::pair{QSize(1600, 1000), false}}) {
            root()->resize(size);
            if (kit::themeIsDark(workspace()) != dark) {
                kit::runDetached(preferences.setThemeMode(dark ? kit::ThemeMode::dark : kit::ThemeMode::light), "Theme");
                ASSERT_TRUE(settle([&] { return workspace() && kit::themeIsDark(workspace()) == dark; }));
            }
            pause();
            ASSERT_NO_FATAL_FAILURE(
                each(QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(dark ? "_dark" : "")));
        }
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
        pause();
    }
    // A ribbon command: its tab, then its button.
    void ribbon(const QString& tab, const QString& command)
    {
        kit::OfficeWindow* window = workspace()->officeWindow();
        clickText(window, tab);
        pause();
        clickText(window, command);
    }
    // Runs the palette's first entry for the search.
    void palette(const QString& search)
    {
        key(Qt::Key_K);
        kit::CommandPalette* found = nullptr;
        ASSERT_TRUE(settle([&] { return (found = root()->findChild<kit::CommandPalette*>()) && found->isVisible(); }));
        QTest::keyClicks(found->searchBox(), search);
        pause();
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
        pause();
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
        pause();
        // The draft row's first cell, clicked, takes the keys.
        const int draft = view->controller().focus.row;
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {},
            view->table()->geometry().cellRect(draft, 0).center());
        pause();
        for (int i = 0; i < cells.size(); ++i) {
            for (const QChar c : cells[i]) {
                QTest::keyClick(focused(), c.toLatin1());
                pause();
            }
            editorShows(*view, cells[i]);
            QTest::keyClick(focused(), i == cells.size() - 1 ? Qt::Key_Return : Qt::Key_Tab);
            pause();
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
            pause();
        }
        editorShows(*view, text);
        QTest::keyClick(focused(), leave);
        pause();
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
    // The file through the Import command, its report and the import dialog, wholly into
    // the log; the plan is shot when `planShot` names it.
    void importWhole(const QString& file, const QString& log, const QString& planShot = {});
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
    pause();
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
    pause();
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
    pause();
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

// The bar's parts on show lie inside it, none over another, on as many lines as they take.
bool partsApart(const QWidget& bar)
{
    std::vector<QRect> parts;
    for (QWidget* part : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part->isVisible() && !part->isWindow())
            parts.push_back(part->geometry());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!bar.rect().contains(parts[i]))
            return false;
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].intersects(parts[j]))
                return false;
    }
    return !parts.empty();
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

void Journey::importWhole(const QString& file, const QString& log, const QString& planShot)
{
    drelk::ScriptedOpenFile chooser(file);
    ribbon(QStringLiteral("Data"), QStringLiteral("Import"));
    kit::OfficeDialog* report = nullptr;
    ASSERT_TRUE(settle([&] {
        return (report = dialogIn(root())) != nullptr && buttonIn(report, QStringLiteral("Continue to import"));
    }, 60000));
    clickText(report, QStringLiteral("Continue to import"));
    drelk::ImportDialogView* view = nullptr;
    ASSERT_TRUE(settle([&] { return (view = importDialogIn(root())) != nullptr; }, 60000));
    ASSERT_TRUE(settle([&] { return view->model().stage() == drelk::ImportModel::Stage::planned; }, 60000));
    ASSERT_EQ(view->model().target(), log);
    if (!planShot.isEmpty())
        shot(planShot);
    clickText(view, QStringLiteral("Import %1 changes").arg(view->model().plan()->changes.size()));
    ASSERT_TRUE(settle([&] { return view->model().done().has_value(); }, 120000));
    clickText(view, QStringLiteral("Close"));
    ASSERT_TRUE(settle([&] { return !importDialogIn(root()); }));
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
        pause();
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
    // themes: the site map's toolbar wrapped onto as many lines as it takes, the strip pane's room
    // given back while no hole is open, the 3D view at full size, the section toolbar's
    // parts apart, and a hole's location details with its easting and northing.
    const auto pagesOfTheFaults = [&](const QString& tag) {
        documents().show(drelk::DesktopDocument{.kind = DocumentKind::siteMap, .projectUuid = project}, true);
        drelk::SiteMapPage* map = nullptr;
        ASSERT_TRUE(settle([&] { return (map = shownIn<drelk::SiteMapPage>(root())) != nullptr; }, 30000)) << tag.toStdString();
        pause();
        const QWidget* row = map->findChild<QWidget*>(QStringLiteral("siteMapToolRow"));
        ASSERT_TRUE(row);
        EXPECT_TRUE(partsApart(*row)) << tag.toStdString();
        EXPECT_EQ(shownIn<drelk::LogPane>(root()), nullptr) << "no hole is open: " << tag.toStdString();
        const QWidget* area = workspace()->documentArea();
        EXPECT_GE(area->mapTo(root(), QPoint(area->width(), 0)).x(), root()->width() - 8) << tag.toStdString();
        shot(QStringLiteral("14-site-map-") + tag);

        documents().show(drelk::DesktopDocument{.kind = DocumentKind::site3d, .projectUuid = project}, true);
        drelk::Site3dPage* view = nullptr;
        ASSERT_TRUE(settle([&] { return (view = shownIn<drelk::Site3dPage>(root())) != nullptr; }, 30000));
        EXPECT_TRUE(settle([&] { return view->canvas()->isVisible(); }, 60000)) << "the 3D view drawn: " << tag.toStdString();
        pause();
        // Beside its panel, under its toolbar and over its status line, never a strip.
        EXPECT_GE(view->canvas()->width(), view->width() / 2) << tag.toStdString();
        EXPECT_GE(view->canvas()->height(), view->height() - 140) << tag.toStdString();
        shot(QStringLiteral("15-3d-") + tag);

        documents().show(drelk::DesktopDocument{.kind = DocumentKind::section, .recordType = section, .projectUuid = project}, true);
        drelk::SectionPage* cut = nullptr;
        ASSERT_TRUE(settle([&] { return (cut = shownIn<drelk::SectionPage>(root())) != nullptr; }, 30000));
        // A loaded machine reads the section late: until then the page says it is reading it.
        EXPECT_TRUE(settle([&] { return partsApartInOneRow(*cut->toolbar()); }, 30000)) << tag.toStdString();
        pause();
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
    ASSERT_NO_FATAL_FAILURE(atEverySize(pagesOfTheFaults));
    kit::Preferences& preferences = *program->preferences;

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


namespace {

// The rows of a group of an AGS text, by the program's own reader.
std::vector<drelk::AgsRow> agsRows(const drelk::AgsFile& file, const QString& group)
{
    return file.rows(group);
}

QString cell(const drelk::AgsRow& row, const char* heading)
{
    return row.value(QString::fromLatin1(heading)).value_or(QString()).trimmed();
}

// An upload of two branches of corridor far apart, with holes of no type, no depth and no
// ground level and a project identifier with letters, walked through what a user does
// with it: a hole's grid position typed and kept through a change of tab, a hole added
// with no depth, Ctrl+K over a grid cell, an AGS export with a hole open compared group
// by group with the file that went in, and a second start of the program.
TEST_F(Journey, AnUploadOfTwoBranchesKeepsWhatWasTypedAndGoesOutAsItCameIn)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    root()->resize(1600, 1000);
    ASSERT_NO_FATAL_FAILURE(projectOpen(QStringLiteral("Rail branches")));
    const drelk::ProjectOnDevice made = workspace()->projects().front();
    const QString project = *made.uuid(), log = made.investigations.front().uuid;
    drelk::Repository& repo = program->services->repository();
    testing_support::awaitTask(repo.updateLog(log, {{"title", "Stage 1"}, {"coordinate_system", "British National Grid"}}));

    drelk::test::AgsUploadShape shape;
    shape.holes = 160;
    shape.strata = 480;
    shape.projectId = QStringLiteral("20150810t");
    shape.branches = 2;
    shape.untyped = 4;
    shape.samples = true;
    const QString upload = drelk::test::generatedAgsUpload(shape);
    QFile file(saved.filePath(QStringLiteral("branches.ags")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(upload.toUtf8());
    file.close();
    ASSERT_NO_FATAL_FAILURE(importWhole(file.fileName(), log));
    // In the database: a hole of no type is shown as a borehole and remembers that the
    // file gave none; every hole keeps the file's project identifier.
    std::map<QString, drelk::LocationOnDevice> byId;
    for (const drelk::LocationOnDevice& hole : testing_support::awaitTask(drelk::firstLocations(repo, log)))
        byId.emplace(hole.identifier(), hole);
    ASSERT_EQ(int(byId.size()), shape.holes);
    const kit::Json untyped = byId.at(QStringLiteral("R0002")).data();
    EXPECT_EQ(untyped.value("location_type", kit::Json()), "borehole");
    EXPECT_EQ(untyped.value("ags_type", kit::Json()), kit::Json({{"type", "borehole"}}));
    for (const auto& [id, hole] : byId)
        EXPECT_EQ(hole.data().value("ags_project_id", kit::Json()), "20150810t") << id.toStdString();
    EXPECT_FALSE(byId.at(QStringLiteral("R0008")).data().contains("final_depth")) << "no depth, no strata";
    // The branches lie about 20 km apart.
    const auto east = [&](const char* id) { return *kit::readNumber(byId.at(QString::fromLatin1(id)).data(), "easting"); };
    const auto north = [&](const char* id) { return *kit::readNumber(byId.at(QString::fromLatin1(id)).data(), "northing"); };
    EXPECT_GT(std::hypot(east("R0081") - east("R0001"), north("R0081") - north("R0001")), 19000.0);

    // A hole's location details: easting and northing typed, another tab chosen and this
    // one again; the typed values are there, and the save button in view all the while.
    const QString r0003 = byId.at(QStringLiteral("R0003")).location.uuid;
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::details, .locationUuid = r0003}, true);
    const auto form = [&]() -> drelk::HeaderFormView* { return shownIn<drelk::HeaderFormView>(root()); };
    const auto field = [&](const char* label) {
        return form() ? qobject_cast<QLineEdit*>(form()->fields()->input(QString::fromLatin1(label))) : nullptr;
    };
    ASSERT_TRUE(settle([&] { return field("Easting") != nullptr; }, 30000));
    // The bar with the save button lies wholly in the window, under the rows.
    const auto saveInView = [&](const QString& text) {
        auto* bar = form() ? form()->saveBar() : nullptr;
        auto* button = bar ? bar->findChild<QPushButton*>(QStringLiteral("header-save")) : nullptr;
        if (!button || !button->isVisible() || button->text() != text)
            return false;
        const QRect shown(button->mapTo(root(), QPoint(0, 0)), button->size());
        return root()->rect().contains(shown);
    };
    EXPECT_TRUE(saveInView(QStringLiteral("Saved")));
    for (const auto& [label, typed] : {std::pair{"Easting", "502500"}, std::pair{"Northing", "6961000"}}) {
        QLineEdit* line = field(label);
        ASSERT_TRUE(line);
        QTest::mouseClick(line, Qt::LeftButton);
        line->selectAll();
        QTest::keyClicks(line, QString::fromLatin1(typed));
    }
    EXPECT_TRUE(saveInView(QStringLiteral("Save changes")));
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("18-details-typed-1600")));
    const auto clickTab = [&](int index) {
        const auto& strip = workspace()->documentArea()->tabStrip()->tabs();
        ASSERT_LT(index, int(strip.size()));
        QTest::mouseClick(strip[size_t(index)], Qt::LeftButton, {}, QPoint(20, 10));
    };
    const int detailsTab = documents().active();
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::project; }));
    EXPECT_EQ(form(), nullptr);
    ASSERT_NO_FATAL_FAILURE(clickTab(detailsTab));
    ASSERT_TRUE(settle([&] { return field("Easting") != nullptr; }, 30000));
    EXPECT_EQ(field("Easting")->text(), QStringLiteral("502500"));
    EXPECT_EQ(field("Northing")->text(), QStringLiteral("6961000"));
    EXPECT_TRUE(saveInView(QStringLiteral("Save changes")));
    // Back again in the smaller window, in both themes: the bar still in view.
    root()->resize(1280, 800);
    pause();
    EXPECT_TRUE(saveInView(QStringLiteral("Save changes")));
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("18-details-kept-1280"), [&] { return saveInView("Save changes"); }));
    EXPECT_EQ(field("Easting")->text(), QStringLiteral("502500")) << "kept through the theme switch";
    root()->resize(1600, 1000);
    pause();
    ASSERT_NO_FATAL_FAILURE(click(form()->saveBar()->findChild<QPushButton*>(QStringLiteral("header-save"))));
    ASSERT_TRUE(settle([&] { return saveInView(QStringLiteral("Saved")); }));
    const auto stored = [&](const QString& uuid) {
        for (const drelk::LocationOnDevice& hole : testing_support::awaitTask(drelk::firstLocations(repo, log)))
            if (hole.location.uuid == uuid)
                return hole.data();
        return kit::Json();
    };
    ASSERT_TRUE(settle([&] { return kit::readNumber(stored(r0003), "easting") == 502500.0; }));
    EXPECT_EQ(kit::readNumber(stored(r0003), "northing"), 6961000.0);
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("18-details-saved-1600")));

    // A new borehole with the depth left blank: no depth in the record, none in the tree,
    // the details or the holes table.
    // First the dialog as it opens, at both window sizes in both themes, cancelled.
    const auto newHole = [&] {
        documents().show(drelk::DesktopDocument{.kind = DocumentKind::project, .projectUuid = project}, true);
        ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::project; }));
        ASSERT_NO_FATAL_FAILURE(clickText(workspace()->documentArea(), QStringLiteral("New borehole")));
    };
    ASSERT_NO_FATAL_FAILURE(atEverySize([&](const QString& tag) {
        ASSERT_NO_FATAL_FAILURE(newHole());
        kit::OfficeDialog* dialog = waitDialog();
        ASSERT_TRUE(dialog);
        pause();
        shot(QStringLiteral("19-new-hole-dialog-") + tag);
        ASSERT_NO_FATAL_FAILURE(clickText(dialog, QStringLiteral("Cancel")));
        ASSERT_TRUE(settle([&] { return dialogIn(root()) == nullptr; })) << tag.toStdString();
    }));
    ASSERT_NO_FATAL_FAILURE(newHole());
    ASSERT_NO_FATAL_FAILURE(addHole(QStringLiteral("Add borehole")));
    std::optional<drelk::LocationOnDevice> added;
    for (const drelk::LocationOnDevice& hole : testing_support::awaitTask(drelk::firstLocations(repo, log)))
        if (!hole.identifier().startsWith(u'R'))
            added = hole;
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->data().contains("final_depth")) << added->data().dump();
    ASSERT_TRUE(settle([&] { return field("Final depth") != nullptr; }));
    EXPECT_EQ(field("Final depth")->text(), QString());
    EXPECT_TRUE(saveInView(QStringLiteral("Saved")));
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("19-new-hole-no-depth-1600")));
    auto* tree = root()->findChild<drelk::ProjectExplorer*>();
    ASSERT_TRUE(tree);
    QTest::mouseClick(tree->searchBox(), Qt::LeftButton);
    QTest::keyClicks(tree->searchBox(), added->identifier());
    std::optional<std::optional<QString>> detail;
    ASSERT_TRUE(settle([&] {
        for (const drelk::TreeNode& row : tree->rows())
            if (row.kind == drelk::TreeNodeKind::hole && row.label == added->identifier())
                detail = row.detail;
        return detail.has_value();
    }));
    EXPECT_EQ(*detail, std::nullopt) << "the tree shows no depth";
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::holes, .projectUuid = project}, true);
    drelk::RecordGrid* holes = nullptr;
    ASSERT_TRUE(settle([&] { return (holes = grid()) != nullptr && holes->controller().rows().size() > shape.holes; }, 30000));
    int addedRow = -1;
    for (int r = 0; r < holes->controller().rows().size(); ++r)
        if (holes->controller().rows()[r].uuid == added->location.uuid)
            addedRow = r;
    ASSERT_GE(addedRow, 0);
    const int depthColumn = columnOf(*holes, QStringLiteral("final_depth"));
    ASSERT_GE(depthColumn, 0);
    EXPECT_EQ(drelk::dataCellLook(holes->controller(), addedRow, depthColumn, false).text, QString())
        << "the holes table shows no depth";

    // Ctrl+K through the window while a grid cell has the focus, while it is opened for an
    // edit and while a typed letter has opened it: the palette opens and nothing more is
    // typed into the cell.
    const auto strataOfR0003 = [&] {
        documents().show(drelk::DesktopDocument{.kind = DocumentKind::table, .locationUuid = r0003, .recordType = "strata"}, true);
        drelk::RecordGrid* shown = nullptr;
        EXPECT_TRUE(settle([&] { return (shown = grid()) != nullptr && shown->controller().rows().size() > 1; }, 30000));
        return shown;
    };
    // The palette as Ctrl+K opens it over a grid cell, at both window sizes in both themes.
    ASSERT_NO_FATAL_FAILURE(atEverySize([&](const QString& tag) {
        drelk::RecordGrid* shown = strataOfR0003();
        ASSERT_TRUE(shown);
        ASSERT_NO_FATAL_FAILURE(activate());
        QTest::mouseClick(shown->table()->viewport(), Qt::LeftButton, {}, shown->table()->geometry().cellRect(0, 1).center());
        ASSERT_TRUE(settle([&] { return shown->table()->hasFocus(); })) << tag.toStdString();
        QTest::keyClick(root()->windowHandle(), Qt::Key_K, Qt::ControlModifier);
        kit::CommandPalette* found = nullptr;
        ASSERT_TRUE(settle([&] { return (found = root()->findChild<kit::CommandPalette*>()) && found->isVisible(); }))
            << tag.toStdString();
        pause();
        shot(QStringLiteral("20-palette-") + tag);
        QTest::keyClick(found->searchBox(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !root()->findChild<kit::CommandPalette*>(); })) << tag.toStdString();
    }));
    drelk::RecordGrid* strata = strataOfR0003();
    ASSERT_TRUE(strata);
    const kit::Json before = strata->controller().rows()[0].working();
    for (const char* how : {"focused", "F2", "typed"}) {
        ASSERT_NO_FATAL_FAILURE(activate());
        QTest::mouseClick(strata->table()->viewport(), Qt::LeftButton, {},
            strata->table()->geometry().cellRect(0, 1).center());
        ASSERT_TRUE(settle([&] { return strata->table()->hasFocus(); })) << how;
        if (how == std::string("F2"))
            QTest::keyClick(strata->table(), Qt::Key_F2);
        if (how == std::string("typed"))
            QTest::keyClick(root()->windowHandle(), Qt::Key_X);
        if (how != std::string("focused")) {
            ASSERT_TRUE(settle([&] { return strata->editor() != nullptr; })) << how;
        }
        const QString editorText = strata->editor() ? strata->editor()->text() : QString();
        QTest::keyClick(root()->windowHandle(), Qt::Key_K, Qt::ControlModifier);
        kit::CommandPalette* found = nullptr;
        EXPECT_TRUE(settle([&] { return (found = root()->findChild<kit::CommandPalette*>()) && found->isVisible(); }))
            << "Ctrl+K opens the palette: " << how;
        if (how == std::string("typed"))
            shot(QStringLiteral("20-palette-over-an-edit"));
        if (found)
            QTest::keyClick(found->searchBox(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !root()->findChild<kit::CommandPalette*>(); }));
        if (strata->editor()) {
            EXPECT_EQ(strata->editor()->text(), editorText) << "nothing typed into the edit: " << how;
        }
        // The typed letter, and nothing of the Ctrl+K, is the cell's edit.
        kit::Json expected = before;
        if (how == std::string("typed"))
            expected["bottom_depth"] = "x";
        EXPECT_TRUE(settle([&] {
            const kit::Json now = strata->controller().rows()[0].working();
            return now == expected || (strata->editor() && strata->editor()->text() == QStringLiteral("x") && now == before);
        })) << "nothing typed into the cell: " << how << " " << strata->controller().rows()[0].working().dump();
    }

    // The AGS export with a hole open: a name from the investigation's number, which the server
    // gave it, a title saying which holes go in, and the file as the upload gave it, group by group.
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::details, .locationUuid = r0003}, true);
    ASSERT_TRUE(settle([&] { return field("Easting") != nullptr; }));
    const size_t asked = saves.asked.size();
    ASSERT_NO_FATAL_FAILURE(exportTo(QStringLiteral("Export AGS"), QStringLiteral("branches-out.ags")));
    ASSERT_GT(saves.asked.size(), asked);
    EXPECT_EQ(saves.asked.back().suggestedName, QStringLiteral("P-0001-01.ags"));
    EXPECT_EQ(saves.asked.back().title, QStringLiteral("Export AGS4: the 161 holes of P-0001-01"));
    QFile out(*saves.answer);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(out.readAll());
    EXPECT_TRUE(drelk::AgsReport::local(written).clean()) << "the program's own check";
    const drelk::AgsFile given = drelk::AgsFile::parse(upload), back = drelk::AgsFile::parse(written);

    ASSERT_EQ(agsRows(back, "PROJ").size(), 1u);
    EXPECT_EQ(cell(agsRows(back, "PROJ").front(), "PROJ_ID"), QStringLiteral("20150810t"));
    ASSERT_EQ(agsRows(given, "PROJ").size(), 1u);
    const QString client = cell(agsRows(given, "PROJ").front(), "PROJ_CLNT");
    EXPECT_FALSE(client.isEmpty());
    EXPECT_EQ(cell(agsRows(back, "PROJ").front(), "PROJ_CLNT"), client) << "the file's client comes out again";
    EXPECT_EQ(cell(agsRows(back, "TRAN").front(), "TRAN_AGS"), QStringLiteral("4.1.1")) << "the project's default";

    // GEOL: every stratum written is one of the file's, as the file gave it.
    std::set<QStringList> givenStrata;
    for (const drelk::AgsRow& row : agsRows(given, "GEOL"))
        givenStrata.insert({cell(row, "LOCA_ID"), cell(row, "GEOL_TOP"), cell(row, "GEOL_BASE"), cell(row, "GEOL_DESC")});
    std::map<QString, double> deepest;
    int strataBack = 0;
    for (const drelk::AgsRow& row : agsRows(back, "GEOL")) {
        ++strataBack;
        const QStringList key{cell(row, "LOCA_ID"), cell(row, "GEOL_TOP"), cell(row, "GEOL_BASE"), cell(row, "GEOL_DESC")};
        EXPECT_TRUE(givenStrata.count(key)) << key.join(" | ").toStdString();
        EXPECT_EQ(cell(row, "GEOL_GEOL"), QString()) << key.join(" | ").toStdString();
        deepest[key[0]] = std::max(deepest[key[0]], key[2].toDouble());
    }
    EXPECT_GE(strataBack, int(givenStrata.size()) - shape.overlapping) << "only the overlaps the rules refuse are left out";

    // SAMP: the file's samples, of type D.
    std::set<QStringList> givenSamples, samplesBack;
    for (const drelk::AgsRow& row : agsRows(given, "SAMP"))
        givenSamples.insert({cell(row, "LOCA_ID"), cell(row, "SAMP_TOP"), cell(row, "SAMP_REF"), cell(row, "SAMP_TYPE"),
                             cell(row, "SAMP_BASE")});
    for (const drelk::AgsRow& row : agsRows(back, "SAMP"))
        samplesBack.insert({cell(row, "LOCA_ID"), cell(row, "SAMP_TOP"), cell(row, "SAMP_REF"), cell(row, "SAMP_TYPE"),
                            cell(row, "SAMP_BASE")});
    EXPECT_EQ(samplesBack, givenSamples);

    // LOCA: the file's holes as it gave them (a type never given stays blank, no ground
    // level, the depth the file gave or the deepest stratum's base), the typed position of
    // R0003 and the hole added here.
    std::map<QString, drelk::AgsRow> givenHoles;
    for (const drelk::AgsRow& row : agsRows(given, "LOCA"))
        givenHoles.emplace(cell(row, "LOCA_ID"), row);
    int holesBack = 0;
    for (const drelk::AgsRow& row : agsRows(back, "LOCA")) {
        ++holesBack;
        const QString id = cell(row, "LOCA_ID");
        if (id == added->identifier()) {
            EXPECT_EQ(cell(row, "LOCA_TYPE"), QStringLiteral("BH")) << "the type the user chose";
            EXPECT_EQ(cell(row, "LOCA_FDEP"), QString());
            continue;
        }
        ASSERT_TRUE(givenHoles.count(id)) << id.toStdString();
        const drelk::AgsRow& in = givenHoles.at(id);
        EXPECT_EQ(cell(row, "LOCA_TYPE"), cell(in, "LOCA_TYPE")) << id.toStdString();
        EXPECT_EQ(cell(row, "LOCA_GL"), QString()) << id.toStdString();
        EXPECT_EQ(cell(row, "LOCA_STAR"), cell(in, "LOCA_STAR")) << id.toStdString();
        if (id == QStringLiteral("R0003")) {
            EXPECT_EQ(cell(row, "LOCA_NATE"), QStringLiteral("502500.00"));
            EXPECT_EQ(cell(row, "LOCA_NATN"), QStringLiteral("6961000.00"));
        } else {
            EXPECT_EQ(cell(row, "LOCA_NATE"), cell(in, "LOCA_NATE")) << id.toStdString();
            EXPECT_EQ(cell(row, "LOCA_NATN"), cell(in, "LOCA_NATN")) << id.toStdString();
        }
        const QString fileDepth = cell(in, "LOCA_FDEP");
        const double reached = std::max(fileDepth.isEmpty() ? 0.0 : fileDepth.toDouble(), deepest[id]);
        EXPECT_EQ(cell(row, "LOCA_FDEP"), reached > 0 ? QString::number(reached, 'f', 2) : QString()) << id.toStdString();
    }
    EXPECT_EQ(holesBack, shape.holes + 1);

    // ABBR: each code written is listed once, with the file's own words where it gave them
    // and the standard's for D; none that nothing uses.
    std::map<std::pair<QString, QString>, QString> givenWords;
    for (const drelk::AgsRow& row : agsRows(given, "ABBR"))
        givenWords[{cell(row, "ABBR_HDNG"), cell(row, "ABBR_CODE")}] = cell(row, "ABBR_DESC");
    std::map<std::pair<QString, QString>, QString> wordsBack;
    for (const drelk::AgsRow& row : agsRows(back, "ABBR"))
        wordsBack[{cell(row, "ABBR_HDNG"), cell(row, "ABBR_CODE")}] = cell(row, "ABBR_DESC");
    const std::map<std::pair<QString, QString>, QString> expectedWords{
        {{"LOCA_TYPE", "BH"}, "Borehole"},
        {{"LOCA_TYPE", "CP"}, givenWords.at({"LOCA_TYPE", "CP"})},
        {{"LOCA_TYPE", "TP"}, givenWords.at({"LOCA_TYPE", "TP"})},
        {{"LOCA_TYPE", "WS"}, givenWords.at({"LOCA_TYPE", "WS"})},
        {{"SAMP_TYPE", "D"}, "Small disturbed sample"}};
    EXPECT_EQ(wordsBack, expectedWords);

    // A second start hands over to this one: the minimised window comes to the front.
    root()->showMinimized();
    ASSERT_TRUE(settle([&] { return root()->isMinimized(); }));
    EXPECT_TRUE(testing_support::awaitTask(kit::forwardDesktopLinks({}, kit::linksChannelName())));
    EXPECT_TRUE(settle([&] { return !root()->isMinimized() && root()->isVisible() && root()->isActiveWindow(); }))
        << "the running window is in front";
}

// A hole of another project chosen in the tree names its own project; what was typed in
// a hole's details and not saved is asked about when the window closes (its close
// button, Ctrl+Q): staying keeps it, saving is refused while a field does not read and
// then kept after a restart, discarding leaves the hole as stored.
TEST_F(Journey, TypedDetailsAreAskedAboutOnQuitAndTheWindowNamesTheHolesProject)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    root()->resize(1600, 1000);
    ASSERT_NO_FATAL_FAILURE(projectOpen(QStringLiteral("Rail corridor")));
    // The program's repository, that of the program started last.
    const auto repo = [&]() -> drelk::Repository& { return program->services->repository(); };
    const drelk::CreatedProject depot = testing_support::awaitTask(
        repo().createProject(kit::Json{{"name", "Depot"}}, kit::Json::object()));
    const QString x1 = testing_support::awaitTask(repo().createLocation(depot.log, {{"identifier", "X1"}}));
    ASSERT_TRUE(settle([&] { return workspace()->projects().size() == 2 && workspace()->holes().contains(x1); }));
    QString rail;
    for (const drelk::ProjectOnDevice& project : workspace()->projects())
        if (project.name() == QStringLiteral("Rail corridor"))
            rail = *project.uuid();

    // The summary of Rail corridor active, X1 clicked in the tree: the title and the
    // status bar name Depot.
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::summary, .projectUuid = rail}, true);
    ASSERT_TRUE(settle([&] { return activeKind() == DocumentKind::summary; }));
    auto* tree = root()->findChild<drelk::ProjectExplorer*>();
    ASSERT_TRUE(tree);
    QTest::mouseClick(tree->searchBox(), Qt::LeftButton);
    QTest::keyClicks(tree->searchBox(), QStringLiteral("X1"));
    QString x1Row;
    ASSERT_TRUE(settle([&] { return !(x1Row = holeRow(QStringLiteral("X1"))).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(clickTreeRow(x1Row));
    ASSERT_TRUE(settle([&] { return documents().choice().hole == x1; }));
    EXPECT_EQ(activeKind(), DocumentKind::summary);
    const auto title = [&] { return workspace()->titleBar()->titleLabel()->text(); };
    EXPECT_TRUE(settle([&] { return title().endsWith(QStringLiteral("Depot — X1")); })) << title().toStdString();
    EXPECT_FALSE(title().contains(QStringLiteral("Rail"))) << title().toStdString();
    const QString scope = workspace()->statusBar()->scopeText();
    EXPECT_TRUE(scope.startsWith(QStringLiteral("Working on: ")) && scope.contains(QStringLiteral("Depot"))
        && scope.endsWith(QStringLiteral("› X1")) && !scope.contains(QStringLiteral("Rail"))) << scope.toStdString();
    // In the dark theme nothing light shows beside the tree's search box or in the
    // splitters between the panes, as the window draws them.
    const auto darkFaces = [&] {
        if (!workspace() || !kit::themeIsDark(workspace()))
            return false;
        const QImage drawn = root()->grab().toImage();
        const auto dark = [&](QWidget* widget, QPoint at) {
            const QPoint in = widget->mapTo(root(), at) * drawn.devicePixelRatio();
            return drawn.pixelColor(in).lightness() < 128;
        };
        auto* tree = root()->findChild<drelk::ProjectExplorer*>();
        bool all = dark(tree, QPoint(2, tree->searchBox()->geometry().center().y()))
            && dark(tree->orderButton(), QPoint(1, tree->orderButton()->height() / 2));
        for (QWidget* splitter : workspace()->findChildren<QWidget*>(QStringLiteral("officeSplitter")))
            all = all && (!splitter->isVisible() || dark(splitter, QPoint(0, 0)));
        return all;
    };
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("21-tree-hole-over-a-summary"), darkFaces));

    // X1's details: an easting that is no number is refused at Save, as the grid refuses it.
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::details, .locationUuid = x1}, true);
    const auto form = [&]() -> drelk::HeaderFormView* { return shownIn<drelk::HeaderFormView>(root()); };
    const auto field = [&](const char* label) {
        return form() ? qobject_cast<QLineEdit*>(form()->fields()->input(QString::fromLatin1(label))) : nullptr;
    };
    const auto typeInto = [&](const char* label, const QString& text) {
        QLineEdit* line = field(label);
        ASSERT_TRUE(line) << label;
        QTest::mouseClick(line, Qt::LeftButton);
        line->selectAll();
        QTest::keyClicks(line, text);
    };
    const auto saveButton = [&]() -> QPushButton* {
        return form() ? form()->saveBar()->findChild<QPushButton*>(QStringLiteral("header-save")) : nullptr;
    };
    const auto stored = [&] {
        for (const drelk::LocationOnDevice& hole : testing_support::awaitTask(drelk::firstLocations(repo(), depot.log)))
            if (hole.location.uuid == x1)
                return hole.data();
        return kit::Json();
    };
    // The message the field shows under it.
    const auto fieldError = [&](const char* label) {
        const drelk::ControlView* view = form() ? form()->fields()->view(QString::fromLatin1(label)) : nullptr;
        return view ? view->control().error.value_or(QString()) : QString();
    };
    ASSERT_TRUE(settle([&] { return field("Easting") != nullptr; }, 30000));
    ASSERT_NO_FATAL_FAILURE(typeInto("Easting", QStringLiteral("abc")));
    ASSERT_NO_FATAL_FAILURE(click(saveButton()));
    EXPECT_TRUE(settle([&] { return fieldError("Easting") == QStringLiteral("\u201Cabc\u201D is not a number."); }))
        << fieldError("Easting").toStdString();
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Save changes"));
    EXPECT_FALSE(stored().contains("easting")) << stored().dump();
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("22-details-easting-refused"),
        [&] { return !fieldError("Easting").isEmpty(); }));

    // A final depth typed too, then another tab: the details' form goes, its draft stays.
    ASSERT_NO_FATAL_FAILURE(typeInto("Final depth", QStringLiteral("12.5")));
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::summary, .projectUuid = rail}, true);
    ASSERT_TRUE(settle([&] { return form() == nullptr; }));

    // The window's close button: asked; Stay keeps the window and the typing.
    const auto closeAsked = [&](const std::function<void()>& close) -> kit::OfficeDialog* {
        close();
        kit::OfficeDialog* asked = waitDialog();
        if (!asked)
            return nullptr;
        bool titled = false;
        for (QLabel* label : asked->findChildren<QLabel*>())
            titled = titled || label->text() == QStringLiteral("The details of X1 are not saved");
        EXPECT_TRUE(titled);
        EXPECT_TRUE(workspace() && workspace()->isVisible() && !workspace()->closedDown());
        return asked;
    };
    kit::OfficeDialog* asked = closeAsked([&] { root()->close(); });
    ASSERT_TRUE(asked);
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("23-quit-asks")));
    asked = dialogIn(root());
    ASSERT_TRUE(asked);
    ASSERT_NO_FATAL_FAILURE(clickText(asked, QStringLiteral("Stay")));
    ASSERT_TRUE(settle([&] { return dialogIn(root()) == nullptr; }));
    EXPECT_TRUE(root()->isVisible());
    EXPECT_FALSE(workspace()->closedDown());
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::details, .locationUuid = x1}, true);
    ASSERT_TRUE(settle([&] { return field("Final depth") != nullptr; }, 30000));
    EXPECT_EQ(field("Final depth")->text(), QStringLiteral("12.5"));
    EXPECT_EQ(field("Easting")->text(), QStringLiteral("abc"));

    // Ctrl+Q, Save and close: refused by the easting, so the window stays on X1's details
    // with the message under the field.
    ASSERT_NO_FATAL_FAILURE(activate());
    QTest::mouseClick(field("Final depth"), Qt::LeftButton);
    asked = closeAsked([&] { QTest::keyClick(focused(), Qt::Key_Q, Qt::ControlModifier); });
    ASSERT_TRUE(asked);
    ASSERT_NO_FATAL_FAILURE(clickText(asked, QStringLiteral("Save and close")));
    ASSERT_TRUE(settle([&] { return dialogIn(root()) == nullptr; }));
    ASSERT_TRUE(settle([&] { return !fieldError("Easting").isEmpty(); }));
    EXPECT_FALSE(workspace()->closedDown());
    EXPECT_EQ(documents().activeDocument()->locationUuid, x1);
    EXPECT_FALSE(stored().contains("final_depth")) << stored().dump();

    // The easting mended, the close button, Save and close: the window closes with both
    // saved, and after a restart they are there.
    ASSERT_NO_FATAL_FAILURE(typeInto("Easting", QStringLiteral("502500")));
    asked = closeAsked([&] { root()->close(); });
    ASSERT_TRUE(asked);
    QPointer<DesktopWorkspace> closing(workspace());
    ASSERT_NO_FATAL_FAILURE(clickText(asked, QStringLiteral("Save and close")));
    ASSERT_TRUE(settle([&] { return !closing || closing->closedDown(); }, 30000));
    EXPECT_EQ(kit::readNumber(stored(), "final_depth"), 12.5);
    EXPECT_EQ(kit::readNumber(stored(), "easting"), 502500.0);
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    root()->resize(1600, 1000);
    documents().show(drelk::DesktopDocument{.kind = DocumentKind::details, .locationUuid = x1}, true);
    ASSERT_TRUE(settle([&] { return field("Final depth") != nullptr && field("Final depth")->text() == "12.5"; }, 30000))
        << (field("Final depth") ? field("Final depth")->text().toStdString() : std::string("no form"));
    EXPECT_EQ(field("Easting")->text(), QStringLiteral("502500"));
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Saved"));

    // A new depth typed, the backstage's Quit, Discard: the window closes and the hole
    // keeps 12.5.
    ASSERT_NO_FATAL_FAILURE(typeInto("Final depth", QStringLiteral("13")));
    ASSERT_NO_FATAL_FAILURE(clickText(workspace()->officeWindow(), QStringLiteral("Project")));
    ASSERT_NO_FATAL_FAILURE(clickText(workspace()->officeWindow(), QStringLiteral("Quit")));
    shot(QStringLiteral("24-backstage-quit"));
    asked = closeAsked([&] { clickText(workspace()->officeWindow(), QStringLiteral("Quit")); });
    ASSERT_TRUE(asked);
    closing = workspace();
    ASSERT_NO_FATAL_FAILURE(clickText(asked, QStringLiteral("Discard")));
    ASSERT_TRUE(settle([&] { return !closing || closing->closedDown(); }, 30000));
    EXPECT_EQ(kit::readNumber(stored(), "final_depth"), 12.5);
}

} // namespace

// A file of holes of which half have no ground level, two of those far from any that
// has one, imported through the Import command: the 3D view from the ribbon draws the
// holes the levelled ones place, Oblique and Fit frame them, and Cut starts among their
// levels; in the dark theme the section's A3 sheet is light paper and names the grid.
TEST_F(Journey, TheSiteOfHolesWithoutLevelsIsFramedIn3dAndItsSectionPrintsLight)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    root()->resize(1600, 1000);
    ASSERT_NO_FATAL_FAILURE(projectOpen(QStringLiteral("Levels")));
    const drelk::ProjectOnDevice made = workspace()->projects().front();
    const QString project = *made.uuid(), log = made.investigations.front().uuid;
    drelk::Repository& repo = program->services->repository();
    testing_support::awaitTask(repo.updateLog(log, {{"title", "Stage 1"}, {"coordinate_system", "British National Grid"}}));

    // Ten holes 60 m apart, every other one levelled, and two far away without a level.
    QStringList lines;
    const auto row = [&](const QStringList& cells) { lines << QLatin1Char('"') + cells.join(QStringLiteral("\",\"")) + QLatin1Char('"'); };
    const auto group = [&](const QString& name, const QStringList& headings, const QStringList& units, const QStringList& types) {
        row({"GROUP", name});
        row(QStringList{"HEADING"} + headings);
        row(QStringList{"UNIT"} + units);
        row(QStringList{"TYPE"} + types);
    };
    group("PROJ", {"PROJ_ID", "PROJ_NAME"}, {"", ""}, {"ID", "X"});
    row({"DATA", "LEVELS", "Levels"});
    group("TRAN", {"TRAN_ISNO", "TRAN_AGS"}, {"", ""}, {"X", "X"});
    row({"DATA", "1", "4.0"});
    group("LOCA", {"LOCA_ID", "LOCA_TYPE", "LOCA_NATE", "LOCA_NATN", "LOCA_GL", "LOCA_FDEP"}, {"", "", "m", "m", "m", "m"},
          {"ID", "X", "2DP", "2DP", "2DP", "2DP"});
    const auto number = [](double value) { return QString::number(value, 'f', 2); };
    QStringList ids;
    for (int i = 0; i < 12; ++i) {
        const bool far = i >= 10;
        ids << (far ? QStringLiteral("FAR%1").arg(i - 9) : QStringLiteral("BH%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        row({"DATA", ids.back(), "CP", number(far ? 408000 - 300.0 * i : 412000 + 60.0 * (i % 5)),
             number(far ? 283000 : 286000 + 60.0 * (i / 5)), i % 2 == 0 && !far ? number(100 - 0.2 * i) : QString(),
             number(far ? 5 : 8)});
    }
    group("GEOL", {"LOCA_ID", "GEOL_TOP", "GEOL_BASE", "GEOL_DESC"}, {"", "m", "m", ""}, {"ID", "2DP", "2DP", "X"});
    for (int i = 0; i < 12; ++i)
        row({"DATA", ids[i], "0.00", number(i >= 10 ? 5 : 8), "Firm brown CLAY"});
    QFile file(saved.filePath(QStringLiteral("levels.ags")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    ASSERT_NO_FATAL_FAILURE(importWhole(file.fileName(), log, QStringLiteral("30-import-plan-levels")));

    // The 3D view from the ribbon: the far holes without a level are left out, the others drawn.
    ASSERT_NO_FATAL_FAILURE(ribbon(QStringLiteral("Data"), QStringLiteral("3D view")));
    drelk::Site3dPage* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = shownIn<drelk::Site3dPage>(root());
        const drelk::FenceScene* scene = page ? page->state().model().scene() : nullptr;
        return scene && page->state().restored() && scene->markers.size() == 10 && page->canvas()->isVisible();
    }, 60000)) << (page && page->state().model().scene() ? page->state().model().scene()->markers.size() : 0) << " holes drawn";
    for (const QString& press : {QStringLiteral("Oblique"), QStringLiteral("Fit")}) {
        click(press == QStringLiteral("Fit") ? page->fitButton() : page->presetButton(press));
        ASSERT_TRUE(settle([&] { return page->flight()->state() == QAbstractAnimation::Stopped; }));
        pause();
        const drelk::CameraBasis basis = page->state().model().camera()->basis(page->canvas()->width(), page->canvas()->height());
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const drelk::FenceMarker& hole : page->state().model().scene()->markers) {
            const std::optional<drelk::ViewPoint> collar = basis.project(hole.top);
            ASSERT_TRUE(collar) << press.toStdString();
            EXPECT_TRUE(QRectF(page->canvas()->rect()).contains(collar->point)) << press.toStdString();
            left = std::min(left, collar->point.x()), right = std::max(right, collar->point.x());
            top = std::min(top, collar->point.y()), bottom = std::max(bottom, collar->point.y());
        }
        EXPECT_TRUE(right - left > page->canvas()->width() * 0.4 || bottom - top > page->canvas()->height() * 0.4)
            << press.toStdString() << ": the holes fill the view";
    }
    ASSERT_NO_FATAL_FAILURE(shots(QStringLiteral("31-3d-levels-oblique-fit"), [&] {
        auto* shown = shownIn<drelk::Site3dPage>(root());
        return shown && shown->state().model().scene() && shown->canvas()->isVisible();
    }));
    // Cut ticked starts between the lowest base and the highest collar of the levelled holes.
    page = shownIn<drelk::Site3dPage>(root());
    ASSERT_TRUE(page);
    auto* cut = page->findChild<QCheckBox*>(QStringLiteral("site3dCut"));
    ASSERT_TRUE(cut);
    QTest::mouseClick(cut, Qt::LeftButton, {}, cut->rect().center());
    ASSERT_TRUE(settle([&] { return page->state().model().settings().cutAbove.has_value(); }));
    EXPECT_GE(*page->state().model().settings().cutAbove, 100 - 0.2 * 8 - 8);
    EXPECT_LE(*page->state().model().settings().cutAbove, 100.0);

    // In the dark theme, the section through the first row of holes, opened from the
    // palette, printed to its A3 sheet: the page is light and its title block names the grid.
    testing_support::awaitTask(repo.createSection(project,
        drelk::SectionDocument::create({}, {QPointF(411990, 286000), QPointF(412250, 286000)}, QStringLiteral("A-A"), 25).data,
        QStringLiteral("A-A")));
    kit::runDetached(program->preferences->setThemeMode(kit::ThemeMode::dark), "Dark theme");
    ASSERT_TRUE(settle([&] { return workspace() && kit::themeIsDark(workspace()); }));
    pause();
    ASSERT_NO_FATAL_FAILURE(palette(QStringLiteral("A-A")));
    drelk::SectionPage* section = nullptr;
    ASSERT_TRUE(settle([&] { return (section = shownIn<drelk::SectionPage>(root())) && section->editor().sticks().size() == 5; }, 30000));
    saves.answer = saved.filePath(QStringLiteral("A-A.pdf"));
    QAction* sheet = nullptr;
    for (QAction* action : section->toolbar()->exportButton()->menu()->actions())
        if (action->text() == QStringLiteral("A3 sheet (PDF)\u2026"))
            sheet = action;
    ASSERT_TRUE(sheet);
    sheet->trigger();
    ASSERT_TRUE(settle([&] { return QFile(*saves.answer).size() > 0; }, 30000));
    QFile pdfFile(*saves.answer);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const std::unique_ptr<Poppler::Document> pdf(Poppler::Document::loadFromData(pdfFile.readAll()));
    ASSERT_TRUE(pdf && pdf->numPages() == 1);
    const std::unique_ptr<Poppler::Page> first(pdf->page(0));
    EXPECT_TRUE(first->text(QRectF()).contains(QStringLiteral("British National Grid"))) << first->text(QRectF()).toStdString();
    const QImage paper = first->renderToImage(60, 60);
    ASSERT_FALSE(paper.isNull());
    paper.save(QStringLiteral(DRELK_ARTEFACTS "/journey/32-section-sheet-dark-theme.png"));
    double lightness = 0;
    int samples = 0;
    for (int y = 0; y < paper.height(); y += 4)
        for (int x = 0; x < paper.width(); x += 4, ++samples)
            lightness += paper.pixelColor(x, y).lightnessF();
    EXPECT_GT(lightness / samples, 0.85) << "the sheet is light paper";
}
