// The assign units dialog over a real database, by keys and mouse: skipping a legend,
// a new unit's code and name with the problem and Apply following each keystroke, Apply
// and Undo from the undo bar with the database read back, and a failed Apply that keeps
// the dialog and its choices.
#include "app/data/site3d/unit_assignment_rows.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/site3d/assign_units_dialog.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QComboBox>
#include <QLineEdit>

using namespace drelk;
using namespace fence_test;

namespace {

// Works the dialog that gives strata their units, with a local server for the sync behind it. Both
// tests wait for the project's row from a watch, open the dialog, find its view and reach the
// boxes and fields by legend key. What was saved is read back from the database by strataUnits and
// unitCodes, not from the view. The dialog, the writes and the sync go on in the event loop, so a
// settle or an awaited task has to come before a check on their results.
class AssignUnitsTest : public testing::Test {
protected:
    // Declared before ca, which is built from this server's certificate file; members are made in
    // the order they are declared.
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

// These keys have to match the ones the view looks its boxes and fields up by.
const QString clay = QStringLiteral("clay|natural");
const QString sandstone = QStringLiteral("sandstone|natural");

kit::OfficeDialog* openDialog(QWidget& window)
{
    // A finished dialog can still be a child of the window, so it is passed over. Null means that
    // none is open, which the tests use to see that Apply closed it.
    for (auto* d : window.findChildren<kit::OfficeDialog*>())
        if (!d->isFinished())
            return d;
    return nullptr;
}

AssignUnitsView* viewOf(QWidget& window)
{
    // Null while the dialog or its view is not there yet, so it can be polled inside settle.
    kit::OfficeDialog* dialog = openDialog(window);
    return dialog ? dialog->findChild<AssignUnitsView*>() : nullptr;
}

// Each hole's strata by pattern and unit, and the project's unit codes.
std::vector<std::pair<QString, QString>> strataUnits(Computer& computer, const QString& project)
{
    std::optional<ProjectOnDevice> row;
    // The watch is held in a variable so that it lives through the wait below. The project must
    // exist, because row is read after the wait without another check.
    auto watch = computer.repo().watchProjects([&](const std::vector<ProjectOnDevice>& projects) {
        for (const ProjectOnDevice& p : projects)
            if (p.uuid() == project)
                row = p;
    });
    settle([&] { return row.has_value(); });
    std::vector<std::pair<QString, QString>> out;
    // A missing key and a value that is not a string both read as empty, so a stratum without a
    // unit compares equal to "" either way.
    const auto text = [](const Json& stratum, const char* key) {
        const auto it = stratum.find(key);
        return it != stratum.end() && it->is_string() ? kit::toQString(it->get<std::string>()) : QString();
    };
    for (const StratumEntry& entry : awaitTask(unitAssignmentRows(computer.repo(), *row)))
        out.emplace_back(text(entry.stratum, "graphic_pattern"), text(entry.stratum, "geology_unit"));
    // Sorted by pattern and then unit, so the result does not depend on the order of the rows.
    std::sort(out.begin(), out.end());
    return out;
}

QStringList unitCodes(Computer& computer, const QString& project)
{
    // SQLite's json_extract gives the array as JSON text, or NULL when the project has no units.
    const std::optional<kit::SqlValue> data = awaitTask(computer.services->database().call([project](kit::Connection& c) {
        return c.queryValue("SELECT json_extract(data, '$.geology_units') FROM projects WHERE uuid = ?", {project});
    }));
    QStringList codes;
    // NULL or no row gives an empty list instead of a parse error. Codes keep the order of the
    // array, so SW before CL1 matters when lists are compared.
    if (data && std::holds_alternative<QString>(data->variant()))
        for (const Json& unit : Json::parse(std::get<QString>(data->variant()).toStdString()))
            codes << kit::toQString(unit.value("code", std::string()));
    return codes;
}

// Awaits the dialog and drops its result, which makes a task without a value for runDetached. The
// builder is taken by value, so the coroutine has its own while the dialog is open.
QCoro::Task<> shown(QWidget* page, kit::OfficeDialogBuilder builder)
{
    auto showing = showDesktopDialog<AppliedUnits>(page, std::move(builder));
    co_await std::move(showing);
}

void retype(QLineEdit* field, const QString& text)
{
    // Selects all, deletes and types, so the view hears real keystrokes. With an empty text
    // nothing is typed and the field is left empty.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

TEST_F(AssignUnitsTest, SkipANewUnitApplyAndUndoByKeysAndMouse)
{
    Computer computer(server);
    const Site s = site(computer);
    // Both passes use the same site. The light one ends with Undo, so the dark one again starts
    // with SW as the only unit and no stratum assigned.
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        auto* page = new QWidget;
        parts.put(page);
        std::optional<ProjectOnDevice> project;
        auto watch = computer.repo().watchProjects([&](const std::vector<ProjectOnDevice>& projects) {
            for (const ProjectOnDevice& p : projects)
                if (p.uuid() == s.project)
                    project = p;
        });
        ASSERT_TRUE(settle([&] { return project.has_value(); }));
        // Detached, because the test has to go on and work the dialog while it is open.
        kit::runDetached(showAssignUnitsDialog(page, *computer.services, *project, kit::Clock::system()), "dialog");
        AssignUnitsView* view = nullptr;
        ASSERT_TRUE(settle([&] { return (view = viewOf(parts.window)) != nullptr; }));
        ASSERT_NE(view->choiceBox(clay), nullptr);
        ASSERT_NE(view->choiceBox(sandstone), nullptr);

        // Skip the sandstone by keys: the last entry.
        view->choiceBox(sandstone)->setFocus();
        QTest::keyClick(view->choiceBox(sandstone), Qt::Key_End);
        EXPECT_EQ(view->choiceBox(sandstone)->currentText(), UnitAssignment::skipLabel);
        // No value is how the model holds a skipped legend.
        EXPECT_FALSE(view->model().choice(sandstone).has_value());

        // The clay takes a new unit; the problem and Apply follow the code as it is typed.
        ASSERT_FALSE(view->model().fresh().empty());
        ASSERT_TRUE(view->codeField(clay)->isVisible());
        retype(view->codeField(clay), "");
        EXPECT_EQ(view->problemLabel()->text(), "A new unit needs a code.");
        EXPECT_FALSE(view->applyButton()->isEnabled());
        // Typed into the field just emptied. SW is the code the project already has, so the
        // problem changes from a missing code to a taken one.
        QTest::keyClicks(view->codeField(clay), "SW");
        EXPECT_TRUE(view->problemLabel()->text().startsWith("The project already has a unit SW"))
            << view->problemLabel()->text().toStdString();
        EXPECT_FALSE(view->applyButton()->isEnabled());
        if (brightness == kit::Brightness::dark)
            drelk::test::screenshot(parts.window, QStringLiteral("site3d"), QStringLiteral("assign_units_problem_dark"));
        else
            drelk::test::screenshot(parts.window, QStringLiteral("site3d"), QStringLiteral("assign_units_problem"));
        retype(view->codeField(clay), brightness == kit::Brightness::dark ? "CL2" : "CL1");
        retype(view->nameField(clay), "Soft clay");
        EXPECT_FALSE(view->problemLabel()->isVisible());
        EXPECT_TRUE(view->applyButton()->isEnabled());
        // The entry in the choice box follows the code typed beside it.
        EXPECT_TRUE(view->choiceBox(clay)->currentText().startsWith("New: CL")) << view->choiceBox(clay)->currentText().toStdString();
        if (brightness == kit::Brightness::dark)
            break; // the dark pass only looks
        // Apply and Undo each send their writes with the next sync, which they schedule.
        kit::SyncEngine& engine = computer.services->sync();
        // The last sync time is captured when this lambda is made, so it has to be made before the
        // click. Made later, it could miss a sync that had already ended and wait for another.
        const auto synced = [&engine, before = engine.lastSyncedAt()] {
            return settle([&] { return !engine.syncing() && engine.lastSyncedAt() != before; });
        };
        QTest::mouseClick(view->applyButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return !openDialog(parts.window); }));
        ASSERT_TRUE(settle([&] { return parts.bars->shownText().startsWith("Gave 4 strata a unit"); }))
            << parts.bars->shownText().toStdString();
        const std::vector<std::pair<QString, QString>> given = strataUnits(computer, s.project);
        // Just the clay gets the new unit; the skipped sandstone stays without one.
        for (const auto& [pattern, unit] : given)
            EXPECT_EQ(unit, pattern == "clay" ? "CL1" : "") << pattern.toStdString();
        EXPECT_EQ(unitCodes(computer, s.project), QStringList({"SW", "CL1"}));
        EXPECT_TRUE(synced());
        // A second lambda, because the time to compare with is now that of the sync after Apply.
        // The first would be satisfied at once by that sync.
        const auto undone = [&engine, before = engine.lastSyncedAt()] {
            return settle([&] { return !engine.syncing() && engine.lastSyncedAt() != before; });
        };

        // Undo from the bar, confirmed in its question.
        ASSERT_NE(parts.bars->actionButton(), nullptr);
        QTest::mouseClick(parts.bars->actionButton(), Qt::LeftButton);
        QPushButton* confirm = nullptr;
        // Searched inside the open dialog, so the button found is the one in the question and not
        // the one on the bar.
        ASSERT_TRUE(settle([&] {
            if (kit::OfficeDialog* d = openDialog(parts.window))
                for (auto* b : d->findChildren<QPushButton*>())
                    if (b->text() == "Undo")
                        confirm = b;
            return confirm != nullptr;
        }));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Undo also takes away the unit that Apply added, not just the strata's link to it.
        ASSERT_TRUE(settle([&] { return unitCodes(computer, s.project) == QStringList({"SW"}); }));
        for (const auto& [pattern, unit] : strataUnits(computer, s.project))
            EXPECT_EQ(unit, "") << pattern.toStdString();
        EXPECT_TRUE(undone());
    }
}

TEST_F(AssignUnitsTest, AFailedApplySaysWhyAndKeepsTheChoices)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    auto* page = new QWidget;
    parts.put(page);
    std::optional<ProjectOnDevice> project;
    auto watch = computer.repo().watchProjects([&](const std::vector<ProjectOnDevice>& projects) {
        for (const ProjectOnDevice& p : projects)
            if (p.uuid() == s.project)
                project = p;
    });
    ASSERT_TRUE(settle([&] { return project.has_value(); }));
    const std::vector<StratumEntry> rows = awaitTask(unitAssignmentRows(computer.repo(), *project));
    // Built here, so that the view can be given a save function that fails.
    UnitAssignment model(rows, project->geologyUnits(), [](const QString& c) { return c; },
                         [](const QString&) { return QString(); });
    int writes = 0;
    kit::runDetached(
        shown(page,
                                        [&](kit::OfficeDialog& dialog) -> QWidget* {
                                            return new AssignUnitsView(dialog, model, [&](UnitAssignmentWrites) -> QCoro::Task<> {
                                                // Counted before the throw, so the test can tell
                                                // that the save was reached.
                                                ++writes;
                                                throw std::runtime_error("disk full");
                                                // Never reached, but it makes the lambda a
                                                // coroutine: the exception is kept in the task and
                                                // comes out where the view awaits it, not from the
                                                // call itself.
                                                co_return;
                                            });
                                        }),
        "dialog");
    AssignUnitsView* view = nullptr;
    ASSERT_TRUE(settle([&] { return (view = viewOf(parts.window)) != nullptr; }));
    view->choiceBox(sandstone)->setFocus();
    QTest::keyClick(view->choiceBox(sandstone), Qt::Key_End);
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    // Not busy is also true before the save begins, so the count is needed to know that it ran and
    // ended.
    ASSERT_TRUE(settle([&] { return !view->busy() && writes == 1; }));
    EXPECT_EQ(view->errorLabel()->text(), "Not saved: disk full");
    // Apply is ready for another try, with its usual text.
    EXPECT_TRUE(view->applyButton()->isEnabled());
    EXPECT_EQ(view->applyButton()->text(), "Apply");
    // The sandstone is still skipped after the failure, so the choice need not be made again.
    EXPECT_FALSE(view->model().choice(sandstone).has_value());
    EXPECT_NE(openDialog(parts.window), nullptr);
    // Read from the database: the clay's new unit was not added to the project.
    EXPECT_EQ(unitCodes(computer, s.project), QStringList({"SW"}));
}
