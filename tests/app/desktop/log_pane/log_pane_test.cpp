// The hole strip pane over a real database: what it shows for what is in focus, picking
// a record into its table, the SPT panel in the SPT view, and splits and boundary moves
// through the grid with their refusals; screenshots in light and dark.

#include "app/desktop/bottom_panel/centred_message.h"
#include "app/desktop/desktop_layout.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/log_pane/hole_log.h"
#include "app/desktop/log_pane/log_pane.h"
#include "app/widgets/strip_view.h"
#include "app/desktop/spt_panel/spt_panel.h"
#include "app/log/strip/strip_painter.h"
#include "tests/app/desktop/preview/preview_fixture.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace preview_test;
using drelk::DesktopDocument;
using drelk::HoleLog;
using drelk::LogPane;
using drelk::StripView;
using Interval = std::pair<double, double>;

// Puts one hole, h1, 6 m deep with two strata and one sample, into a real database and keeps
// `records` in step with it through a watch, so a test can compare what is stored with what the
// strip draws. A test calls makePane() first, then brings a hole's document into focus, and only
// then clicks or drags, because every pointer position is worked out by the strip itself from a
// depth and a column. Saves, the watch and the redraw finish some time after the input, so results
// are awaited with settle() rather than read at once.
class LogPaneTest : public PreviewTest {
protected:
    // Null until makePane(). The page's layout gives the pane a Qt parent, so the fixture only
    // points at it and does not delete it.
    LogPane* pane = nullptr;
    // The watch's latest value, a list of records under each table name. It starts as an empty
    // object because value() on a null JSON throws, and strata() may be asked before the first
    // delivery.
    Json records = Json::object();
    kit::Subscription watching;
    // Record ids of the strata at 0–2 m and 2–5 m, as returned by the saves; the picking tests
    // compare the strip's selection with them.
    QString upper, lower;

    void SetUp() override
    {
        PreviewTest::SetUp();
        setHole("h1", {{"identifier", "BH1"}, {"location_type", "borehole"}, {"final_depth", 6}});
        // Watched before anything is saved, so the wait at the end of SetUp also proves that the
        // watch delivers.
        watching = repo.watchAllRecords("h1", [this](const Json& value) { records = value; });
        // The two strata share the boundary at 2 m, and the lower one ends 1 m above the hole's
        // depth of 6 m. The drag tests need both: a boundary to move and room below the last base.
        upper = awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 2}, {"description", "Sandy CLAY, firm, brown"},
                                           {"graphic_pattern", "sandy_clay"}, {"classification_code", "CL"},
                                           {"material_type", "soil"}, {"boundary_type", "solid"}}, "h1", "strata"));
        lower = awaitTask(repo.saveRecord({{"top_depth", 2}, {"bottom_depth", 5}, {"description", "SAND, dense, grey"},
                                           {"graphic_pattern", "sand"}, {"classification_code", "SP"},
                                           {"material_type", "soil"}, {"boundary_type", "solid"}}, "h1", "strata"));
        // Lies inside the upper stratum, so a click at 1.5 m means the stratum or the sample
        // depending on the column.
        awaitTask(repo.saveRecord({{"top_depth", 1.5}, {"bottom_depth", 1.95}, {"sample_type", "U"}, {"sample_number", "1"}}, "h1", "samples"));
        // A fatal failure in SetUp keeps the test body from running, so each body can count on
        // both strata being in `records`.
        ASSERT_TRUE(settle([&] { return strata().size() == 2; }));
    }
    void TearDown() override
    {
        pane = nullptr;
        // The watch's callback writes into this object, so the subscription is replaced by an
        // empty one before the base fixture takes its own parts down.
        watching = {};
        PreviewTest::TearDown();
    }

    // The pane alone in a themed window, 340 × 720.
    void makePane(kit::Brightness brightness = kit::Brightness::light, drelk::DesktopLayout* layout = nullptr)
    {
        desktop_test::Window& shown = window(brightness, QSize(340, 720));
        // Only direct children need hiding, as their own children go with them. Hidden widgets
        // take no room in a Qt layout, which leaves the whole window to the pane.
        for (QWidget* child : shown.page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->hide();
        shown.page->layout()->setContentsMargins(0, 0, 0, 0);
        pane = new LogPane(services(), documents, *handles, layout);
        shown.page->layout()->addWidget(pane);
        // The cast is not checked: the page's layout has to be a QVBoxLayout. The stretch lets the
        // pane take the height that is left.
        static_cast<QVBoxLayout*>(shown.page->layout())->setStretchFactor(pane, 1);
        pause();
    }
    // Null in two different cases: the pane has no hole log at all, or it has one that shows
    // nothing. Tests that must tell them apart ask holeLog() as well.
    QWidget* content() const { return pane->holeLog() ? pane->holeLog()->shown() : nullptr; }
    // Null also when the content is another widget, such as the SPT panel, so wait for a strip
    // before using the helpers that point into it.
    StripView* strip() const { return dynamic_cast<StripView*>(content()); }
    // The pane's note; empty when it shows something else.
    QString note() const
    {
        for (QWidget* widget : pane->findChildren<QWidget*>())
            if (auto* message = dynamic_cast<drelk::CentredMessage*>(widget); message && message->isVisible())
                return message->text();
        return {};
    }
    // The hole's strata as stored, shallowest first.
    static std::vector<Interval> intervals(const Json& list)
    {
        std::vector<Interval> out;
        // A missing depth becomes -1, which no stratum here has, so it shows up as a mismatch
        // instead of passing for 0.
        for (const Json& stratum : list)
            out.emplace_back(stratum.value("top_depth", -1.0), stratum.value("bottom_depth", -1.0));
        // Sorts by top and then by base, so the order in which records were saved or delivered
        // does not matter to the comparisons.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<Interval> strata() const { return intervals(records.value("strata", Json::array())); }
    // The stored strata, once the strip draws them too: the next drag starts from what is shown.
    bool strataShown(const std::vector<Interval>& expected) const
    {
        // strip() is tested before it is used, since the strip may be gone while settle() keeps
        // asking. Depths are compared exactly, so a boundary expected at 2.85 must be stored and
        // drawn as that very number.
        return strata() == expected && strip() && intervals(strip()->painter().data().records(u"strata")) == expected;
    }
    QString barText() const { return w->bars->shownText(); }
    drelk::GridController* strataGrid() const
    {
        // Looks the strata table's grid up by its document id and gives null when there is none,
        // so check the result before using it.
        drelk::GridHandle* handle = handles->existing(desktop_test::table("h1").id());
        return handle ? &handle->controller() : nullptr;
    }
    // Shows the hole's strata table and waits for its strip.
    void focusHole()
    {
        documents.choose(QStringLiteral("h1"));
        // The drawn depth of 6 m tells that the hole's data has arrived, not just an empty strip.
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(settle([&] { return strip() && strip()->painter().data().depth() == 6; }));
    }
    void click(double depth, Qt::KeyboardModifiers modifiers = {}, const QString& column = QStringLiteral("graphic"))
    {
        // pointAt() turns the depth and column into a pixel, so tests speak in metres and do not
        // depend on the strip's scale. A strip must be showing.
        QTest::mouseClick(strip()->canvas(), Qt::LeftButton, modifiers, strip()->pointAt(depth, column));
        pause();
    }
    // Drags from one depth to another in the graphic column; a screenshot before letting
    // go when named.
    void drag(double from, double to, const QString& shotName = {})
    {
        QWidget* canvas = strip()->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, strip()->pointAt(from, "graphic"));
        // The halfway move makes this a drag under way rather than a jump: from 2 to 2.83 the
        // pointer passes 2.415 first.
        QTest::mouseMove(canvas, strip()->pointAt((from + to) / 2, "graphic"));
        QTest::mouseMove(canvas, strip()->pointAt(to, "graphic"));
        // Taken with the button still down, as only then can the picture show the drag itself.
        if (!shotName.isEmpty())
            shot(shotName);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, strip()->pointAt(to, "graphic"));
        pause();
    }
    void shot(const QString& name) { desktop_test::screenshot(*pane, name, QStringLiteral("desktop/log_pane")); }
};

TEST_F(LogPaneTest, WithoutAHoleThePaneGivesItsRoomToTheDocuments)
{
    // The pane gets this layout and tells it whether a hole is in focus; paneWidths() then reads
    // the log's width from the same object.
    drelk::DesktopLayout layout(deviceStore);
    makePane(kit::Brightness::light, &layout);
    EXPECT_FALSE(layout.logHasHole());
    EXPECT_EQ(drelk::paneWidths(layout, 1600).log, 0);
    focusHole();
    EXPECT_TRUE(layout.logHasHole());
    EXPECT_EQ(drelk::paneWidths(layout, 1600).log, 340);
    // Choosing a project with no hole or investigation takes the hole out of focus, and the width
    // must fall from 340 back to 0.
    documents.choose(std::nullopt, std::nullopt, QStringLiteral("p1"));
    ASSERT_TRUE(settle([&] { return !layout.logHasHole(); }));
    EXPECT_EQ(drelk::paneWidths(layout, 1600).log, 0);
    // A pane the user hid stays hidden with a hole in focus.
    layout.toggleLog();
    focusHole();
    // Both conditions count: a hole is in focus again, yet the width stays 0 because of the
    // toggle.
    EXPECT_EQ(drelk::paneWidths(layout, 1600).log, 0);
}

TEST_F(LogPaneTest, ANoteWithoutAHoleAndWithAProjectChosen)
{
    makePane();
    EXPECT_EQ(note(), LogPane::noHole);
    EXPECT_EQ(pane->holeLog(), nullptr);
    shot(QStringLiteral("no-hole"));

    documents.show(desktop_test::table("h1"), true);
    ASSERT_TRUE(settle([&] { return strip() != nullptr; }));
    EXPECT_EQ(note(), QString());
    // A project chosen in the tree wins over the hole's active tab.
    documents.choose(std::nullopt, std::nullopt, QStringLiteral("p1"));
    ASSERT_TRUE(settle([&] { return !note().isEmpty(); }));
    EXPECT_EQ(note(), LogPane::noHole);
    EXPECT_EQ(pane->holeLog(), nullptr);

    // A hole that leaves the device while shown empties the pane.
    focusHole();
    exec("DELETE FROM log_records WHERE location_uuid = 'h1'");
    exec("DELETE FROM locations WHERE uuid = 'h1'");
    // The focus still names h1, so the hole log stays but has nothing to show. Without a hole in
    // focus it is the other way round: holeLog() is null and the note is up.
    ASSERT_TRUE(settle([&] { return pane->holeLog() && !content(); }));
    EXPECT_EQ(note(), QString());
}

TEST_F(LogPaneTest, APickFromAPreviewTabOpensTheTableKeptAndSelectsTheRecord)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makePane(brightness);
        const DesktopDocument samples = desktop_test::table("h1", QStringLiteral("samples"));
        documents.show(samples);
        ASSERT_TRUE(documents.isPreview(samples));
        // Both strata must be drawn before the click, or 3.5 m might not yet hit the lower one,
        // which spans 2–5 m.
        ASSERT_TRUE(settle([&] { return strip() && strip()->painter().data().records(u"strata").size() == 2; }));

        click(3.5);
        const DesktopDocument strataTable = desktop_test::table("h1");
        // The pick goes round through the table: the strata document opens, its record is
        // selected, and the selection comes back to the strip's input. Hence the wait before the
        // document checks.
        ASSERT_TRUE(settle([&] { return strip() && strip()->input().selected == lower; }));
        EXPECT_EQ(documents.activeDocument(), strataTable);
        EXPECT_FALSE(documents.isPreview(strataTable));
        EXPECT_EQ(strip()->painter().selected(), lower);
        shot(brightness == kit::Brightness::light ? QStringLiteral("selected-light")
                                                  : QStringLiteral("selected-dark"));

        // A sample picks into the samples table, which is kept too.
        click(1.5, {}, QStringLiteral("samples"));
        ASSERT_TRUE(settle([&] { return documents.activeDocument() == samples; }));
        EXPECT_FALSE(documents.isPreview(samples));
        ASSERT_TRUE(settle([&] { return strip() && strip()->input().selected.has_value(); }));
        // SetUp keeps no id for the sample, so it is read from the watched records.
        EXPECT_EQ(strip()->input().selected,
                  std::optional(QString::fromStdString(records["samples"][0].value("uuid", std::string()))));
        // Walks over a copy, because closing a document changes the list of open ones. With all
        // closed, the dark round starts from a preview tab again.
        for (const DesktopDocument& open : std::vector(documents.open()))
            documents.close(open);
        pause();
    }
}

TEST_F(LogPaneTest, TheTestsTableInItsSptViewSwapsInTheSptPanel)
{
    awaitTask(repo.saveRecord({{"depth", 3}, {"end_depth", 3.45}, {"test_type", "SPT"},
                               {"result_data", {{"blows", {2, 4, 6}}}}}, "h1", "tests"));
    makePane();
    struct Case {
        DesktopDocument document;
        bool spt;
    };
    const DesktopDocument tests = desktop_test::table("h1", QStringLiteral("tests"));
    DesktopDocument sptView = tests;
    sptView.view = QStringLiteral("SPT");
    DesktopDocument otherView = tests;
    otherView.view = QStringLiteral("PP");
    // One pane goes through the cases in order, so the order matters: the panel must give way to
    // the strip when the view is dropped, and come back at the end after the strata table was
    // shown.
    for (const Case& c : {Case{sptView, true}, Case{tests, false}, Case{otherView, false},
                          Case{desktop_test::table("h1"), false}, Case{sptView, true}}) {
        documents.show(c.document, true);
        const bool shown = settle([&] {
            return c.spt ? dynamic_cast<drelk::SptPanel*>(content()) != nullptr : strip() != nullptr;
        });
        EXPECT_TRUE(shown) << c.document.id().toStdString();
    }
    shot(QStringLiteral("spt-panel"));
}

TEST_F(LogPaneTest, TheSptWorkingTakesTheProjectsOptionsAndTheHolesOwn)
{
    const QString spt = awaitTask(repo.saveRecord({{"depth", 3}, {"end_depth", 3.45}, {"test_type", "SPT"},
                                                   {"result_data", {{"blows", {2, 4, 6}}}}}, "h1", "tests"));
    DesktopDocument sptView = desktop_test::table("h1", QStringLiteral("tests"));
    sptView.view = QStringLiteral("SPT");
    makePane();
    documents.show(sptView, true);
    drelk::GridHandle* grid = drelk::gridOf(*handles, sptView);
    awaitTask(grid->ready());
    // The working belongs to one test record, so the grid has to be ready and the record in focus
    // before the panel can show its lines.
    awaitTask(grid->controller().focusRecord(spt));
    // The (N1)60 line of the working: its formula when a unit weight is known.
    const auto n160 = [&]() -> QString {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("(N1)60")))
                return label->text().startsWith(QStringLiteral("(N1)60 = ")) ? QStringLiteral("formula")
                                                                            : label->text();
        return {};
    };
    const QString needsWeight =
        QStringLiteral("(N1)60 needs a unit weight: set it in the project's log options or the hole header.");
    struct Case {
        const char* project;
        Json hole;
        QString expected;
    };
    // The project's 19 gives the formula, a project id with no row gives the request, and the
    // hole's own 18 then suffices without a project. Expected texts alternate, so a later round
    // cannot pass on what the round before left on screen.
    for (const Case& c : {Case{"p1", {{"identifier", "BH1"}, {"final_depth", 6}}, QStringLiteral("formula")},
                          Case{"gone", {{"identifier", "BH1"}, {"final_depth", 6}}, needsWeight},
                          Case{"gone", {{"identifier", "BH1"}, {"final_depth", 6},
                                        {"borehole_data", {{"unit_weight_kn_m3", 18}}}}, QStringLiteral("formula")}}) {
        exec("UPDATE projects SET data = ? WHERE uuid = 'p1'",
             {kit::encodeDocument({{"name", "Riverside"}, {"log_options", {{"unit_weight_kn_m3", 19}}}})});
        // The hole reaches its project through investigation i1, so pointing that row at "gone"
        // takes the project's options away without touching the hole.
        exec("UPDATE investigations SET project_uuid = ? WHERE uuid = 'i1'", {QString::fromLatin1(c.project)});
        setHole("h1", c.hole);
        EXPECT_TRUE(settle([&] { return n160() == c.expected; })) << c.project << " " << n160().toStdString();
    }
}

TEST_F(LogPaneTest, ALockedOrHeldHolePicksButNeverSplitsOrMoves)
{
    makePane();
    for (const bool locked : {true, false}) {
        if (locked) {
            setHole("h1", {{"identifier", "BH1"}, {"final_depth", 6}, {"is_locked", true}});
        } else {
            setHole("h1", {{"identifier", "BH1"}, {"final_depth", 6}});
            // The claim is tied to the hole by the server id, so both rows use 7, and its device
            // is "other", not this one.
            exec("UPDATE locations SET server_id = 7 WHERE uuid = 'h1'");
            exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('c1', 7, 'other', "
                 "'Field tablet')");
            // The ground level of 12.5 is a marker: it is written after the claim, so a strip that
            // shows it has read the hole as it stood with the claim in place.
            awaitTask(repo.updateLocation("h1", {{"ground_level", 12.5}}));
        }
        focusHole();
        // A strip that may not be edited has no move and no split handler at all; picking does not
        // depend on them.
        ASSERT_TRUE(settle([&] {
            return strip() && !strip()->input().move && !strip()->input().split &&
                   strip()->input().groundLevel == (locked ? std::nullopt : std::optional(12.5));
        }))
            << (locked ? "locked" : "held elsewhere");

        QTest::mouseMove(strip()->canvas(), strip()->pointAt(2, "graphic"));
        EXPECT_NE(strip()->canvas()->cursor().shape(), Qt::SizeVerCursor);
        drag(2, 3);
        click(1, Qt::AltModifier);
        // With no split handler an Alt-click at 1 m acts as a plain pick and selects the upper
        // stratum.
        ASSERT_TRUE(settle([&] { return strip() && strip()->input().selected == upper; }));
        EXPECT_EQ(documents.activeDocument(), desktop_test::table("h1"));
        // Gives a change that was wrongly let through time to reach `records` before the strata
        // are compared.
        pause();
        EXPECT_EQ(strata(), (std::vector<Interval>{{0, 2}, {2, 5}}));
        documents.close(desktop_test::table("h1"));
    }
}

TEST_F(LogPaneTest, SplitsAndMovesGoThroughTheGridAndRefusalsAreExplained)
{
    makePane();
    focusHole();
    ASSERT_TRUE(settle([&] { return strip()->painter().data().records(u"strata").size() == 2; }));
    // Over the boundary once the strip is laid out at its size (a loaded machine lays it out late).
    EXPECT_TRUE(settle([&] {
        // The move is sent again on each try, since a cursor set for an earlier layout says
        // nothing about the present one. At 4 pixels below the boundary it can be grabbed; at 7,
        // checked next, it cannot.
        QTest::mouseMove(strip()->canvas(), strip()->pointAt(2, "graphic") + QPoint(0, 4));
        return strip()->canvas()->cursor().shape() == Qt::SizeVerCursor;
    }));
    QTest::mouseMove(strip()->canvas(), strip()->pointAt(2, "graphic") + QPoint(0, 7));
    EXPECT_EQ(strip()->canvas()->cursor().shape(), Qt::ArrowCursor);

    // Alt-click at 3.51 m splits the lower stratum at 3.5 m, one step that undo takes back.
    click(3.51, Qt::AltModifier);
    ASSERT_TRUE(settle([&] { return strata().size() == 3; })) << barText().toStdString();
    EXPECT_EQ(strata(), (std::vector<Interval>{{0, 2}, {2, 3.5}, {3.5, 5}}));
    ASSERT_NE(strataGrid(), nullptr);
    // The split shortened one record and added another, yet a single undo must restore 2–5 m as
    // one stratum.
    awaitTask(strataGrid()->undo());
    ASSERT_TRUE(settle([&] { return strata().size() == 2; }));
    EXPECT_EQ(strata(), (std::vector<Interval>{{0, 2}, {2, 5}}));

    // At a stratum's top or base nothing splits.
    for (const double at : {0.0, 5.0}) {
        // Clears the message of the previous round, which has the same text and would satisfy the
        // wait at once.
        w->bars->hideBar();
        click(at, Qt::AltModifier);
        ASSERT_TRUE(settle([&] { return barText() == HoleLog::notSplit; })) << at;
        EXPECT_EQ(strata(), (std::vector<Interval>{{0, 2}, {2, 5}}));
    }

    // The boundary at 2 m dragged to 2.83 m drops at 2.85 m, kept inside the lower band.
    drag(2, 2.83, QStringLiteral("dragging"));
    ASSERT_TRUE(settle([&] { return strataShown({{0, 2.85}, {2.85, 5}}); }));
    drag(2.85, 5.5);
    // The drop at 5.5 m lies past the lower band's base at 5 m, so the boundary stops 0.01 m short
    // of it and the band keeps a thickness.
    ASSERT_TRUE(settle([&] { return strataShown({{0, 4.99}, {4.99, 5}}); }));
    // Here the boundary and the base are only 0.01 m apart, and the press at 4.99 m has to take
    // the boundary, not the base.
    drag(4.99, 4.5);
    ASSERT_TRUE(settle([&] { return strataShown({{0, 4.5}, {4.5, 5}}); }));
    // Below the last band the base goes to the hole's depth at most.
    drag(5, 6.5);
    ASSERT_TRUE(settle([&] { return strata() == std::vector<Interval>{{0, 4.5}, {4.5, 6}}; }));

    // A third stratum that overlaps the second from a pull: the move would fail its rules.
    awaitTask(repo.saveRecord({{"top_depth", 5.5}, {"bottom_depth", 6}, {"description", "GRAVEL"},
                               {"material_type", "soil"}, {"boundary_type", "solid"}}, "h1", "strata"));
    ASSERT_TRUE(settle([&] { return strata().size() == 3; }));
    w->bars->hideBar();
    drag(4.5, 4);
    ASSERT_TRUE(settle([&] { return barText() == HoleLog::notMoved; }));
    // All three strata are as before: a refused move leaves no partial change, neither to the
    // upper base nor to the lower top.
    EXPECT_EQ(strata(), (std::vector<Interval>{{0, 4.5}, {4.5, 6}, {5.5, 6}}));
}

} // namespace
