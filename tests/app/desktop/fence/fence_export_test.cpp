// The fence export from the page's "Export" menu over a real database: a PNG at twice the
// canvas without the hover highlight, the A3 sheet read back with pdfinfo, pdftotext and
// qpdf, the proposed file names (the project's number once the server knows it, its name
// before, "project" without one, safe names), and a page closed while it encodes.
#include "app/desktop/fence/fence_export.h"
#include "app/desktop/save_dialog.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QThreadPool>

using namespace drelk;
using namespace fence_test;

namespace {

// Exports a fence page as a PNG and as an A3 PDF and reads both files back with other tools. The
// tests set up a computer against a local server, open a page on a stored fence, and start the
// export from the page's menu or by calling it directly; a scripted save dialog gives the path and
// records what was asked. Because the encoding goes on after the call returns, a test waits for
// the file to appear, or for the thread pool to finish, before it checks. File names and captions
// are tested last, without a page.
class FenceExport : public testing::Test {
protected:
    testing_support::LocalServer server;
    // Members are built in the order they are declared, so the server has to stand before this
    // one, which takes its file.
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
    QTemporaryDir files;
};

// Qt treats images of different formats as unequal, so both sides are brought to one format before
// their pixels are compared.
QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST_F(FenceExport, PngAtTwiceTheCanvasWithoutTheHighlightAndTheA3Sheet)
{
    Computer computer(server);
    const Site s = site(computer);
    Json document = FenceDocument::create("North", {s.a, s.b});
    // Two entries are hidden by the fence's own settings; the line on the sheet further down names
    // only Clay and Sandstone.
    document["settings"]["hidden"] = Json::array({"SW", "gravelly_sand"});
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    FencePage* page = openPage(parts, s, fence(computer, s, "North", {}, document), clock);
    ASSERT_TRUE(sceneReady(page, 2));
    // A fixed canvas makes the size of the PNG known: twice 800 by 500 is 1600 by 1000.
    page->canvas()->setFixedSize(800, 500);
    ASSERT_TRUE(settle([&] { return page->canvas()->size() == QSize(800, 500); }));
    const std::optional<QPoint> column = pointOver(page->canvas(), s.holes[1]);
    ASSERT_TRUE(column);
    // The pointer starts in a corner, so the second move is a real move onto the column and sets
    // the highlight.
    QTest::mouseMove(page->canvas(), {4, 4});
    QTest::mouseMove(page->canvas(), *column);
    ASSERT_TRUE(settle([&] { return page->canvas()->painter().highlight == s.holes[1]; }));

    // The frame as the screen shows it now, with the highlight.
    FencePainter plain = page->canvas()->painter();
    ASSERT_EQ(plain.highlight, s.holes[1]);
    ScriptedSaveDialog dialog;
    dialog.answer = files.filePath("north.png");
    choose(page, QStringLiteral("Image (PNG)\u2026"));
    ASSERT_TRUE(settle([&] { return QFile::exists(files.filePath("north.png")); }, 20000));
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].suggestedName, "P-100 fence North.png");
    EXPECT_EQ(dialog.asked[0].mimeType, "image/png");
    const QImage png(files.filePath("north.png"));
    EXPECT_EQ(png.size(), QSize(1600, 1000));
    const QImage highlighted = argb(plain.render({800, 500}, 2));
    // The copy is drawn once with the highlight and once without. The PNG must equal the second
    // and differ from the first; the difference shows that the highlight is visible at all,
    // without which the equality would prove little.
    plain.highlight.reset();
    EXPECT_EQ(argb(png), argb(plain.render({800, 500}, 2)));
    EXPECT_NE(argb(png), highlighted);
    run("pngcheck", {files.filePath("north.png")});

    dialog.answer = files.filePath("north.pdf");
    choose(page, QStringLiteral("A3 sheet (PDF)\u2026"));
    ASSERT_TRUE(settle([&] { return QFile::exists(files.filePath("north.pdf")); }, 20000));
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[1].suggestedName, "P-100 fence North.pdf");
    const QString info = run("pdfinfo", {files.filePath("north.pdf")});
    // A3 lying on its side is 420 by 297 mm, and at 72 points to 25.4 mm that gives 1190.55 by
    // 841.89.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+1190.55 x 841.89 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+FENCE DIAGRAM\\n"))) << info.toStdString();
    const QString text = run("pdftotext", {"-layout", files.filePath("north.pdf"), "-"});
    for (const char* expected : {"North \u00b7 2 sections \u00b7 Clay, Sandstone", "Vertical exaggeration 5:1",
                                 "Not to scale (perspective)", "Harbour", "P-100", "FENCE DIAGRAM"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " missing from\n" << text.toStdString();
    run("qpdf", {"--check", files.filePath("north.pdf")});
}

TEST_F(FenceExport, ClosingThePageWhileItEncodesSavesNothing)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    FencePage* page = openPage(parts, s, fence(computer, s, "North", {s.a, s.b}), clock);
    ASSERT_TRUE(sceneReady(page, 2));
    ScriptedSaveDialog dialog;
    dialog.answer = files.filePath("gone.png");
    for (const char* format : {"png", "pdf"}) {
        // Each round deletes the page it exports from, so it opens its own; the first page stays
        // to supply the fence's uuid.
        FencePage* shown = openPage(parts, s, page->state().fenceUuid(), clock);
        kit::runDetached(shown->exportView(QString::fromLatin1(format)), "export");
        // The page goes while the export is under way. Waiting for the pool and draining come
        // after this, so the checks below cannot pass merely because the encoding was not finished
        // yet.
        delete shown;
        QThreadPool::globalInstance()->waitForDone();
        parts.computer.drain();
    }
    EXPECT_TRUE(dialog.asked.empty());
    EXPECT_FALSE(QFile::exists(files.filePath("gone.png")));
}

TEST(FenceExportTexts, FileNamesAndShowsText)
{
    const auto project = [](std::optional<long long> serverId, const char* data) {
        return ProjectOnDevice(Project{.uuid = "p", .data = data, .serverId = serverId}, {});
    };
    // The project's number counts only with a server id; without one the name is used. With an id
    // but no number the name does not step in, and the base is just "fence North".
    const struct {
        std::optional<ProjectOnDevice> project;
        const char* fence;
        const char* base;
    } names[] = {
        {project(7, R"({"number":"P-100","name":"Harbour"})"), "North", "P-100 fence North"},
        {project(std::nullopt, R"({"number":"P-100","name":"Harbour"})"), "North", "Harbour fence North"},
        {project(7, R"({"name":"Harbour"})"), "North", "fence North"},
        {std::nullopt, "North", "project fence North"},
        {project(std::nullopt, R"({"name":"../../etc"})"), "a/b:c", "-.-etc fence a-b-c"},
    };
    for (const auto& c : names)
        EXPECT_EQ(fenceFileBase(c.project, c.fence), c.base) << c.fence;

    EXPECT_EQ(fenceShowsText("North", 1, {"clay"}, {}, nullptr), "North \u00b7 1 section \u00b7 clay");
    EXPECT_EQ(fenceShowsText("North", 0, {"sandy_clay", "rock"}, {"rock"}, nullptr),
              "North \u00b7 0 sections \u00b7 sandy clay");
    // With the only type hidden, the separator stays at the end with nothing after it.
    EXPECT_EQ(fenceShowsText("North", 3, {"clay"}, {"clay"}, nullptr), "North \u00b7 3 sections \u00b7 ");
    EXPECT_EQ(fenceGridText(5), "Vertical exaggeration 5:1");
    // The factor is shown as a whole number and a half goes up, so 2.5 reads 3.
    EXPECT_EQ(fenceGridText(2.5), "Vertical exaggeration 3:1");
}
