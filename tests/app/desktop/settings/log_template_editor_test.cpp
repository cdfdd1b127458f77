// The sheet template editor against the local server with boreholes on this computer:
// the picker, a copy of a built-in, edits of headings and scale edges, a new version
// reaching the holes whose project names the template, the preview's quiet spell on a
// fake clock, a sheet that cannot be drawn, import and export, and removal.
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/desktop/save_dialog.h"
#include "app/desktop/settings/log_template_editor_view.h"
#include "app/widgets/open_file.h"
#include "app/desktop/settings/page_images.h"
#include "app/desktop/settings/template_layout_view.h"
#include "app/log/document/template_layout_edits.h"
#include "core/src/json_values.h"

#include "settings_fixture.h"
#include "tests/server/fixture/scripted_server.h"

#include <QFile>
#include <QTemporaryDir>

using namespace settings_test;
using desktop_test::settle;
using drelk::LogTemplateEditorModel;
using drelk::LogTemplateEditorView;

namespace {

// Drives the template editor and its model through real dialogs, with an administrator's boreholes
// for the preview to draw. The fixture fills the administrator's database, and a helper starts the
// editor as a detached task and waits until its list, and as a rule its first drawing, are there.
// Tests then click and type in the dialog on top and read the result from the view's model, whose
// requests and drawings finish later, so they wait on model state before checking it. Time for the
// preview comes from a fake clock that moves only when a test advances it. The last test uses the
// model alone, against a server with scripted answers.
class LogTemplateEditorTest : public SettingsTest {
protected:
    // Each hole has its part: BH0 has no depth and must be passed over as the first choice, BH1 is
    // the one drawn and has a stratum, BH9 has a depth of -1 that makes drawing fail, and TP1 is a
    // trial pit that must not be offered. They go into the administrator's database only, so the
    // other user's computer stays without holes.
    void SetUp() override
    {
        const drelk::CreatedProject made
            = awaitTask(admin.repository.createProject(Json {{"name", "Riverside"}}, Json {{"number", "1"}}));
        project = made.project;
        awaitTask(admin.repository.createLocation(made.log, Json {{"identifier", "BH0"}, {"final_depth", 0}}, "h-0"));
        awaitTask(admin.repository.createLocation(made.log, Json {{"identifier", "BH1"}, {"final_depth", 6}}, "h-1"));
        awaitTask(admin.repository.createLocation(made.log, Json {{"identifier", "BH9"}, {"final_depth", -1}}, "h-9"));
        awaitTask(admin.repository.createLocation(made.log, Json {{"identifier", "TP1"}, {"final_depth", 2},
                                                                  {"location_type", "trial_pit"}}, "h-tp"));
        awaitTask(admin.repository.saveRecord({{"top_depth", 0}, {"bottom_depth", 6}, {"description", "Sandy CLAY"}},
                                              "h-1", "strata"));
    }

    // Opens the editor on the fake clock and waits for the list and the first drawing.
    LogTemplateEditorView* open(desktop_test::Window& w, Computer& who, bool drawn = true)
    {
        w.window.resize(1300, 900);
        // The lambda is a coroutine, so it captures nothing and takes all it needs as parameters:
        // those are kept in the coroutine's frame, while captures would go with the temporary
        // lambda. The clock is passed by reference and has to outlive the dialog, which is why it
        // belongs to the fixture.
        done = start([](QWidget* context, drelk::SettingsServices services, kit::Clock& clock) -> QCoro::Task<> {
            auto shown = kit::showOfficeDialogAny(context, [services, &clock](kit::OfficeDialog& dialog) {
                return new LogTemplateEditorView(dialog, services, clock);
            });
            co_await std::move(shown);
        }(w.page, who.services(), clock));
        LogTemplateEditorView* view = nullptr;
        // An EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value.
        // On failure the view may be null, so callers check it before use.
        EXPECT_TRUE(settle([&] {
            view = top(w) ? top(w)->findChild<LogTemplateEditorView*>() : nullptr;
            // Without a hole to draw, pages never come; such a test passes false for drawn and
            // waits for the list alone.
            return view && !view->model().loading && (!drawn || view->model().pages);
        }));
        return view;
    }
    static QStringList pickerTexts(const desktop_test::Window& w)
    {
        QStringList texts;
        if (auto* picker = found<QComboBox>(w, "Sheet"))
            for (int i = 0; i < picker->count(); ++i)
                texts << picker->itemText(i);
        return texts;
    }
    // Chooses an entry as a person would. In Qt, setCurrentIndex does not emit activated, which is
    // kept for the user's own choice, so the signal is emitted by hand. A text that is not in the
    // list fails here, but the ASSERT leaves only this helper and the calling test goes on.
    static void pick(QComboBox* box, const QString& text)
    {
        ASSERT_NE(box, nullptr);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    kit::FakeClock clock;
    QString project;
    std::shared_ptr<bool> done;
};

TEST_F(LogTemplateEditorTest, ACopyEditedAndSavedAsVersionTwoReachesTheProjectsHoles)
{
    desktop_test::Window w;
    LogTemplateEditorView* view = open(w, admin);
    ASSERT_NE(view, nullptr);
    LogTemplateEditorModel& m = view->model();
    EXPECT_EQ(pickerTexts(w).mid(0, 3), QStringList({"AS 1726 · built in", "TfNSW / RMS · built in",
                                                      "Standard Australia · built in"}));
    // The first hole with a depth is drawn, and only boreholes are offered, under the name
    // of a project that has no number yet.
    ASSERT_EQ(m.holes.size(), 3u);
    EXPECT_EQ(m.holes[*m.hole].label, "Riverside · BH1");
    EXPECT_EQ(view->saveButton()->text(), "Save");
    EXPECT_FALSE(view->saveButton()->isEnabled());

    click(found<QPushButton>(w, "Make a copy"));
    ASSERT_TRUE(settle([&] { return m.current() && !m.saving; }));
    EXPECT_EQ(m.current()->name, "AS 1726 (copy)");
    EXPECT_EQ(m.current()->baseKey, "as1726");
    // The copy's options hold its name and nothing else; the rest of the sheet comes from the
    // built-in named by baseKey. Edits add keys to these options one by one.
    EXPECT_EQ(m.current()->options, Json({{"name", "AS 1726 (copy)"}}));
    EXPECT_TRUE(pickerTexts(w).contains("AS 1726 (copy) · version 1"));
    EXPECT_EQ(view->saveButton()->text(), "Save version 2");
    // Version 1 is already on the server, so there is nothing to save until an edit is made.
    EXPECT_FALSE(view->saveButton()->isEnabled());

    // A slash between spaces stands for a line break in a one-line field: "Depth / (m)" is stored
    // as two lines.
    typeInto(found<QLineEdit>(w, "depth"), "Depth / (m)");
    EXPECT_EQ(m.options["headings"]["soil"]["depth"], "Depth\n(m)");
    QLineEdit* strength = found<QLineEdit>(w, "Strength scale edges, Is(50) MPa");
    // The cases run in order on the same field. Commas and spaces both separate, so the first text
    // gives four numbers. The second has a part that is no number and leaves the four as they
    // were. An empty field removes the key, which reads back as null, while separators alone store
    // an empty list.
    for (const auto& [text, stored] : std::vector<std::pair<QString, Json>> {
             {"0.1, 0.3 1,3", Json::array({0.1, 0.3, 1.0, 3.0})},
             {"0.1, x", Json::array({0.1, 0.3, 1.0, 3.0})},
             {"", Json()},
             {",,", Json::array()}}) {
        // Pasting makes one edit of each text. Typed key by key, "0.1, x" would pass through "0.1"
        // and replace the four stored edges before the bad part came.
        pasteInto(strength, text);
        EXPECT_EQ(m.options.value("strength_edges", Json()), stored) << text.toStdString();
    }
    // The last case left an empty list in the options; this takes the key out again, so the
    // heading is the edit that remains to be saved.
    pasteInto(strength, "");
    EXPECT_TRUE(view->saveButton()->isEnabled());
    shot(w.window, "template_editor_settings_light");

    // Unsaved edits are not dropped without a question.
    pick(found<QComboBox>(w, "Sheet"), "AS 1726 · built in");
    // dialogText and found look only at the dialog on top, so while the question is open they see
    // it and not the editor. Waiting for the text to go makes sure that the next lookups are in
    // the editor again.
    ASSERT_TRUE(settle([&] { return dialogText(w).contains("Drop your changes?"); }));
    click(found<QPushButton>(w, "Cancel"));
    ASSERT_TRUE(settle([&] { return !dialogText(w).contains("Drop your changes?"); }));
    EXPECT_TRUE(m.dirty);
    // The picker had already moved to the built-in when the question came; the model's choice must
    // still be the copy.
    EXPECT_EQ(m.chosenKey, m.current()->uuid);
    // Nor by Escape, which asks as Close does.
    QTest::keyClick(found<QLineEdit>(w, "depth"), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return dialogText(w).contains("Drop your changes?"); }));
    click(found<QPushButton>(w, "Cancel"));
    ASSERT_TRUE(settle([&] { return !dialogText(w).contains("Drop your changes?"); }));
    EXPECT_TRUE(m.dirty);
    EXPECT_TRUE(found<QLineEdit>(w, "depth")->isVisible());

    // The layout: the settings so far folded into the page, a column selected.
    click(found<QPushButton>(w, "Layout"));
    ASSERT_NE(view->layoutView(), nullptr);
    // Opening the layout puts a whole page under "base" in the options, so columns can be edited
    // there and not only by the settings' keys.
    EXPECT_TRUE(m.options.contains("base"));
    // The click below is worked out from the scale, so the page must have been fitted to the
    // window first.
    ASSERT_TRUE(settle([&] { return view->layoutView()->scale() > 0.5; }));
    // The left edge of the fifth soil column, in the template's own units. The click goes 3 units
    // inside it and 400 down, times the scale: with x = 50 and a scale of 0.8 that is pixel (42,
    // 320).
    const double x = kit::readNumber(drelk::TemplateLayoutEdits::columns(view->layoutView()->doc(), "soil")[4], "x").value_or(0);
    QTest::mouseClick(view->layoutView()->page(), Qt::LeftButton, {},
                      QPoint(int((x + 3) * view->layoutView()->scale()), int(400 * view->layoutView()->scale())));
    EXPECT_EQ(view->layoutView()->selection().column, 4);
    shot(w.window, "template_editor_layout_light");
    click(found<QPushButton>(w, "Settings"));
    // With a page of its own in the options, the settings side shows the note that an imported
    // template gets.
    EXPECT_TRUE(dialogText(w).contains("Imported from a file"));

    // Holes of a project that names the template print its newest version after the sync.
    const QString uuid = m.current()->uuid;
    awaitTask(admin.repository.updateProject(project, Json {{"log_options", {{"log_template", uuid.toStdString()}}}}));
    click(view->saveButton());
    ASSERT_TRUE(settle([&] { return !m.saving && m.current() && m.current()->version == 2; }));
    EXPECT_FALSE(m.dirty);
    EXPECT_TRUE(pickerTexts(w).contains("AS 1726 (copy) · version 2"));
    EXPECT_EQ(view->saveButton()->text(), "Save version 3");
    // The snapshot is built from the reference data passed to it, so the new version has to be
    // pulled and made current before it is asked for.
    admin.syncReference();
    const drelk::LogSnapshot snapshot = awaitTask(drelk::logSnapshotFor(admin.repository, admin.reference, m.holes[*m.hole].hole));
    EXPECT_EQ(snapshot.logTemplate->key, uuid);
    EXPECT_EQ(snapshot.logTemplate->version, 2);
    // The column is looked up by its key, as its place among the soil columns is not what is
    // tested. Its heading shows the stored line break as two printed lines.
    EXPECT_EQ(snapshot.logTemplate->soil.columns[size_t(std::distance(
                  snapshot.logTemplate->soil.columns.begin(),
                  std::find_if(snapshot.logTemplate->soil.columns.begin(), snapshot.logTemplate->soil.columns.end(),
                               [](const drelk::LogColumn& c) { return c.key == "depth"; })))]
                  .heading.lines,
              QStringList({"Depth", "(m)"}));

    // Removing asks first, then the built-in is chosen again.
    click(found<QPushButton>(w, "Remove"));
    // Both the editor and the question have a button called Remove. The question's text must be
    // there before the second click, or that click would land on the editor's button again.
    ASSERT_TRUE(settle([&] { return found<QPushButton>(w, "Remove") && dialogText(w).contains("Remove AS 1726 (copy)?"); }));
    click(found<QPushButton>(w, "Remove"));
    ASSERT_TRUE(settle([&] { return m.templates.empty() && m.chosenKey == "as1726"; }));
}

TEST_F(LogTemplateEditorTest, ThePreviewWaitsForAQuietSpellAndAFailedDrawingBlocksSaving)
{
    desktop_test::Window w(kit::Brightness::dark);
    LogTemplateEditorView* view = open(w, admin);
    ASSERT_NE(view, nullptr);
    LogTemplateEditorModel& m = view->model();
    click(found<QPushButton>(w, "Make a copy"));
    ASSERT_TRUE(settle([&] { return m.current() && !m.saving && m.pages; }));
    ASSERT_TRUE(settle([&] { return view->pages()->count() == 1; }));
    // generation goes up by one with each drawing started, so comparing it with this value tells
    // whether the preview has drawn again.
    const int drawn = m.generation;
    typeInto(found<QLineEdit>(w, "Soil sheet"), "BOREHOLE LOG");
    // The quiet spell is 350 ms: at 349 nothing has started, and one more millisecond starts the
    // drawing within advance itself. The clock stood still while the text was typed, so its twelve
    // letters bring one drawing and not twelve.
    clock.advance(std::chrono::milliseconds(349));
    QApplication::processEvents();
    EXPECT_EQ(m.generation, drawn);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m.generation, drawn + 1);
    ASSERT_TRUE(settle([&] { return m.pages && m.generation == drawn + 1; }));

    // Choosing another hole draws without a quiet spell: the clock is not advanced here, and still
    // the failure arrives.
    pick(found<QComboBox>(w, "Draw with"), "Riverside · BH9");
    ASSERT_TRUE(settle([&] { return m.problem.has_value(); }));
    EXPECT_TRUE(m.problem->startsWith("The sheet could not be drawn: ")) << m.problem->toStdString();
    EXPECT_TRUE(dialogText(w).contains(*m.problem));
    // The heading edit is unsaved, so it is the failed drawing alone that holds the button back.
    EXPECT_FALSE(view->saveButton()->isEnabled());
    shot(w.window, "template_editor_problem_dark");
    // Another hole does not draw while the failure stands; the next edit clears it.
    pick(found<QComboBox>(w, "Draw with"), "Riverside · BH1");
    typeInto(found<QLineEdit>(w, "Soil sheet"), "LOG");
    // The clock has not moved since the edit, so the problem goes with the edit itself and not
    // with a later drawing that succeeds.
    EXPECT_FALSE(m.problem);
    EXPECT_TRUE(view->saveButton()->isEnabled());
}

TEST_F(LogTemplateEditorTest, WithoutBoreholesNothingIsDrawn)
{
    desktop_test::Window w;
    // This user's computer has no holes and has not synced, so the editor is opened without
    // waiting for pages.
    LogTemplateEditorView* view = open(w, user, false);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(dialogText(w).contains("Add a borehole on this computer to see the sheet drawn."));
    EXPECT_FALSE(view->model().hole);
    EXPECT_EQ(view->model().generation, 0);
    // Not an administrator: no copies or imports.
    EXPECT_FALSE(found<QPushButton>(w, "Make a copy")->isEnabled());
    EXPECT_FALSE(found<QPushButton>(w, "Import…")->isEnabled());
}

TEST_F(LogTemplateEditorTest, ImportAndExportGoThroughTemplateFiles)
{
    desktop_test::Window w;
    LogTemplateEditorView* view = open(w, admin);
    ASSERT_NE(view, nullptr);
    LogTemplateEditorModel& m = view->model();
    QTemporaryDir files;
    // Writes a file into the temporary folder and returns its path. The QFile closes at the end of
    // the lambda, so the bytes are on disk before the editor reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    {
        // Answers the next file question with this path. It lives only in this block, so that the
        // second import can have its own answer.
        drelk::ScriptedOpenFile chosen(write("broken.json", R"({"key": "x"})"));
        click(found<QPushButton>(w, "Import…"));
        ASSERT_TRUE(settle([&] { return m.errorText.has_value(); }));
        EXPECT_TRUE(m.errorText->startsWith("That file is not a log sheet template that can print: ")) << m.errorText->toStdString();
        EXPECT_TRUE(m.templates.empty());
    }
    {
        // A complete built-in sheet without its name: the import has to take the name from the
        // file, ending included.
        Json nameless = drelk::LogTemplate::rms()->toJson();
        nameless.erase("name");
        drelk::ScriptedOpenFile chosen(write("Site sheet.json", QByteArray::fromStdString(nameless.dump())));
        click(found<QPushButton>(w, "Import…"));
        ASSERT_TRUE(settle([&] { return m.current() && !m.saving; }));
        EXPECT_EQ(m.current()->name, "Site sheet.json");
        // The base key is as1726 although the content is the RMS sheet; the file's own page is
        // carried whole under "base", as the next line checks.
        EXPECT_EQ(m.current()->baseKey, "as1726");
        EXPECT_EQ(m.options["base"]["header"], nameless["header"]);
        EXPECT_TRUE(dialogText(w).contains("Imported from a file. Saving makes a new version"));
    }
    drelk::ScriptedSaveDialog saving;
    saving.answer = files.filePath("exported.json");
    click(found<QPushButton>(w, "Export…"));
    ASSERT_TRUE(settle([&] { return !saving.asked.empty() && QFile::exists(*saving.answer); }));
    // The export adds ".json" to the template's name, which already ends so because it came from
    // the file name.
    EXPECT_EQ(saving.asked[0].suggestedName, "Site sheet.json.json");
    QFile exported(*saving.answer);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    const drelk::LogTemplate read = drelk::LogTemplate::fromJson(kit::parseJson(bytes.toStdString()));
    // Both sides pass through toJson, so what is compared is the template's content and not the
    // spacing of the file.
    EXPECT_EQ(read.toJson(), m.shownTemplate()->toJson());
}

// Joined to the templates' path, this identifier would lead from /api/v1/log-templates/ to
// /api/v1/sync/push, a different request altogether. The model must therefore refuse it before
// anything is sent, both on saving and on removing.
TEST_F(LogTemplateEditorTest, AnIdentifierThatIsNoUuidNeverReachesARequestPath)
{
    testing_support::ScriptedServer scripted;
    scripted.answer("GET", "/api/v1/log-templates",
                    {.body = R"({"templates": [{"uuid": "../sync/push", "name": "Odd", "base_key": "as1726"}], "can_edit": true})"});
    testing_support::TrustedCa scriptedCa(scripted.caFile());
    kit::Api api(scripted.origin());
    api.token = QStringLiteral("token");
    LogTemplateEditorModel model({api, admin.engine, admin.repository, admin.reference, admin.database}, clock);
    awaitTask(model.load());
    ASSERT_EQ(model.templates.size(), 1u);
    model.choose("../sync/push");
    model.setName("Odd sheet");
    // Saving is allowed as far as the edits go, so the refusal comes from save itself and not from
    // a disabled state.
    ASSERT_TRUE(model.canSave());
    awaitTask(model.save());
    EXPECT_EQ(model.errorText, "This template has no valid identifier on the server.");
    // The last request the server saw is still the GET that loaded the list, which shows that save
    // sent nothing after it.
    EXPECT_EQ(scripted.last().method, "GET");
    awaitTask(model.remove());
    EXPECT_EQ(scripted.last().method, "GET");
}

} // namespace
