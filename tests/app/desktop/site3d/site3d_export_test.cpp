// The 3D view saved from the page's "Export" menu over a real database: a PNG at twice
// the canvas, the A3 sheet read back with pdfinfo, pdftotext and qpdf, the proposed file
// names (the project's number once the server knows it, else its name made safe), and an
// export before the canvas is laid out.
#include "app/desktop/save_dialog.h"
#include "app/desktop/site3d/site3d_page.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QFile>
#include <QProcess>
#include <QThreadPool>

using namespace drelk;
using namespace fence_test;

namespace {

// Opens a 3D page over a test database, lets a scripted dialog give the path, picks an entry of
// the menu, then polls the disk for the file and reads it back. The answer has to be set before
// the entry is chosen, and each request stays recorded in the dialog, so the tests check names and
// counts afterwards. The server is declared ahead of the CA because the CA is built from the
// server's file.
class Site3dExport : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
    QTemporaryDir files;
};

// Waits for the stored view, four holes, the first one's two strata and a visible canvas, since an
// export taken sooner would hold a half-read site. It uses EXPECT, as gtest's ASSERT macros cannot
// stand in a function that returns a value.
Site3dPage* openForExport(Parts& parts, const QString& project, kit::Clock& clock)
{
    auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, project, clock);
    parts.put(page);
    EXPECT_TRUE(settle([&] {
        const FenceScene* scene = page->state().model().scene();
        return page->state().restored() && scene && page->state().model().modelHoles().size() == 4
               && page->state().model().modelHoles().front().layers.size() == 2 && page->canvas()->isVisible();
    }));
    return page;
}

} // namespace

TEST_F(Site3dExport, PngAtTwiceTheCanvasAndTheA3Sheet)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    Site3dPage* page = openForExport(parts, s.project, clock);
    // A fixed canvas makes the picture's size exact: 800 × 500 doubled is the 1600 × 1000 checked
    // below.
    page->canvas()->setFixedSize(800, 500);
    ASSERT_TRUE(settle([&] { return page->canvas()->size() == QSize(800, 500); }));

    ScriptedSaveDialog dialog;
    dialog.answer = files.filePath("view.png");
    choose(page, QStringLiteral("Image (PNG)\u2026"));
    ASSERT_TRUE(settle([&] { return QFile::exists(files.filePath("view.png")); }, 20000));
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].suggestedName, "P-100 3D view.png");
    EXPECT_EQ(QImage(files.filePath("view.png")).size(), QSize(1600, 1000));
    run("pngcheck", {files.filePath("view.png")});

    dialog.answer = files.filePath("view.pdf");
    choose(page, QStringLiteral("A3 sheet (PDF)\u2026"));
    ASSERT_TRUE(settle([&] { return QFile::exists(files.filePath("view.pdf")); }, 20000));
    // Requests pile up in the same dialog, so the second export is number 2 and its name is at
    // index 1.
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[1].suggestedName, "P-100 3D view.pdf");
    const QString info = run("pdfinfo", {files.filePath("view.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+3D SITE VIEW\\n"))) << info.toStdString();
    const QString text = run("pdftotext", {"-layout", files.filePath("view.pdf"), "-"});
    for (const char* expected : {"4 holes \u00b7 Clay, Sandstone", "Vertical exaggeration 2:1", "Not to scale (perspective)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " missing from\n" << text.toStdString();
    run("qpdf", {"--check", files.filePath("view.pdf")});

    // Every layer hidden: the holes alone, no separator left hanging after them.
    QStringList hidden;
    // The ids come from the model's own column, so every stratum is hidden whatever keys the site
    // gave.
    for (const StrataKey& key : page->state().model().model()->column.keys)
        hidden << key.id();
    page->state().change(page->state().model().settings().copyWith({.hidden = hidden}));
    dialog.answer = files.filePath("hidden.pdf");
    choose(page, QStringLiteral("A3 sheet (PDF)\u2026"));
    ASSERT_TRUE(settle([&] { return QFile::exists(files.filePath("hidden.pdf")); }, 20000));
    const QString alone = run("pdftotext", {"-layout", files.filePath("hidden.pdf"), "-"});
    // The count has to be followed by three spaces or the end of the line; the next check rules
    // out a middle dot after it.
    EXPECT_TRUE(alone.contains(QRegularExpression("4 holes(   |\n)"))) << alone.toStdString();
    EXPECT_FALSE(alone.contains(QRegularExpression(QString::fromUtf8("4 holes *\u00b7")))) << alone.toStdString();
}

TEST_F(Site3dExport, AnUnsyncedProjectsNameIsMadeSafeAndNothingIsSavedBeforeLayout)
{
    Computer computer(server);
    const Site s = site(computer, false);
    // Writes the name straight into the stored row, with slashes and leading dots that a file name
    // must not keep. The uuid is captured by value, so the task does not lean on a local variable.
    awaitTask(computer.services->database().call([uuid = s.project](kit::Connection& c) {
        c.execute("UPDATE projects SET data = json_set(data, '$.name', '../../etc/Harbour') WHERE uuid = ?", {uuid});
    }));
    ScriptedSaveDialog dialog;
    {
        Parts parts(computer, PageRegistry{});
        // Never shown: the canvas has no size yet.
        Site3dPage hidden(*computer.services, computer.store, parts.documents, s.project, clock);
        // Waiting for the scene leaves the canvas's missing size as the reason that nothing is
        // saved.
        ASSERT_TRUE(settle([&] { return hidden.state().model().scene() != nullptr; }));
        // A detached task hands back nothing to wait on, so the pool is emptied and the computer
        // drained before the dialog is checked.
        kit::runDetached(hidden.exportView("png"), "export");
        QThreadPool::globalInstance()->waitForDone();
        computer.drain();
        EXPECT_TRUE(dialog.asked.empty());

        Site3dPage* page = openForExport(parts, s.project, clock);
        dialog.answer = files.filePath("named.png");
        choose(page, QStringLiteral("Image (PNG)\u2026"));
        ASSERT_TRUE(settle([&] { return QFile::exists(files.filePath("named.png")); }, 20000));
    }
    // One request in all: the page shown later made it, and the hidden page's export did not ask
    // even after the check above.
    ASSERT_EQ(dialog.asked.size(), 1u);
    const QString name = dialog.asked[0].suggestedName;
    // The checks fix what matters, no slash, no leading dot and the readable end, and leave open
    // what replaces the bad characters.
    EXPECT_FALSE(name.contains('/')) << name.toStdString();
    EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    EXPECT_TRUE(name.endsWith("Harbour 3D view.png")) << name.toStdString();
}
