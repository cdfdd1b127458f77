// The "New project" dialog offscreen over a real database, driven with keys and clicks:
// the blank-name refusal, similar projects opened instead, the creation of the project
// with its first investigation, and a failed write. Screenshots in light and dark.
#include "app/desktop/project/create_project_dialog.h"
#include "app/desktop/project/project_form.h"
#include "project_fixture.h"

#include "app/desktop/grid/elided_label.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace drelk;
using namespace project_test;

namespace {

// start() shows the dialog and keeps its task, the test types and clicks, and result() collects
// the outcome once a button has ended the dialog.
class CreateDialog : public ProjectTest {
protected:
    // Has to be kept while the dialog is open: it carries the answer, and result() takes it from
    // here.
    std::optional<QCoro::Task<std::optional<CreateProjectResult>>> task;

    // Gives null when the dialog does not appear, so callers assert the pointer before they use
    // it.
    CreateProjectDialog* start(kit::Brightness brightness = kit::Brightness::light)
    {
        open(nullptr, brightness, {1100, 900});
        task.emplace(showCreateProjectDialog(&window, services));
        CreateProjectDialog* dialog = nullptr;
        settle([&] { return (dialog = window.findChild<CreateProjectDialog*>()) != nullptr; });
        if (dialog)
            QApplication::processEvents();
        return dialog;
    }
    std::optional<CreateProjectResult> result()
    {
        // Moves the task out, so it can be called once for each start(). It waits for the dialog
        // to end: without Create, Cancel or another choice before it, there is nothing to wait
        // for. An empty result means cancelled.
        return testing_support::awaitTask(std::move(*task));
    }
    // The first key replaces the selected text. An empty text therefore changes nothing, as no key
    // is pressed.
    void type(CreateProjectDialog* dialog, const char* key, const QString& text)
    {
        QLineEdit* line = dialog->form()->line(key);
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(CreateDialog, BlankNameIsRefusedThenCreatesTheProjectAndItsInvestigation)
{
    project({{"name", "Depot"}}, {{"coordinate_system", "MGA2020 Zone 56"}, {"vertical_datum", "Local datum"}});
    // Taken after the first project is stored, so that only what the dialog queues is counted.
    const size_t before = mutations().size();
    CreateProjectDialog* dialog = start();
    ASSERT_TRUE(dialog);
    QApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), dialog->form()->line("name"));
    // The last investigation's coordinate system and datum, as texts of their own.
    EXPECT_EQ(dialog->form()->line("coordinate_system")->text(), "MGA2020 Zone 56");
    EXPECT_EQ(dialog->form()->line("vertical_datum")->text(), "Local datum");

    // The keyboard goes through the inputs in the form's order.
    QStringList order{window.focusWidget()->objectName()};
    // Nine tabs from the name visit the other nine inputs. Object names are compared, so a changed
    // tab order shows as a readable list.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        order << window.focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"name", "job_number", "client", "address", "city", "state", "zip_code",
                         "coordinate_system", "vertical_datum", "description"}));

    // The blank name is refused within the click: the message is there without waiting, and no
    // mutation is queued.
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->errorLabel()->text(), "Give the project a name.");
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(mutations().size(), before);
    type(dialog, "name", "North pit");
    // Typing a name takes the refusal away at once, before Create is pressed again. "North pit" is
    // not similar to "Depot", so no suggestion box opens either.
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    EXPECT_FALSE(dialog->similarBox()->isVisible());

    // Case and the full stop do not count in the comparison, so this text is recognised as the
    // existing "acme pty ltd".
    type(dialog, "client", "ACME Pty. Ltd");
    EXPECT_EQ(dialog->form()->clientHelp()->text(), "The existing client “acme pty ltd”");
    type(dialog, "job_number", "E24600.G03");
    type(dialog, "address", "1 Quay St");
    type(dialog, "city", "Hobart");
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    const auto made = result();
    ASSERT_TRUE(made);
    ASSERT_TRUE(std::holds_alternative<ProjectCreated>(*made));
    const QString uuid = projectUuidOf(*made);
    // The project and its investigation are two writes, but one sync request covers both.
    EXPECT_EQ(syncs, 1);

    const Json document = projectDocument(uuid);
    EXPECT_EQ(document["name"], "North pit");
    EXPECT_EQ(document["job_number"], "E24600.G03");
    // The form has separate inputs for street and city; the document keeps them joined by a comma
    // in one address.
    EXPECT_EQ(document["address"], "1 Quay St, Hobart");
    // The existing client's uuid is stored with the spelling that was typed, not with the name
    // already on record.
    EXPECT_EQ(document["client"], (Json{{"uuid", "u-acme"}, {"name", "ACME Pty. Ltd"}}));
    const ProjectOnDevice created = projectOnDevice(uuid);
    ASSERT_EQ(created.investigations.size(), 1u);
    const Json log = kit::decodeDocument(created.investigations[0].data);
    // The first investigation takes its title from the project's name, and the coordinate system
    // and datum go to it.
    EXPECT_EQ(log["title"], "North pit");
    EXPECT_EQ(log["coordinate_system"], "MGA2020 Zone 56");
    EXPECT_EQ(log["vertical_datum"], "Local datum");
    const auto queued = mutations();
    // One create for the project and one mutation for its investigation; anything beyond these two
    // would be an extra write.
    ASSERT_EQ(queued.size(), before + 2);
    EXPECT_EQ(mutationsOf(uuid).size(), 1u);
    EXPECT_EQ(mutationsOf(uuid)[0].operation, "create");
    EXPECT_EQ(mutationsOf(created.investigations[0].uuid).size(), 1u);
}

TEST_F(CreateDialog, SimilarProjectIsOpenedInsteadWritingNothing)
{
    // The number 1204 is the one shown as P-1204 in the summary below.
    const auto riverside = project({{"name", "Riverside Upgrade"}, {"address", "4 River Rd"}}, {}, 1204);
    project({{"name", "Northern Depot"}});
    const size_t before = mutations().size();
    CreateProjectDialog* dialog = start();
    ASSERT_TRUE(dialog);
    // Shares its first word with "Riverside Upgrade", which is enough for the box to open while
    // the name is still being typed.
    type(dialog, "name", "Riverside Stage 2");
    ASSERT_TRUE(dialog->similarBox()->isVisible());
    const QStringList shown = labels(dialog->similarBox());
    EXPECT_TRUE(shown.contains("Already on this computer — is it one of these?")) << shown.join(" | ").toStdString();
    auto* summary = dialog->similarBox()->findChild<QWidget*>("similarSummary");
    ASSERT_TRUE(summary);
    // The widget is looked up by object name as a plain QWidget, so the cast depends on the
    // summary staying an ElidedLabel.
    EXPECT_EQ(static_cast<ElidedLabel*>(summary)->text(), "P-1204 · Riverside Upgrade · 4 River Rd");
    auto* instead = button(dialog->similarBox(), "Open this one instead");
    ASSERT_TRUE(instead);
    QTest::mouseClick(instead, Qt::LeftButton);
    const auto chosen = result();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(std::holds_alternative<OpenExistingProject>(*chosen));
    EXPECT_EQ(projectUuidOf(*chosen), riverside.project);
    // Choosing an existing project only hands back its uuid: nothing is queued and no sync is
    // asked for.
    EXPECT_EQ(mutations().size(), before);
    EXPECT_EQ(syncs, 0);
}

TEST_F(CreateDialog, SuggestionsFillTheClientAndTheDatum)
{
    CreateProjectDialog* dialog = start();
    ASSERT_TRUE(dialog);
    type(dialog, "client", "harb");
    QCompleter* clients = dialog->form()->suggestions("client");
    // The popup opens some time after the last key, so it is waited for before its rows are
    // counted.
    ASSERT_TRUE(settle([&] { return clients->popup()->isVisible(); }));
    EXPECT_EQ(clients->completionModel()->rowCount(), 1);
    EXPECT_LE(clients->popup()->width(), 360);
    // Return in the popup takes the current row, so that row is set first. The choice brings the
    // client's uuid along with the name.
    clients->popup()->setCurrentIndex(clients->completionModel()->index(0, 0));
    QTest::keyClick(clients->popup(), Qt::Key_Return);
    EXPECT_EQ(dialog->form()->line("client")->text(), "Harbour Co");
    EXPECT_EQ(dialog->fields().clientUuid(), "u-harbour");
    EXPECT_EQ(dialog->form()->clientHelp()->text(), "An existing client");
    // The chosen uuid holds for the chosen text alone: one more key makes it "Harbour Co." and
    // drops the uuid.
    QTest::keyClick(dialog->form()->line("client"), Qt::Key_Period);
    EXPECT_FALSE(dialog->fields().clientUuid());

    type(dialog, "vertical_datum", "ahd");
    QCompleter* datums = dialog->form()->suggestions("vertical_datum");
    ASSERT_TRUE(settle([&] { return datums->popup()->isVisible(); }));
    EXPECT_EQ(datums->completionModel()->rowCount(), 2);
    dialog->cancelButton()->click();
    EXPECT_FALSE(result());
}

// Typing a name like an existing project's, a client and a refused create show and hide
// parts of the dialog: it keeps its size and place in a window of 1280 × 800.
TEST_F(CreateDialog, KeepsItsSizeAndPlaceWhileTyping)
{
    project({{"name", "Riverside Upgrade"}, {"address", "4 River Rd, Hobart"}}, {}, 1204);
    // Repeats the steps of start(), which would open a window of 1100 × 900; this test is about a
    // lower one.
    open(nullptr, kit::Brightness::light, {1280, 800});
    task.emplace(showCreateProjectDialog(&window, services));
    CreateProjectDialog* dialog = nullptr;
    ASSERT_TRUE(settle([&] { return (dialog = window.findChild<CreateProjectDialog*>()) != nullptr; }));
    QApplication::processEvents();
    auto* card = window.findChild<kit::OfficeDialog*>();
    ASSERT_TRUE(card);
    // Measured after the events have run, so that the first layout is finished and later
    // differences come from typing.
    const QRect opened = card->geometry();
    const auto steady = [&](const char* step) {
        // Layout changes are carried out through posted events. Without this the old geometry
        // would be compared and a jump missed.
        QApplication::processEvents();
        EXPECT_EQ(card->geometry(), opened) << step;
    };
    type(dialog, "name", "Riverside Stage 2");
    ASSERT_TRUE(dialog->similarBox()->isVisible());
    steady("similar projects shown");
    type(dialog, "client", "Harbour");
    steady("client typed");
    type(dialog, "name", "Quarry");
    ASSERT_FALSE(dialog->similarBox()->isVisible());
    steady("similar projects gone");
    QLineEdit* name = dialog->form()->line("name");
    name->selectAll();
    // Backspace empties the selected name, which type() cannot do with an empty text. Create then
    // shows the refusal.
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->errorLabel()->isVisible());
    steady("refused");
    screenshot(window, "create_steady_light");
    dialog->cancelButton()->click();
    EXPECT_FALSE(result());
}

TEST_F(CreateDialog, FailedWriteKeepsTheDialogAndWhatWasTyped)
{
    // Makes the database itself refuse the insert with a known text, so the test can follow that
    // text up to the dialog's message.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON projects BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    CreateProjectDialog* dialog = start();
    ASSERT_TRUE(dialog);
    type(dialog, "name", "North pit");
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // Unlike the blank name, this failure comes back from the database, so the message needs a
    // wait.
    ASSERT_TRUE(settle([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_TRUE(dialog->errorLabel()->text().startsWith("The project could not be saved: "));
    EXPECT_TRUE(dialog->errorLabel()->text().contains("the disk is full"));
    // After a failure the dialog must be usable again: both buttons work, the name is still there,
    // and no sync was asked for.
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->form()->line("name")->text(), "North pit");
    EXPECT_EQ(syncs, 0);

    // Once written, a failing sync request no longer keeps the dialog open.
    exec("DROP TRIGGER refuse");
    services.scheduleSync = [] { throw std::runtime_error("no engine"); };
    // The retry uses the name left in the form; nothing is typed between the two clicks.
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    const auto made = result();
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::holds_alternative<ProjectCreated>(*made));
    EXPECT_EQ(projectDocument(projectUuidOf(*made))["name"], "North pit");
}

TEST_F(CreateDialog, Screenshots)
{
    project({{"name", "Riverside Upgrade"}, {"address", "4 River Rd, Hobart"}}, {}, 1204);
    project({{"name", "Riverside Stage 1"}, {"client", nullptr}}, {});
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        CreateProjectDialog* dialog = start(brightness);
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        screenshot(window, "create_error_" + themeName(brightness));
        type(dialog, "name", "Riverside Stage 2");
        QApplication::processEvents();
        screenshot(window, "create_similar_" + themeName(brightness));
        type(dialog, "coordinate_system", "MGA2020");
        // The popup is a window of its own and would be missing from a picture of the main one. If
        // it does not open, the picture is skipped and the test goes on.
        if (settle([&] { return dialog->form()->suggestions("coordinate_system")->popup()->isVisible(); }))
            screenshot(*dialog->form()->suggestions("coordinate_system")->popup(), "create_suggestions_" + themeName(brightness));
        dialog->cancelButton()->click();
        EXPECT_FALSE(result());
        // Both passes share one window, so it is emptied for the next open(). The layout goes
        // first, as Qt does not accept a second one on a widget that has one. Only direct children
        // are listed: each deletes its own children, which would otherwise be deleted twice.
        delete window.layout();
        for (auto* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
    }
}
