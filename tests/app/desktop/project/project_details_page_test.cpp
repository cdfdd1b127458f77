// The project details page offscreen over a real database: one and several
// investigations, what a save writes, the dirty note until the project is sent, a project
// archived by a pull, the hole counts, the actions, an empty name and a failed write.
// Screenshots with one and with several investigations in light and dark.
#include "app/desktop/project/geology_units_editor.h"
#include "app/desktop/project/log_options_editor.h"
#include "app/desktop/project/project_details_page.h"
#include "app/desktop/project/project_form.h"
#include "project_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace drelk;
using namespace project_test;

namespace {

class DetailsPage : public ProjectTest {
protected:
    ProjectDetailsPage* page = nullptr;
    QStringList asked;
    ProjectPageActions actions{
        .newHole = [this](const QString& log, const QString& type) { asked << "hole " + log + " " + type; },
        .newLog = [this](const ProjectOnDevice& project) { asked << "log " + project.name(); },
        .archiveProject = [this](const ProjectOnDevice& project) { asked << "archive " + project.name(); },
        .exportAgs = {},
    };

    void show(const QString& uuid, kit::Brightness brightness = kit::Brightness::light)
    {
        page = new ProjectDetailsPage(services, uuid, actions);
        open(page, brightness, {1100, 1000});
        settle([&] { return page->shown() && page->unitsEditor(); });
        QApplication::processEvents();
    }
    // A project on the server with its first investigation, nothing queued.
    CreatedProject synced(Json fields, Json log = {{"coordinate_system", "MGA2020 Zone 55"}, {"vertical_datum", "AHD"}})
    {
        const CreatedProject made = project(fields, log, 41);
        exec("UPDATE investigations SET server_id = 77, dirty = 0, data = json_set(data, '$.number', 'INV-1') WHERE uuid = ?",
            {made.log});
        exec("DELETE FROM mutations");
        return made;
    }
    QString addLog(const QString& projectUuid, Json fields)
    {
        return testing_support::awaitTask(repo.createLog(projectUuid, fields));
    }
    QStringList menuEntries()
    {
        QStringList out;
        for (QAction* action : page->moreMenu()->actions())
            out << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return out;
    }
    QStringList rowTexts() { return labels(page->investigationRows()); }
    void typeInto(const char* key, const QString& text)
    {
        QLineEdit* line = page->form()->line(key);
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    void save()
    {
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        settle([&] { return !page->saving(); });
    }
    // Waits for the page to show the latest rows.
    bool shows(const std::function<bool()>& done) { return settle(done); }
};

} // namespace

// At 1280 wide with the tree and the strip pane open the page is 628 wide: the texts
// beside the buttons wrap, the buttons' do not.
// The client of the row as the server sends it back is shown.
TEST_F(DetailsPage, ButtonsKeepTheirTextsOnANarrowPageAndTheServersClientIsShown)
{
    const auto made = project({{"name", "Riverside Upgrade Stage 2 Northern Embankment"}},
        {{"coordinate_system", "MGA2020 Zone 55"}, {"vertical_datum", "AHD"}});
    Json document = projectDocument(made.project);
    document.erase("client");
    document["client_name"] = "Harbour Co";
    document["client_uuid"] = "u-harbour";
    exec("UPDATE projects SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), made.project});
    struct Case {
        int width;
        kit::Brightness brightness;
    };
    for (const Case& c : std::vector<Case>{{628, kit::Brightness::light}, {628, kit::Brightness::dark}}) {
        SCOPED_TRACE(c.width);
        delete page;
        page = new ProjectDetailsPage(services, made.project, actions);
        open(page, c.brightness, {c.width, 800});
        ASSERT_TRUE(settle([&] { return page->shown() && button(page->header(), "New test pit") != nullptr &&
                                        button(page->investigationRows(), "+ Test pit") != nullptr; }));
        typeInto("job_number", "24-118");
        QApplication::processEvents();
        EXPECT_EQ(page->form()->line("client")->text(), "Harbour Co");
        int buttons = 0;
        for (auto* shown : page->findChildren<QPushButton*>()) {
            if (!shown->isVisibleTo(&window))
                continue;
            ++buttons;
            EXPECT_GE(shown->width(), shown->sizeHint().width()) << shown->text().toStdString();
            EXPECT_LE(shown->mapTo(&window, QPoint(shown->width(), 0)).x(), window.width()) << shown->text().toStdString();
        }
        EXPECT_GE(buttons, 6);
        // Nothing on the page is wider than its room, a geology unit's row neither: no
        // sideways scrolling.
        QAbstractButton* addUnit = button(page, "+ Unit");
        ASSERT_TRUE(addUnit);
        QTest::mouseClick(addUnit, Qt::LeftButton);
        auto* scroll = page->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        QApplication::processEvents();
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        screenshot(window, QStringLiteral("details_narrow_%1_").arg(c.width) + themeName(c.brightness));
        // The geology units and the log options further down.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        screenshot(window, QStringLiteral("details_narrow_%1_options_").arg(c.width) + themeName(c.brightness));
    }
}

// The page of a project just made, and of one whose investigations come and go: every box
// of the form stands at its full height.
TEST_F(DetailsPage, TheFormsBoxesStandWholeRightAfterTheProjectIsMade)
{
    const auto made = project({{"name", "Quarry"}, {"client", "Harbour Co"}}, {{"title", "Stage 1"}});
    show(made.project);
    const auto whole = [&] {
        for (const char* key : {"name", "job_number", "client", "address", "city"}) {
            QLineEdit* line = page->form()->line(key);
            if (!line || line->height() < line->sizeHint().height())
                return false;
        }
        return true;
    };
    const auto heights = [&] {
        std::string out;
        for (const char* key : {"name", "job_number", "client", "address", "city"})
            out += std::string(key) + " " + std::to_string(page->form()->line(key)->height()) + "/"
                + std::to_string(page->form()->line(key)->sizeHint().height()) + "  ";
        return out;
    };
    EXPECT_TRUE(whole()) << heights();
    screenshot(window, "details_just_made_light");
    // A second investigation: the coordinates leave the form, which is built again.
    addLog(made.project, {{"title", "Stage 2"}});
    ASSERT_TRUE(shows([&] { return !page->form()->line("coordinate_system"); }));
    EXPECT_TRUE(whole()) << heights();
    screenshot(window, "details_second_log_light");
}

TEST_F(DetailsPage, OneInvestigation)
{
    const auto made = synced({{"name", "North pit"}, {"number", "P-2041"}});
    addHole(QStringLiteral("h1"), made.log, {{"identifier", "BH01"}});
    show(made.project);
    ASSERT_TRUE(page->shown());
    EXPECT_TRUE(page->header()->findChild<QLabel*>("projectNumber")->text() == "P-2041");
    // The make buttons follow the investigations, which come after the project.
    EXPECT_TRUE(shows([&] { return button(page->header(), "New borehole") != nullptr; }));
    EXPECT_TRUE(button(page->header(), "New test pit"));
    EXPECT_EQ(menuEntries(), (QStringList{"New investigation (stage)…", "Export AGS4…", "—", "Archive project…"}));
    ASSERT_TRUE(page->form()->line("coordinate_system"));
    EXPECT_EQ(page->form()->line("vertical_datum")->text(), "AHD");
    ASSERT_TRUE(shows([&] { return rowTexts().contains("1 hole"); })) << rowTexts().join(" | ").toStdString();
    EXPECT_TRUE(rowTexts().contains("INV-1"));
    EXPECT_TRUE(rowTexts().contains("MGA2020 Zone 55 · AHD"));
    EXPECT_FALSE(page->dirtyNote()->isVisible());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    ASSERT_TRUE(page->optionsEditor());
    // The wrapped rows of choices take their height in the scrolled page: the last choice
    // stands above the tick box.
    const LogOptionsEditor* options = page->optionsEditor();
    const QWidget* last = options->choice("pp_as");
    ASSERT_TRUE(last);
    EXPECT_LT(last->mapTo(options, QPoint(0, last->height())).y(), options->eohTick()->mapTo(options, QPoint(0, 0)).y());
    screenshot(window, "details_one_light");

    QTest::mouseClick(button(page->header(), "New test pit"), Qt::LeftButton);
    QTest::mouseClick(button(page->investigationRows(), "+ Borehole"), Qt::LeftButton);
    EXPECT_EQ(asked, (QStringList{"hole " + made.log + " trial_pit", "hole " + made.log + " borehole"}));
    // Without an AGS export in this build the page says so.
    page->moreMenu()->actions()[1]->trigger();
    EXPECT_EQ(bars->shownText(), ProjectDetailsPage::agsMissing);
}

TEST_F(DetailsPage, SeveralInvestigationsAndAFinalOne)
{
    const auto made = synced({{"name", "North pit"}});
    addLog(made.project, {{"title", "Stage 2"}, {"status", "final"}});
    show(made.project);
    ASSERT_TRUE(page->shown());
    EXPECT_EQ(page->shown()->investigations.size(), 2u);
    EXPECT_FALSE(page->form()->line("coordinate_system"));
    EXPECT_FALSE(page->form()->line("vertical_datum"));
    EXPECT_FALSE(button(page->header(), "New borehole"));
    EXPECT_FALSE(button(page->header(), "New test pit"));
    EXPECT_EQ(menuEntries(), (QStringList{"New investigation (stage)…", "—", "Archive project…"}));
    // The rows follow the hole counts, which may come after the page is shown; the rows
    // they replace go after the event that built them.
    EXPECT_TRUE(shows([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page->investigationRows()->findChildren<QPushButton*>().size() == 2 && rowTexts().contains("final");
    }));
    const QStringList rows = rowTexts();
    EXPECT_TRUE(rows.contains("final")) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.contains("New investigation"));
    EXPECT_TRUE(rows.contains("0 holes"));
    screenshot(window, "details_several_light");

    page->moreMenu()->actions().last()->trigger();
    EXPECT_EQ(asked, QStringList{"archive North pit"});
}

TEST_F(DetailsPage, OneFinalInvestigationHasNoHoleButtons)
{
    const auto made = synced({{"name", "North pit"}}, {{"status", "final"}});
    show(made.project);
    EXPECT_FALSE(button(page->header(), "New borehole"));
    // The rows follow the hole counts, which may come after the page is shown.
    EXPECT_TRUE(shows([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return rowTexts().contains("final");
    })) << rowTexts().join(" | ").toStdString();
    EXPECT_TRUE(page->investigationRows()->findChildren<QPushButton*>().isEmpty());
    // The single investigation's AGS export is still offered, under the project's number.
    QString exported;
    actions.exportAgs = [&](QWidget*, const QString& file, const QString& log) { exported = file + " " + log; };
    delete page;
    show(made.project);
    page->moreMenu()->actions()[1]->trigger();
    EXPECT_EQ(exported, "P-41 " + made.log);
}

TEST_F(DetailsPage, SaveWritesOnlyWhatChanged)
{
    const auto made = synced({{"name", "North pit"}});
    show(made.project);
    typeInto("vertical_datum", "Local datum");
    EXPECT_TRUE(page->saveButton()->isEnabled());
    save();
    EXPECT_EQ(mutationsOf(made.log).size(), 1u);
    EXPECT_TRUE(mutationsOf(made.project).empty());
    EXPECT_EQ(logDocument(made.log)["vertical_datum"], "Local datum");
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->dirtyNote()->isVisible());
    EXPECT_EQ(syncs, 1);

    typeInto("name", "North quarry");
    save();
    EXPECT_EQ(mutationsOf(made.project).size(), 1u);
    EXPECT_EQ(mutationsOf(made.log).size(), 1u);
    EXPECT_EQ(projectDocument(made.project)["name"], "North quarry");
    // The dirty note until the project is sent.
    ASSERT_TRUE(settle([&] { return page->dirtyNote()->isVisible(); }));
    exec("UPDATE projects SET dirty = 0 WHERE uuid = ?", {made.project});
    EXPECT_TRUE(settle([&] { return !page->dirtyNote()->isVisible(); }));
}

TEST_F(DetailsPage, AnAbsentCoordinateSystemIsNotShownAsTheInvestigations)
{
    const auto made = synced({{"name", "North pit"}}, Json::object());
    show(made.project);
    EXPECT_EQ(page->form()->line("coordinate_system")->text(), "");
    EXPECT_EQ(page->form()->line("coordinate_system")->placeholderText(), "GDA2020 / MGA");
    EXPECT_EQ(page->form()->line("vertical_datum")->placeholderText(), "AHD");
    typeInto("city", "Hobart");
    save();
    EXPECT_TRUE(mutationsOf(made.log).empty());
    EXPECT_FALSE(logDocument(made.log).contains("coordinate_system"));
}

TEST_F(DetailsPage, TypingOutlivesNewListsAndAnArchivedProjectGoes)
{
    const auto made = synced({{"name", "North pit"}});
    show(made.project);
    typeInto("job_number", "E24600");
    addHole(QStringLiteral("h1"), made.log, {{"identifier", "BH01"}});
    ASSERT_TRUE(shows([&] { return rowTexts().contains("1 hole"); }));
    EXPECT_EQ(page->form()->line("job_number")->text(), "E24600");
    EXPECT_TRUE(page->saveButton()->isEnabled());

    exec("UPDATE projects SET data = json_set(data, '$.is_archived', json('true')) WHERE uuid = ?", {made.project});
    ASSERT_TRUE(settle([&] { return page->goneNote()->isVisible(); }));
    EXPECT_EQ(page->goneNote()->text(), "This project is no longer on this computer (archived, or taken off in the office).");
}

TEST_F(DetailsPage, EmptyNameAndAFailedWriteAreTold)
{
    const auto made = synced({{"name", "North pit"}});
    show(made.project);
    typeInto("name", " ");
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    EXPECT_EQ(bars->shownText(), "A project needs a name.");
    EXPECT_TRUE(mutationsOf(made.project).empty());

    exec("CREATE TRIGGER refuse BEFORE UPDATE ON projects BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    typeInto("name", "North quarry");
    save();
    EXPECT_TRUE(bars->shownText().startsWith("Not saved: ")) << bars->shownText().toStdString();
    EXPECT_TRUE(bars->shownText().contains("the disk is full"));
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(syncs, 0);
}

TEST_F(DetailsPage, ScreenshotsDark)
{
    const auto one = synced({{"name", "North pit"}, {"geology_units", Json::array({{{"code", "SW"}, {"colour", "#C8B28A"}}})}});
    show(one.project, kit::Brightness::dark);
    screenshot(window, "details_one_dark");
    page->moreMenu()->popup(window.mapToGlobal(QPoint(700, 60)));
    ASSERT_TRUE(settle([&] { return page->moreMenu()->isVisible(); }));
    screenshot(*page->moreMenu(), "details_more_menu_dark");
    page->moreMenu()->hide();
    delete page;
    const auto several = project({{"name", "Harbour wall"}, {"client_name", "Harbour Co"}}, {{"coordinate_system", "MGA94 Zone 55"}});
    addLog(several.project, {{"title", "Stage 2"}, {"status", "final"}});
    show(several.project, kit::Brightness::dark);
    screenshot(window, "details_several_dark");
}
