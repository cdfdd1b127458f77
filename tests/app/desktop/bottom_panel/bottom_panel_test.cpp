// The bottom panel over a real database: what it shows for each kind of active document,
// its tab row, and where a click on a finding leads.

#include "app/desktop/bottom_panel/bottom_panel.h"
#include "app/desktop/bottom_panel/centred_message.h"
#include "app/desktop/bottom_panel/checks_list.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/desktop_layout.h"
#include "app/desktop/preview/header_dialog.h"
#include "app/log/site3d/site3d_checks.h"
#include "tests/app/desktop/preview/preview_fixture.h"

#include <QVBoxLayout>

namespace {

using namespace preview_test;
using drelk::BottomPanel;
using drelk::DesktopDocument;
using drelk::DocumentKind;

// Sets up two boreholes, h1 (BH1, 10 deep) and h2 (BH2, no depth given), and helpers that read the
// panel as a user would: tab names, the centred message, the rows of findings. The panel is not
// made in SetUp; each test calls makePanel when it is ready, so it can first store a tab or change
// the holes.
class BottomPanelTest : public PreviewTest {
protected:
    std::unique_ptr<drelk::DesktopLayout> layout;
    // Not owned here: adding the panel to the page's layout makes the page its parent, so it goes
    // with the window. The pointer has to be cleared before the window is destroyed.
    BottomPanel* panel = nullptr;

    void SetUp() override
    {
        PreviewTest::SetUp();
        layout = std::make_unique<drelk::DesktopLayout>(deviceStore);
        setHole("h1", {{"identifier", "BH1"}, {"location_type", "borehole"}, {"final_depth", 10}});
        awaitTask(repo.createLocation("i1", {{"identifier", "BH2"}, {"location_type", "borehole"}},
                                      QStringLiteral("h2")));
    }
    void TearDown() override
    {
        // The layout was given to the panel by reference, so it is released last, after the base
        // class has taken down its own part.
        panel = nullptr;
        PreviewTest::TearDown();
        layout.reset();
    }

    // An empty hole id becomes no id at all, so a document of a whole project is not taken for one
    // of a hole whose id is empty.
    static drelk::GridDocument gridDocument(const DesktopDocument& document)
    {
        return {.id = document.id(),
                .document = document.toJson(),
                .locationUuid = document.locationUuid.isEmpty() ? std::nullopt : std::optional(document.locationUuid),
                .projectUuid = document.projectUuid,
                .recordType = document.recordType,
                .view = document.view};
    }
    // Both the panel, through the callback given in makePanel, and the tests, through grid(), open
    // grids here. They share one set of handles, which is what lets a test compare the panel's
    // grid with its own by address.
    drelk::GridHandle* openGrid(const DesktopDocument& document)
    {
        if (document.kind == DocumentKind::projectTable)
            return &handles->projectTable(gridDocument(document));
        if (document.kind == DocumentKind::holes)
            return &handles->holes(gridDocument(document));
        return &handles->of(gridDocument(document));
    }
    // The panel in a themed window, 900 × 260.
    void makePanel(kit::Brightness brightness = kit::Brightness::light)
    {
        desktop_test::Window& shown = window(brightness, QSize(900, 260));
        panel = new BottomPanel(services(), documents, *handles, *layout,
                                [this](const DesktopDocument& document) { return openGrid(document); });
        shown.page->layout()->addWidget(panel);
        // The panel takes all the height left in the window, and with no margins it fills the page
        // to its edges.
        static_cast<QVBoxLayout*>(shown.page->layout())->setStretchFactor(panel, 1);
        shown.page->layout()->setContentsMargins(0, 0, 0, 0);
        pause();
    }
    // The open grid of a document, opened and loaded.
    drelk::GridController& grid(const DesktopDocument& document)
    {
        // Waits for ready() before handing out the controller, so a test does not start on a grid
        // that is still opening.
        drelk::GridHandle* handle = openGrid(document);
        awaitTask(handle->ready());
        return handle->controller();
    }

    // Reads the tab's accessible name, which carries the count as well, such as "Checks (2)". A
    // tab that does not exist gives an empty string, so the comparison fails rather than the test
    // crashing.
    QString tabLabel(const QString& key) const
    {
        QWidget* tab = panel->findChild<QWidget*>(QStringLiteral("bottom-tab-") + key);
        return tab ? tab->accessibleName() : QString();
    }
    // The centred message of the body; empty when the body shows something else.
    QString message() const
    {
        // findChildren tells classes apart by their meta-object, so the cast is what picks the
        // exact type. Hidden messages are passed over, since a body may stay in the tree while
        // another is shown.
        for (QWidget* widget : panel->findChildren<QWidget*>())
            if (auto* shown = dynamic_cast<drelk::CentredMessage*>(widget); shown && shown->isVisible())
                return shown->text();
        return {};
    }
    std::vector<drelk::ChecksList*> lists() const
    {
        std::vector<drelk::ChecksList*> found;
        for (QWidget* widget : panel->findChildren<QWidget*>())
            if (auto* list = dynamic_cast<drelk::ChecksList*>(widget); list && list->isVisible())
                found.push_back(list);
        return found;
    }
    // The messages of the listed findings, in order.
    QStringList listed() const
    {
        // A finding's row is known by its tooltip, which holds the message; widgets in the list
        // without a tooltip are skipped.
        QStringList texts;
        for (drelk::ChecksList* list : lists())
            for (QWidget* row : list->findChildren<QWidget*>())
                if (!row->toolTip().isEmpty())
                    texts << row->toolTip();
        return texts;
    }
    // The message must match in full. A null result means the finding is not listed, so tests wait
    // for the row or its message before clicking it.
    QWidget* findingRow(const QString& text) const
    {
        for (drelk::ChecksList* list : lists())
            for (QWidget* row : list->findChildren<QWidget*>())
                if (row->toolTip() == text)
                    return row;
        return nullptr;
    }
    void clickTab(const QString& key)
    {
        QWidget* tab = panel->findChild<QWidget*>(QStringLiteral("bottom-tab-") + key);
        // A failed ASSERT leaves only this helper and not the test that called it, so the test
        // goes on to its own expectations.
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton);
        pause();
    }
    void shot(const QString& name) { desktop_test::screenshot(w->window, name, QStringLiteral("desktop/bottom_panel")); }
};

// The projects document belongs to no hole. Each of the three tabs is opened in turn, and the
// names of all three are read each time, since none may show a count while there is nothing to
// check.
TEST_F(BottomPanelTest, WithoutAHoleEveryTabAsksForOne)
{
    makePanel();
    documents.show({.kind = DocumentKind::projects}, true);
    pause();
    for (const char* tab : {"checks", "detail", "sheet"}) {
        clickTab(QString::fromLatin1(tab));
        EXPECT_EQ(message(), BottomPanel::noHole) << tab;
        EXPECT_EQ(tabLabel("checks"), "Checks") << tab;
        EXPECT_EQ(tabLabel("detail"), "Detail") << tab;
        EXPECT_EQ(tabLabel("sheet"), "Field sheet") << tab;
    }
    clickTab(QStringLiteral("checks"));
    shot(QStringLiteral("no-hole"));
    // With nothing to show the panel gives its room to the documents; a hole takes it back.
    EXPECT_FALSE(layout->bottomHasContent());
    documents.choose(QStringLiteral("h1"));
    EXPECT_TRUE(settle([&] { return layout->bottomHasContent(); }));
}

TEST_F(BottomPanelTest, AHoleShowsItsFindingsAndTheCountOfProblems)
{
    makePanel();
    documents.choose(QStringLiteral("h1"));
    ASSERT_TRUE(settle([&] { return !listed().isEmpty(); }));
    // Only the start is compared here, as the exact number matters after the hole has been filled
    // in below.
    EXPECT_TRUE(tabLabel("checks").startsWith("Checks (")) << tabLabel("checks").toStdString();
    shot(QStringLiteral("hole-checks"));
    // Logged ground, dates and a reason leave only info findings: the count is that of the
    // notes listed.
    stratum(0, 10);
    // The stratum from 0 to 10 reaches the final depth of 10, so no gap is left, and the dates and
    // the reason settle the findings about the header.
    setHole("h1", {{"identifier", "BH1"}, {"location_type", "borehole"}, {"final_depth", 10},
                   {"started_at", "2026-03-02"}, {"completed_at", "2026-03-03"},
                   {"borehole_data", {{"termination_reason", "Target depth"}}}});
    const QStringList info{"The hole has no coordinates.", "The hole has no ground level (RL)."};
    // The result is not asserted on purpose of the output: if the wait runs out, the two
    // comparisons below print what the panel really showed.
    settle([&] { return tabLabel("checks") == "Checks (2)" && listed() == info; });
    EXPECT_EQ(tabLabel("checks"), "Checks (2)");
    EXPECT_EQ(listed(), info);
}

// Two findings of the header lead to different places: the missing reason opens a dialog with the
// cursor in its field, the missing final depth opens the hole's details.
TEST_F(BottomPanelTest, AHeaderFindingOpensTheDialogOnItsFieldOrTheDetails)
{
    makePanel();
    // Written again without a final depth or a reason, so that both findings clicked below are
    // listed.
    setHole("h1", {{"identifier", "BH1"}, {"location_type", "borehole"}});
    documents.choose(QStringLiteral("h1"));
    ASSERT_TRUE(settle([&] { return findingRow("Add why the hole was terminated.") != nullptr; }));
    QTest::mouseClick(findingRow("Add why the hole was terminated."), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return input("borehole_data.termination_reason") != nullptr; }));
    drelk::FieldInput* reason = input("borehole_data.termination_reason");
    // isAncestorOf is false for the widget itself, so this holds only when the focus is on the
    // editor inside the field.
    ASSERT_TRUE(settle([&] { return reason->isAncestorOf(QApplication::focusWidget()); }));
    shot(QStringLiteral("header-dialog"));
    w->dialog()->dismiss();
    pause();

    QTest::mouseClick(findingRow("The hole has no final depth."), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return documents.activeDocument() == desktop_test::details("h1"); }));
    // The details are opened to stay, not as a preview that the next document may replace.
    EXPECT_FALSE(documents.isPreview(desktop_test::details("h1")));
}

// Two things can point at different holes: the findings follow the hole chosen last, while the
// detail tab stays with the table that is active.
TEST_F(BottomPanelTest, AChosenHoleShowsItsFindingsWhileDetailFollowsTheActiveTable)
{
    drelk::GridController* detailGrid = nullptr;
    makePanel();
    // Stands in for the real detail body and notes which grid the panel hands over and whether it
    // is one of strata.
    panel->detailBody = [&](drelk::GridController* grid, bool strata) {
        detailGrid = grid;
        EXPECT_TRUE(strata);
        return new QWidget;
    };
    setHole("h1", {{"identifier", "BH1"}, {"location_type", "borehole"}});
    // Only h1 lacks a final depth, so the presence of that one finding tells whose checks are
    // listed.
    setHole("h2", {{"identifier", "BH2"}, {"location_type", "borehole"}, {"final_depth", 5}});
    const DesktopDocument bh2Strata = desktop_test::table("h2");
    drelk::GridController& bh2 = grid(bh2Strata);
    documents.show(bh2Strata, true);
    ASSERT_TRUE(settle([&] { return !listed().isEmpty(); }));
    EXPECT_FALSE(listed().contains("The hole has no final depth."));
    EXPECT_EQ(tabLabel("detail"), "Description");

    // Choosing h1 does not change the active document, which is still the strata table of h2.
    documents.choose(QStringLiteral("h1"));
    ASSERT_TRUE(settle([&] { return listed().contains("The hole has no final depth."); }));
    clickTab(QStringLiteral("detail"));
    // Compared by address: the panel must hand over the very controller the test opened, not a
    // second one for the same table.
    EXPECT_EQ(detailGrid, &bh2);
}

// A project table has rows of several holes, so the hole to check is that of the focused row. h1
// has one stratum and no final depth; h2 has strata at 0 to 1 and 2 to 3, which leaves a gap from
// 1 to 2.
TEST_F(BottomPanelTest, AProjectTableFollowsTheHoleOfItsFocusedRow)
{
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Sandy CLAY"}}, "h1", "strata"));
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Silty SAND"}}, "h2", "strata"));
    awaitTask(repo.saveRecord({{"top_depth", 2}, {"bottom_depth", 3}, {"description", "Silty SAND"}}, "h2", "strata"));
    setHole("h1", {{"identifier", "BH1"}, {"location_type", "borehole"}});
    setHole("h2", {{"identifier", "BH2"}, {"location_type", "borehole"}, {"final_depth", 3}});
    makePanel();
    const DesktopDocument project{.kind = DocumentKind::projectTable, .recordType = QStringLiteral("strata"),
                                  .projectUuid = QStringLiteral("p1")};
    drelk::GridController& strata = grid(project);
    // Three saved strata and the blank row at the end make four.
    ASSERT_TRUE(settle([&] { return strata.rows().size() == 4; }));
    documents.show(project, true);
    auto holeOf = [&](int row) { return kit::readString(strata.rows()[row].working(), "location_uuid"); };
    // The order of the holes is not assumed. If h1 comes first it has row 0 and h2 has rows 1 and
    // 2; otherwise h2 has rows 0 and 1 and h1 has row 2.
    const int bh1Row = holeOf(0) == "h1" ? 0 : 2;
    const int bh2Row = bh1Row == 0 ? 1 : 0;
    awaitTask(strata.moveTo(bh1Row, 0));
    ASSERT_TRUE(settle([&] { return listed().contains("The hole has no final depth."); }));

    awaitTask(strata.moveTo(bh2Row, 0));
    // An empty list would also lack the finding, so the list must have something in it before the
    // change of hole counts as done.
    ASSERT_TRUE(settle([&] { return !listed().isEmpty() && !listed().contains("The hole has no final depth."); }));
    shot(QStringLiteral("project-table"));
    // A finding of this table moves the focus within it.
    QString gap;
    for (const QString& text : listed())
        if (text.contains("gap", Qt::CaseInsensitive))
            gap = text;
    // A failure prints all the findings, since the search above goes by a word and not by the full
    // message.
    ASSERT_FALSE(gap.isEmpty()) << listed().join(" | ").toStdString();
    awaitTask(strata.moveTo(bh2Row, 0));
    QTest::mouseClick(findingRow(gap), Qt::LeftButton);
    pause();
    // The finding is about a record this table already shows, so the strata table of the hole
    // alone is not opened over it.
    EXPECT_EQ(documents.activeDocument(), project);

    // Row 3 is the blank one and belongs to no hole, so the panel asks for a row and drops the
    // count from the tab.
    awaitTask(strata.moveTo(3, 0));
    ASSERT_TRUE(settle([&] { return message() == BottomPanel::noRow; }));
    EXPECT_EQ(tabLabel("checks"), "Checks");
}

// Calls open() with a finding made by hand, so the path from a finding to its record is tried
// without depending on which checks the strata happen to fail.
TEST_F(BottomPanelTest, AFindingOfATableOpensItKeptAndFocusesTheRecord)
{
    stratum(0, 1);
    stratum(1, 2, "Silty SAND");
    makePanel();
    documents.choose(QStringLiteral("h1"));
    const DesktopDocument strataTable = desktop_test::table("h1");
    drelk::GridController& strata = grid(strataTable);
    ASSERT_TRUE(settle([&] { return strata.rows().size() == 3; }));
    // The second of the two strata, so a focus left on the first row would not pass.
    const QString uuid = *strata.rows()[1].uuid;
    awaitTask(panel->open("h1", {.level = drelk::CheckLevel::warning, .message = "m", .table = "strata",
                                 .uuid = uuid, .field = "description"}));
    EXPECT_EQ(documents.activeDocument(), strataTable);
    EXPECT_FALSE(documents.isPreview(strataTable));
    // The focus is kept as a row number, so the record is compared through the row it points at.
    EXPECT_EQ(strata.rows()[strata.focus.row].uuid, uuid);
}

// Takes pictures only and asserts nothing. The documents go from a model to the holes, a project
// table and a single hole, once in each theme.
TEST_F(BottomPanelTest, Screenshots)
{
    for (kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString suffix = brightness == kit::Brightness::dark ? "-dark" : "-light";
        makePanel(brightness);
        documents.show({.kind = DocumentKind::site3d, .projectUuid = QStringLiteral("p1")}, true);
        pause();
        shot("a-model-unchecked" + suffix);
        documents.show({.kind = DocumentKind::holes, .projectUuid = QStringLiteral("p1")}, true);
        grid({.kind = DocumentKind::holes, .projectUuid = QStringLiteral("p1")});
        documents.show({.kind = DocumentKind::holes, .projectUuid = QStringLiteral("p1")}, true);
        pause();
        shot("b-project-holes" + suffix);
        documents.show({.kind = DocumentKind::projectTable, .recordType = QStringLiteral("strata"),
                        .projectUuid = QStringLiteral("p1")},
                       true);
        pause();
        shot("c-project-table-blank-row" + suffix);
        documents.choose(QStringLiteral("h1"));
        documents.show(desktop_test::details("h1"), true);
        pause();
        shot("d-hole" + suffix);
        // The window takes the panel with it, so the pointer is cleared first. The choice is
        // cleared as well, or the second theme would start with h1 already chosen.
        panel = nullptr;
        w.reset();
        documents.choose(std::nullopt);
    }
}

TEST_F(BottomPanelTest, TheFieldSheetTabSaysItIsNotInThisBuildUntilASheetBodyIsGiven)
{
    makePanel(kit::Brightness::dark);
    documents.choose(QStringLiteral("h1"));
    ASSERT_TRUE(settle([&] { return !listed().isEmpty(); }));
    clickTab(QStringLiteral("sheet"));
    EXPECT_EQ(message(), drelk::CommandTargets::missingMessage);
    shot(QStringLiteral("sheet-missing-dark"));

    QString asked;
    // Records the hole the panel asks for and gives a plain label as the body.
    panel->sheetBody = [&](const QString& hole) {
        asked = hole;
        return new QLabel(QStringLiteral("sheets"));
    };
    // A change of hole makes the panel build the tab's body again, and this time it finds the
    // function set above.
    documents.choose(QStringLiteral("h2"));
    ASSERT_TRUE(settle([&] { return asked == "h2"; }));
    EXPECT_EQ(message(), QString());
}

TEST_F(BottomPanelTest, AStoredTabOfNoKnownKeyShowsTheChecks)
{
    // Stored before the panel is made, so the panel meets the unknown key when it first reads its
    // tab.
    layout->showBottom(QStringLiteral("x"));
    makePanel();
    documents.choose(QStringLiteral("h1"));
    ASSERT_TRUE(settle([&] { return !listed().isEmpty(); }));
    EXPECT_EQ(message(), QString());
}

// A model has three states: not checked yet, checked with nothing found, and checked with
// findings. The results come through Site3dChecks, one object shared by the whole process, and the
// panel follows each publish.
TEST_F(BottomPanelTest, AnUncheckedModelSaysSoAndAPublishedOneCounts)
{
    makePanel();
    documents.show({.kind = DocumentKind::site3d, .projectUuid = QStringLiteral("p1")}, true);
    pause();
    EXPECT_EQ(message(), BottomPanel::modelUnchecked);
    EXPECT_EQ(tabLabel("checks"), "Checks");
    // Over a 3D view the panel takes room only for findings to list: before them, and
    // with none, the view keeps it.
    EXPECT_FALSE(layout->bottomHasContent());

    // Publishing an empty list is not the same as publishing nothing: the tab now counts to 0,
    // where before it had no number.
    drelk::Site3dChecks::instance().publish("p1", {}, {});
    pause();
    EXPECT_EQ(message(), BottomPanel::modelClear);
    EXPECT_EQ(tabLabel("checks"), "Checks (0)");
    EXPECT_FALSE(layout->bottomHasContent());

    QString flown;
    // The second finding names no hole, yet it is listed and counted like the first. The function
    // given last is what a click calls with the hole's id.
    drelk::Site3dChecks::instance().publish(
        "p1",
        {{.kind = drelk::ModelCheckKind::inverted, .message = "BH1: unit B lies over unit A", .hole = "h1"},
         {.kind = drelk::ModelCheckKind::fallback, .message = "Unit C keyed by its description", .hole = {}}},
        [&](const QString& hole) { flown = hole; });
    pause();
    EXPECT_EQ(listed(), QStringList({"BH1: unit B lies over unit A", "Unit C keyed by its description"}));
    EXPECT_EQ(tabLabel("checks"), "Checks (2)");
    EXPECT_TRUE(layout->bottomHasContent());
    QTest::mouseClick(findingRow("BH1: unit B lies over unit A"), Qt::LeftButton);
    EXPECT_EQ(flown, "h1");
    shot(QStringLiteral("model-checks"));
    clickTab(QStringLiteral("detail"));
    EXPECT_EQ(message(), BottomPanel::modelNoRow);
    // The detail tab has only a message to show over a model, so the room goes back to the view
    // although findings exist; the checks tab takes it again.
    EXPECT_TRUE(settle([&] { return !layout->bottomHasContent(); }));
    clickTab(QStringLiteral("checks"));
    EXPECT_TRUE(settle([&] { return layout->bottomHasContent(); }));
    // The shared object outlives this test and its function refers to the local flown, so the
    // results are removed before that variable goes.
    drelk::Site3dChecks::instance().forget("p1");
}

} // namespace
