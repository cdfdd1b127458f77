// The charts page over a real database signed in to the local server: SPT charts from
// synced tests with their count, grouping by geology unit, laboratory charts from one
// request, the lab error with the server stopped, the records stream kept across hole
// edits, the empty project, and PNG and PDF exports clicked with the mouse. Screenshots
// (light, dark, pixel ratio 2) go to artefacts/desktop_charts.
#include "tests/app/desktop/charts/charts_fixture.h"
#include "tests/app/desktop/charts/pdf_text.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace drelk;
using namespace charts_test;

namespace {

// One entry per point, in point order and with repeats, so a comparison checks the order as well
// as the groups.
QStringList groupsOf(const std::vector<ChartPoint>& points)
{
    QStringList out;
    for (const ChartPoint& p : points)
        out << p.group;
    return out;
}

} // namespace

TEST_F(ChartsPageTest, SptChartsShowTheirPointsAndExportAPng)
{
    const Seeded s = seed();
    open(s.project);
    // Three SPTs in BH01 and one in BH02; the two Is50 tests are not counted.
    ASSERT_TRUE(shows("4 points")) << count().toStdString();
    ASSERT_TRUE(page->chartView()->chart());
    // N is 5 + 7 = 12, from the last two blow counts of the first test.
    EXPECT_EQ(page->points()[0], (ChartPoint{12, 1.5, "BH01", 0, "BH01 1.50 m"}));
    EXPECT_FALSE(page->refreshButton()->isVisible());
    EXPECT_TRUE(page->exportPngButton()->isEnabled());
    // SPT charts come from local records alone, so opening the page must not ask the server for
    // anything.
    EXPECT_EQ(page->labRequests(), 0);
    screenshot("charts_spt_depth_light");

    // RL: only BH01 has a ground level.
    choose(ChartKind::sptRl);
    ASSERT_TRUE(shows("3 points"));
    // Ground level 20.0 less 1.5 m.
    EXPECT_EQ(page->points()[0].y, 18.5);

    // Back to depth first, so that the point of BH02, which has no level, is there to be grouped.
    choose(ChartKind::sptDepth);
    QTest::mouseClick(page->groupingButton(ChartGrouping::unit), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return page->grouping() == ChartGrouping::unit; }));
    // 1.5 m lies in Fill, 3.0 and 4.5 m lie in Alluvium, and BH02 has no strata, which gives the
    // "No unit" group.
    EXPECT_EQ(groupsOf(page->points()), (QStringList{"Fill", "Alluvium", "Alluvium", "No unit"}));
    EXPECT_TRUE(page->groupingButton(ChartGrouping::unit)->isChecked());
    EXPECT_FALSE(page->groupingButton(ChartGrouping::hole)->isChecked());
    ASSERT_TRUE(page->chartView()->chart());
    EXPECT_EQ(page->chartView()->chart()->groupColour("Alluvium"), QColor(0x1f, 0x77, 0xb4));
    screenshot("charts_spt_by_unit_light");

    QTemporaryDir out;
    // While it is in scope it answers the page's save request with the path set here and records
    // what was asked, so no system dialog opens.
    ScriptedSaveDialog saves;
    saves.answer = out.filePath("chart.png");
    QTest::mouseClick(page->exportPngButton(), Qt::LeftButton);
    // The message is the sign that the export has finished; the file is read only after it.
    ASSERT_TRUE(settle([&] { return bars->shownText() == "Saved chart.png"; })) << bars->shownText().toStdString();
    ASSERT_EQ(saves.asked.size(), 1u);
    EXPECT_EQ(saves.asked[0].suggestedName, "P1204-sptDepth.png");
    EXPECT_EQ(saves.asked[0].extension, "png");
    EXPECT_EQ(saves.asked[0].label, "PNG image");
    EXPECT_EQ(saves.asked[0].mimeType, "image/png");
    const QImage image(*saves.answer);
    // The size is that of the export, 1000 x 700 doubled, whatever the size of the window.
    ASSERT_EQ(image.size(), QSize(2000, 1400));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    // The unit colour reaches the export too: some pixel of a marker is #1f77b4.
    bool unitColour = false;
    // Every second pixel is enough at twice the logical size. The scan stops at x = 1700 of 2000,
    // leaving out the right-hand strip, and ends at the first match.
    for (int y = 0; y < image.height() && !unitColour; y += 2)
        for (int x = 0; x < 1700 && !unitColour; x += 2)
            unitColour = image.pixel(x, y) == qRgb(0x1f, 0x77, 0xb4);
    EXPECT_TRUE(unitColour);
}

// Walks through all the kinds in both themes for screenshots, then exports each one. A kind passes
// when the view holds a chart, not a text in its place.
TEST_F(ChartsPageTest, EveryKindInLightAndDark)
{
    const Seeded s = seed();
    // The design lines are stored before the page opens and cover several parameters, on depth and
    // on RL. Some have no colour, so the charts also meet a line without one.
    awaitTask(here.repository.updateProject(s.project, {{"design_lines", kit::parseJson(R"json([
        {"uuid":"a","name":"Design N","parameter":"spt_n","axis":"depth","colour":"#C0392B",
         "nodes":[{"z":0,"value":5},{"z":5,"value":30}]},
        {"uuid":"b","name":"Design N (RL)","parameter":"spt_n","axis":"rl","nodes":[{"z":20,"value":5},{"z":15,"value":30}]},
        {"uuid":"c","name":"Design N60","parameter":"spt_n60","axis":"depth","colour":"#2980B9",
         "nodes":[{"z":0,"value":4},{"z":5,"value":24}]},
        {"uuid":"d","name":"Design (N1)60","parameter":"spt_n160","axis":"depth","nodes":[{"z":0,"value":10},{"z":5,"value":30}]},
        {"uuid":"e","name":"Design LL","parameter":"liquid_limit","axis":"depth","colour":"#27AE60",
         "nodes":[{"z":0,"value":40},{"z":4,"value":60}]},
        {"uuid":"f","name":"Design Is50","parameter":"is50","axis":"depth","nodes":[{"z":5,"value":1},{"z":8,"value":3}]}])json")}}));
    open(s.project);
    ASSERT_TRUE(shows("4 points"));
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        retheme(brightness);
        for (const ChartKind kind : allChartKinds()) {
            choose(kind);
            ASSERT_TRUE(settle([&] { return page->chartView()->chart().has_value(); })) << toString(kind).toStdString();
            screenshot(QStringLiteral("charts_%1_%2")
                           .arg(chartKindInfo(kind).name,
                                brightness == kit::Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
    // Both themes went through all the kinds on one fetch, so neither a new theme nor a new kind
    // may drop the values already held.
    EXPECT_EQ(page->labRequests(), 1);

    // Every kind exported by geology unit, with the project's unit colours and design lines.
    QTest::mouseClick(page->groupingButton(ChartGrouping::unit), Qt::LeftButton);
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/desktop_charts/exports");
    QDir().mkpath(folder);
    for (const ChartKind kind : allChartKinds()) {
        choose(kind);
        ScriptedSaveDialog saves;
        saves.answer = folder + "/" + chartKindInfo(kind).name + ".png";
        // The folder outlives the run, so an export left from an earlier one would satisfy the
        // wait below at once.
        QFile::remove(*saves.answer);
        QTest::mouseClick(page->exportPngButton(), Qt::LeftButton);
        // Existence is not enough, as the file may still be being written; an image that cannot be
        // read has width 0 and keeps the wait going.
        ASSERT_TRUE(settle([&] { return QFile::exists(*saves.answer) && QImage(*saves.answer).width() == 2000; }))
            << toString(kind).toStdString();
    }
}

// Seeded with no number, so that the project keeps the one from the server, which the export's
// file name then shows.
TEST_F(ChartsPageTest, LaboratoryChartsFromOneRequest)
{
    const Seeded s = seed(QString());
    open(s.project);
    ASSERT_TRUE(shows("4 points"));
    choose(ChartKind::plasticity);
    // D1 and D2 only: U3 has both limits, but they are a draft and so must not be charted.
    ASSERT_TRUE(shows("2 points")) << count().toStdString() << page->chartView()->text().toStdString();
    EXPECT_EQ(page->labRequests(), 1);
    // The index of 25 is worked out as 45 - 20, while the 33 of D2 below is taken as given.
    EXPECT_EQ(page->points()[0], (ChartPoint{45, 25, "BH01", 0, "BH01 D1"}));
    EXPECT_EQ(page->points()[1], (ChartPoint{62, 33, "BH01", 0, "BH01 D2"}));
    EXPECT_TRUE(page->refreshButton()->isVisible());
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    screenshot("charts_plasticity_light");

    // Another laboratory chart uses the values already fetched.
    choose(ChartKind::indexDepth);
    // Moisture content, plastic limit and liquid limit of D1, and moisture content and liquid
    // limit of D2: 3 + 2.
    ASSERT_TRUE(shows("5 points"));
    choose(ChartKind::psd);
    // Three sieve values for D1 and two for D2, again five points.
    ASSERT_TRUE(shows("5 points"));
    EXPECT_EQ(page->labRequests(), 1);
    screenshot("charts_psd_light");

    // The chart is named after the project's number, which the server gave it.
    QTemporaryDir out;
    ScriptedSaveDialog saves;
    saves.answer = out.filePath("psd.png");
    QTest::mouseClick(page->exportPngButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return QFile::exists(*saves.answer); }));
    EXPECT_EQ(saves.asked[0].suggestedName, "P-0001-psd.png");

    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // Both conditions are needed: the request is counted on its own, and only the end of fetching
    // tells that its answer has been dealt with.
    ASSERT_TRUE(settle([&] { return page->labRequests() == 2 && !page->fetching(); }));
    EXPECT_EQ(count(), "5 points");
}

TEST_F(ChartsPageTest, WithTheServerStoppedLaboratoryChartsNeedAConnection)
{
    const Seeded s = seed();
    open(s.project, kit::Brightness::dark);
    ASSERT_TRUE(shows("4 points"));
    // Stopped after the page has loaded its local data but before any laboratory chart is chosen,
    // so the very first request is the one that fails.
    server.stop();
    choose(ChartKind::indexDepth);
    const QString offline = QStringLiteral("The laboratory values need a connection.");
    ASSERT_TRUE(settle([&] { return page->chartView()->text() == offline; })) << page->chartView()->text().toStdString();
    // A failed request counts as well, which lets the lines below tell a kept error from a
    // repeated attempt.
    EXPECT_EQ(page->labRequests(), 1);
    EXPECT_EQ(count(), "0 points");
    EXPECT_FALSE(page->exportPdfButton()->isEnabled());
    EXPECT_FALSE(page->fetching());
    screenshot("charts_lab_error_dark");

    // The error stays for the other laboratory charts, without a new request.
    choose(ChartKind::ucsHistogram);
    // Nothing visible is due to change here, so there is no condition to wait for; the database
    // work is drained before checking that no request was added.
    testing_support::drain(here.database);
    EXPECT_EQ(page->chartView()->text(), offline);
    EXPECT_EQ(page->labRequests(), 1);

    // Refresh is the way to try again after an error. With the server still stopped, the second
    // request ends in the same text.
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return page->labRequests() == 2 && !page->fetching(); }));
    EXPECT_EQ(page->chartView()->text(), offline);
}

// Goes through the title block dialog three times: cancelled, exported with one field typed, and
// opened again to see that the field was kept.
TEST_F(ChartsPageTest, ExportPdfThroughTheTitleBlock)
{
    const Seeded s = seed();
    open(s.project);
    ASSERT_TRUE(shows("4 points"));
    QTemporaryDir out;
    ScriptedSaveDialog saves;
    saves.answer = out.filePath("figure.pdf");

    // Cancelled: nothing is asked for.
    QTest::mouseClick(page->exportPdfButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialogButton("Cancel") != nullptr; }));
    QTest::mouseClick(dialogButton("Cancel"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));
    // The save dialog comes after the title block, so cancelling there must leave no save request
    // behind.
    EXPECT_TRUE(saves.asked.empty());

    QTest::mouseClick(page->exportPdfButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialogButton("Export") != nullptr; }));
    auto* title = dialog()->findChild<QLineEdit*>("titleBlockTitle");
    ASSERT_TRUE(title);
    // The title is left blank on purpose: the placeholder shows what the page will then use, and
    // the exported page is checked for that same text.
    EXPECT_EQ(title->placeholderText(), "SPT N vs depth");
    // The first field takes the keys as the dialog opens.
    EXPECT_TRUE(settle([&] { return title->window()->focusWidget() == title; }));
    auto* drawn = dialog()->findChild<QLineEdit*>("titleBlockDrawn");
    QTest::mouseClick(drawn, Qt::LeftButton);
    QTest::keyClicks(drawn, "AB");
    screenshot("charts_title_block_light");
    QTest::mouseClick(dialogButton("Export"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return bars->shownText() == "Saved figure.pdf"; })) << bars->shownText().toStdString();
    ASSERT_EQ(saves.asked.size(), 1u);
    EXPECT_EQ(saves.asked[0].suggestedName, "P1204-sptDepth.pdf");
    EXPECT_EQ(saves.asked[0].label, "PDF");
    EXPECT_EQ(saves.asked[0].mimeType, "application/pdf");

    // Neither a title nor a figure number was typed, so both are the defaults.
    expectFigurePage(*saves.answer, "SPT N vs depth", "Figure 1");
    // The "-" sends the text to standard output. The two spaces that the title block puts between
    // number and name, and after a label, are read back as one.
    const QString text = runTool("pdftotext", {*saves.answer, "-"});
    EXPECT_TRUE(text.contains("P1204 North pit")) << text.toStdString();
    EXPECT_TRUE(text.contains("Drawn AB")) << text.toStdString();

    // The texts stay for the next export.
    QTest::mouseClick(page->exportPdfButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return dialogButton("Export") != nullptr; }));
    EXPECT_EQ(dialog()->findChild<QLineEdit*>("titleBlockDrawn")->text(), "AB");
    // Escape closes the dialog like Cancel, so the number of save requests stays at one.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));
    EXPECT_EQ(saves.asked.size(), 1u);
}

// A project with an investigation but no holes: both exports are disabled because there is nothing
// to draw, yet a design line can still be added.
TEST_F(ChartsPageTest, EmptyProject)
{
    const auto made = awaitTask(here.repository.createProject(Json{{"name", "Empty"}}, Json{{"title", "Stage 1"}}));
    open(made.project);
    ASSERT_TRUE(shows("0 points"));
    EXPECT_EQ(page->chartView()->text(), QStringLiteral("Nothing to chart yet in this project\u2019s holes."));
    EXPECT_FALSE(page->exportPdfButton()->isEnabled());
    EXPECT_FALSE(page->exportPngButton()->isEnabled());
    EXPECT_TRUE(page->designLines()->addButton()->isEnabled());
    screenshot("charts_empty_light");
    choose(ChartKind::sptRl);
    // Read without waiting, since the text depends only on the kind and on data already loaded.
    EXPECT_EQ(page->chartView()->text(), QStringLiteral("No SPTs in holes with a ground level (RL)."));
    retheme(kit::Brightness::dark);
    screenshot("charts_empty_dark");
}

// The uuid is well formed but no such project was created. With no text or count to wait for,
// draining the database lets the lookup finish before the body is checked to be hidden.
TEST_F(ChartsPageTest, UnknownProjectShowsNothing)
{
    open("3f2b8c1e-0d4a-4c6e-9b7a-1e2d3c4b5a69");
    testing_support::drain(here.database);
    EXPECT_FALSE(page->findChild<QWidget*>("chartsBody")->isVisible());
    EXPECT_TRUE(page->points().empty());
}

// Editing a hole must reach the chart through the stream already running; only a change in which
// holes there are may start a new records query.
TEST_F(ChartsPageTest, TheRecordsStreamIsMadeAgainOnlyWhenTheHolesChange)
{
    const Seeded s = seed();
    open(s.project);
    ASSERT_TRUE(shows("4 points"));
    // Taken once the first points are shown, as the checks below compare against this number and
    // not a fixed one.
    const int queries = page->recordsQueries();
    awaitTask(here.repository.updateLocation(s.bh02, {{"identifier", "BH02A"}}));
    // The last point is the one of BH02, the second hole. The check for an empty list comes first
    // because back() on an empty vector is undefined.
    ASSERT_TRUE(settle([&] { return !page->points().empty() && page->points().back().group == "BH02A"; }));
    EXPECT_EQ(page->recordsQueries(), queries);

    const QString bh03 = hole(s.log, {{"identifier", "BH03"}});
    // Exactly one more query for one more hole. Waiting for it here means that the test saved next
    // has to arrive through the new stream.
    ASSERT_TRUE(settle([&] { return page->recordsQueries() == queries + 1; }));
    record(bh03, "tests", spt(1.0, 1, 2, 3));
    // The four seeded SPTs and the one in BH03, which the earlier query did not cover.
    ASSERT_TRUE(shows("5 points")) << count().toStdString();
}
