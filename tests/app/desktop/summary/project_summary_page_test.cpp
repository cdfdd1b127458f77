// The project summary page over a real database: the empty project, metres, DCP tests,
// every hole type, the records query kept across renames, a refused new hole left out of
// the totals, and "Export PDF" clicked with the mouse. Screenshots (light, dark, pixel ratio 2) go to artefacts/desktop_summary.
#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_dialog.h"
#include "app/desktop/summary/project_summary_page.h"
#include "app/log/reference_store.h"
#include "core/src/office/office_theme.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/settle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace drelk;
using drelk_testing::RepositoryTest;
using kit::Json;
using testing_support::awaitTask;

namespace {

using testing_support::settle;

// Builds projects and holes through the repository, opens the summary page in a real window and
// reads the result back from its widgets by object name. The page fills itself in after it is
// constructed, so a test first waits with settle() or shows() and only then reads labels or table
// cells. States that a test can't reach through the repository calls used here are written with
// SQL. The usual order is project(), hole(), then open(), and later changes to the database must
// reach the page that is already open.
void screenshot(QWidget& view, const QString& name) { drelk::test::screenshot(view, QStringLiteral("desktop_summary"), name); }

class SummaryPage : public RepositoryTest {
protected:
    // Declared before the window, so it is destroyed after the window and the page inside it,
    // which was constructed with it.
    ReferenceStore reference;
    QWidget window;
    MessageBarHost* bars = nullptr;
    ProjectSummaryPage* page = nullptr;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        reference.loadBundledSchema();
    }

    struct Made {
        QString project, log;
    };
    // Creates a project with one log, "Stage 1", and returns the uuids of both. Holes are added to
    // the log, while the page is opened on the project.
    Made project(Json fields)
    {
        const auto made = awaitTask(repo.createProject(fields, {{"title", "Stage 1"}}));
        // The number and client are the server's to give; here they are set as a pull would.
        Json document = kit::decodeDocument(row(db.projects(), made.project)->data);
        // Only the keys the test passed are copied, so a project made without a number or client
        // keeps what the repository stored for them.
        for (const char* key : {"number", "client"})
            if (fields.contains(key))
                document[key] = fields[key];
        exec("UPDATE projects SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), made.project});
        return {made.project, made.log};
    }
    QString hole(const QString& log, Json fields)
    {
        return awaitTask(repo.createLocation(log, fields));
    }

    // Call it once per test, after project(): it gives the window its layout, and a widget can
    // have only one. The layout makes the page a child of the window, which then deletes it.
    void open(const QString& projectUuid, kit::Brightness brightness = kit::Brightness::light)
    {
        kit::applyOfficeTheme(&window, kit::officeTheme(kit::appTheme(brightness)));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new ProjectSummaryPage(repo, reference, projectUuid);
        column->addWidget(page);
        bars = new MessageBarHost(&window, clock);
        window.resize(1100, 760);
        window.show();
    }

    // Collects the label texts below the named widget. A container that isn't there yet gives an
    // empty list instead of a crash, so the result can be polled while the page loads.
    QStringList texts(const char* container)
    {
        QStringList out;
        if (auto* box = page->findChild<QWidget*>(container))
            for (auto* label : box->findChildren<QLabel*>())
                out << label->text();
        return out;
    }
    // The figures as "value label", in order.
    QStringList figures()
    {
        const QStringList all = texts("summaryFigures");
        QStringList out;
        // Labels come in pairs, so "0" and "holes" become "0 holes". The bound i + 1 skips a last
        // label without a partner and copes with an empty list.
        for (int i = 0; i + 1 < all.size(); i += 2)
            out << all[i] + " " + all[i + 1];
        return out;
    }
    // Waits until the whole list matches, order included, so a figure too many fails as well as a
    // missing one.
    bool shows(const QStringList& expected)
    {
        return settle([&] { return figures() == expected; });
    }
    // Null while the page has no table, so check it before use when the page may still be loading.
    QTableWidget* table() { return page->findChild<QTableWidget*>("summaryHoles"); }
};

} // namespace

TEST_F(SummaryPage, EmptyProject)
{
    const auto made = project({{"name", "North pit"}});
    open(made.project);
    ASSERT_TRUE(shows({"0 holes", "0.0 m cored", "0 samples", "0 tests"})) << figures().join(" | ").toStdString();
    EXPECT_EQ(page->findChild<QLabel*>("summaryTitle")->text(), "North pit");
    EXPECT_EQ(page->findChild<QLabel*>("summaryFacts")->text(), "");
    // Each block gives its title and then its rows. A block without rows shows the single word
    // "None", so four blocks make eight texts.
    EXPECT_EQ(texts("summaryBlocks"),
        (QStringList{"Holes", "None", "Samples", "None", "Tests", "None", "Logged by", "None"}));
    ASSERT_TRUE(table());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(table()->columnCount(), 9);
    EXPECT_EQ(table()->horizontalHeaderItem(2)->text(), "Depth (m)");
    screenshot(window, "summary_empty_light");
}

TEST_F(SummaryPage, UnknownProjectShowsNothing)
{
    // A real project is in the database, so the empty page below comes from the unknown uuid and
    // not from an empty database.
    project({{"name", "North pit"}});
    open("no-such-project");
    // Nothing is expected to appear, so there is no condition to wait for. The pending work gets
    // its chance to run before the page is checked.
    settlePasses();
    EXPECT_FALSE(page->content());
    EXPECT_EQ(page->exportButton(), nullptr);
    EXPECT_EQ(page->findChild<QTableWidget*>(), nullptr);
}

TEST_F(SummaryPage, EveryHoleTypeMetresAndDcpTests)
{
    const auto made = project({{"name", "North pit"}, {"number", "P1204"}, {"client", {{"name", "Harbour Co"}}},
        {"address", "1 Quay St"}});
    // No location_type is given, and the hole is still counted as a borehole: with BH10 it makes
    // the 20 + 16 = 36.0 m below.
    const QString bh1 = hole(made.log, {{"identifier", "BH1"}, {"final_depth", 20}, {"started_at", "2024-03-05"}});
    hole(made.log, {{"identifier", "BH10"}, {"final_depth", 16}, {"location_type", "borehole"}});
    hole(made.log, {{"identifier", "TP1"}, {"final_depth", 2.5}, {"location_type", "trial_pit"}});
    hole(made.log, {{"identifier", "CPT1"}, {"final_depth", 12.25}, {"location_type", "cpt"}});
    hole(made.log, {{"identifier", "MW1"}, {"final_depth", 8}, {"location_type", "monitoring_well"}});
    hole(made.log, {{"identifier", "AH1"}, {"final_depth", 1.5}, {"location_type", "auger_hole"}});
    // createDcp takes the hole as a row on the device and not as a uuid, so the stored row is read
    // back and wrapped first.
    const auto bh1Row = LocationOnDevice(*row(db.locations(), bh1), {}, "device-1");
    awaitTask(repo.createDcp(bh1Row, {.blows = {3, 5}}));
    awaitTask(repo.createDcp(bh1Row, {.blows = {4}}));
    open(made.project);
    // The auger hole's 1.5 m has a figure of its own, apart from the 36.0 m. Whole metres are
    // shown with one decimal and other depths with two, as in 8.0 and 12.25.
    ASSERT_TRUE(shows({"6 holes", "1.50 m drilled (boreholes)", "36.0 m drilled (boreholes)", "12.25 m pushed (cpts)",
        "8.0 m drilled (monitoring wells)", "2.50 m excavated (test pits)", "0.0 m cored", "0 samples", "2 tests"}))
        << figures().join(" | ").toStdString();
    EXPECT_TRUE(page->findChild<QLabel*>("summaryFacts")->text().startsWith("Harbour Co · 1 Quay St · "));
    const QStringList blocks = texts("summaryBlocks");
    // Eleven texts are the block title and five pairs of type and count. The auger hole again has
    // its own row, apart from the two boreholes.
    EXPECT_EQ(blocks.mid(0, 11), (QStringList{"Holes", "Boreholes", "2", "Boreholes", "1", "CPTs", "1",
                                     "Monitoring wells", "1", "Test pits", "1"}));
    EXPECT_TRUE(blocks.join("|").contains("Tests|DCP|2|Logged by")) << blocks.join("|").toStdString();
    ASSERT_EQ(table()->rowCount(), 6);
    // Rows are ordered by identifier and not by creation: AH1 was made last and comes first.
    EXPECT_EQ(table()->item(0, 0)->text(), "AH1");
    EXPECT_EQ(table()->item(1, 0)->text(), "BH1");
    // Column 5 holds the hole's number of tests, here the two DCPs created on BH1.
    EXPECT_EQ(table()->item(1, 5)->text(), "2");
    EXPECT_EQ(table()->item(2, 0)->text(), "BH10");
    screenshot(window, "summary_every_type_light");
}

// A new hole whose creation the server refused is left out of the totals and the table
// until the review settles it; then it counts again.
TEST_F(SummaryPage, ARefusedNewHoleIsNotCountedUntilSettled)
{
    const auto made = project({{"name", "North pit"}});
    hole(made.log, {{"identifier", "BH1"}, {"final_depth", 20}});
    const QString twin = hole(made.log, {{"identifier", "BH2"}, {"final_depth", 10}});
    // The queued creation is found by the hole's own uuid. Marking it as a conflict before the
    // page opens keeps BH2's 10 m out of the first totals.
    exec("UPDATE mutations SET status = 'conflict' WHERE uuid = ?", {twin});
    open(made.project);
    ASSERT_TRUE(shows({"1 holes", "20.0 m drilled (boreholes)", "0.0 m cored", "0 samples", "0 tests"}))
        << figures().join(" | ").toStdString();
    EXPECT_EQ(table()->rowCount(), 1);
    // The page stays open, so the change of status alone has to bring the second hole back: 20 +
    // 10 = 30.0 m.
    exec("UPDATE mutations SET status = 'pending' WHERE uuid = ?", {twin});
    ASSERT_TRUE(shows({"2 holes", "30.0 m drilled (boreholes)", "0.0 m cored", "0 samples", "0 tests"}))
        << figures().join(" | ").toStdString();
}

TEST_F(SummaryPage, DarkThemeAndHalfMetres)
{
    const auto made = project({{"name", "South pit"}, {"number", "P77"}});
    hole(made.log, {{"identifier", "BH1"}, {"final_depth", 36.5}, {"logged_by_user_id", 1}});
    open(made.project, kit::Brightness::dark);
    ASSERT_TRUE(shows({"1 holes", "36.50 m drilled (boreholes)", "0.0 m cored", "0 samples", "0 tests"}))
        << figures().join(" | ").toStdString();
    screenshot(window, "summary_dark");
}

TEST_F(SummaryPage, AddingAHoleStartsANewRecordsQueryRenamingDoesNot)
{
    const auto made = project({{"name", "North pit"}});
    // The hole has no final depth. It still counts as a hole and adds 0.0 m to the boreholes
    // figure.
    const QString first = hole(made.log, {{"identifier", "BH1"}});
    open(made.project);
    ASSERT_TRUE(shows({"1 holes", "0.0 m drilled (boreholes)", "0.0 m cored", "0 samples", "0 tests"}));
    // Taken once the first figures are shown, so the query for the first hole is already in the
    // count.
    const int queries = page->recordsQueries();
    awaitTask(repo.updateLocation(first, {{"identifier", "BH01"}}));
    // The new name must have reached the table before the counter is compared. Otherwise the check
    // could pass simply because the page had not reacted yet.
    ASSERT_TRUE(settle([&] { return table()->rowCount() == 1 && table()->item(0, 0)->text() == "BH01"; }));
    EXPECT_EQ(page->recordsQueries(), queries);
    const QString second = hole(made.log, {{"identifier", "BH2"}});
    ASSERT_TRUE(settle([&] { return table() && table()->rowCount() == 2; }));
    // Exactly one more: a new hole changes the set of holes the records are read for, while a
    // rename leaves that set as it was.
    EXPECT_EQ(page->recordsQueries(), queries + 1);
    // Records of the new hole arrive through the new query.
    awaitTask(repo.saveRecord({{"sample_type", "bulk"}, {"depth", 1.0}}, second, "samples"));
    ASSERT_TRUE(settle([&] { return figures().contains("1 samples"); })) << figures().join(" | ").toStdString();
}

TEST_F(SummaryPage, ExportPdfSavesTheSummary)
{
    QTemporaryDir out;
    // The file name comes from the project number. An empty number gives "project", and the slash
    // in "A/B" becomes an underscore, as it would otherwise split the path.
    for (const auto& [number, name] : std::vector<std::pair<QString, QString>>{
             {"P1204", "P1204-summary.pdf"}, {"", "project-summary.pdf"}, {"A/B", "A_B-summary.pdf"}}) {
        const auto made = project({{"name", "North pit"}, {"number", kit::toStdString(number)}});
        hole(made.log, {{"identifier", "BH1"}, {"final_depth", 3}});
        auto* before = page;
        if (!page)
            open(made.project);
        else {
            // Later rounds swap the page inside the existing layout, because open() would try to
            // give the window a second one. Deleting the old page also takes it out of the layout.
            delete page;
            page = new ProjectSummaryPage(repo, reference, made.project);
            window.layout()->addWidget(page);
        }
        (void)before;
        // Waits for the hole's row as well as the button, since a click before that could export a
        // table without BH1.
        ASSERT_TRUE(settle([&] { return page->exportButton() && page->content() && !page->content()->table.empty(); }));
        // A new dialog for each round, so asked[0] is this round's request. The answer is set
        // before the click that leads to the question.
        ScriptedSaveDialog dialog;
        dialog.answer = out.filePath(name);
        QTest::mouseClick(page->exportButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return !dialog.asked.empty() && QFile::exists(*dialog.answer); })) << name.toStdString();
        EXPECT_EQ(dialog.asked[0].suggestedName, name);
        EXPECT_EQ(dialog.asked[0].extension, "pdf");
        EXPECT_EQ(dialog.asked[0].mimeType, "application/pdf");
        // The message is awaited before the PDF is read, as the file may exist before it is
        // complete.
        ASSERT_TRUE(settle([&] { return bars->shownText() == "Saved " + name; })) << bars->shownText().toStdString();
        QProcess text;
        // Needs the pdftotext program on the path; "-" sends the text to standard output. If it
        // can't be started the output is empty and the checks below fail.
        text.start("pdftotext", {*dialog.answer, "-"});
        text.waitForFinished();
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(content.contains("PROJECT SUMMARY"));
        EXPECT_TRUE(content.contains("Page 1 of 1"));
        EXPECT_TRUE(content.contains("BH1"));
    }
}
