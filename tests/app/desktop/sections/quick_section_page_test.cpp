// The quick section page through the workspace over a real database: fitted scales that
// are shown but not stored while nothing is typed, the number fields' refusals, a hole
// without RL left out by name, the PDF's file name made safe; and both section pages
// in the dark theme, with the proposals of auto-correlation and their "Accept all"; and
// the tab closed while an export is made on a worker.
#include "app/desktop/save_dialog.h"
#include "app/desktop/sections/quick_section_page.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_side_panel.h"
#include "app/desktop/sections/section_toolbar.h"
#include "app/log/sections/quick/quick_section_painter.h"
#include "tests/app/desktop/sections/sections_fixture.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

using namespace drelk;
using namespace sections_test;

namespace {

QString quickSection(Computer& computer, const Site& s, const QString& name, const QStringList& include)
{
    SectionDocument document = SectionDocument::create(include, {{0, 0}, {40, 0}}, name, 25);
    document.data["quick_section"] = Json{{"paper", "A3"}, {"selection", "corridor"}};
    return awaitTask(computer.repo().createSection(s.project, document.data, name));
}

QuickSectionPage* shownQuick(Desk& desk, const QString& project, const QString& uuid, size_t holes)
{
    desk.documents().show(sectionDocument(project, uuid), true);
    QuickSectionPage* quick = nullptr;
    settle([&] {
        quick = shownOf<QuickSectionPage>(desk.workspace);
        return quick && quick->sheet().sheet().sticks.size() == holes;
    });
    return quick;
}

Json quickMap(Computer& computer, const Site& s, const QString& uuid)
{
    for (const auto& row : sectionsOf(computer, s.project))
        if (row.uuid() == uuid)
            return row.document().value("quick_section", Json::object());
    return Json();
}

} // namespace

TEST_F(Sections, QuickSectionFieldsAndAHoleWithoutRl)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString bare = placedHole(computer, s.log, "BH4", 30, 0, std::nullopt);
    const QString uuid = quickSection(computer, s, "a/b:c", {});
    Desk desk(computer);
    QuickSectionPage* quick = shownQuick(desk, s.project, uuid, 3);
    ASSERT_TRUE(quick);
    const Json stored = quickMap(computer, s, uuid);

    // The fitted scales are shown; passing through the fields without typing stores nothing.
    EXPECT_FALSE(quick->horizontalField()->field()->text().isEmpty());
    for (QuickNumberField* field : {quick->horizontalField(), quick->verticalField(), quick->startField()}) {
        field->field()->setFocus();
        QTest::keyClick(field->field(), Qt::Key_Tab);
    }
    quick->nameField()->setFocus();
    computer.drain();
    EXPECT_EQ(quickMap(computer, s, uuid), stored);

    // Typed values the fields refuse, each with its message and nothing stored.
    const struct {
        QuickNumberField* field;
        const char* typed;
        const char* message;
    } refused[] = {{quick->horizontalField(), "0", "Enter a scale from 1 to 1,000,000."},
                   {quick->verticalField(), "2000000", "Enter a scale from 1 to 1,000,000."},
                   {quick->startField(), "12,5", "Enter a finite number."}};
    for (const auto& r : refused) {
        retype(r.field->field(), QString::fromLatin1(r.typed));
        QTest::keyClick(r.field->field(), Qt::Key_Return);
        EXPECT_TRUE(r.field->errorLabel()->isVisible()) << r.typed;
        EXPECT_EQ(r.field->errorLabel()->text(), QString::fromLatin1(r.message)) << r.typed;
    }
    computer.drain();
    EXPECT_EQ(quickMap(computer, s, uuid), stored);
    shot(desk.top, "quick_section_refusals");

    // A scale typed is stored as typed.
    retype(quick->horizontalField()->field(), "250");
    QTest::keyClick(quick->horizontalField()->field(), Qt::Key_Return);
    EXPECT_FALSE(quick->horizontalField()->errorLabel()->isVisible());
    ASSERT_TRUE(settle([&] { return quickMap(computer, s, uuid) != stored; }, 5000));

    // The hole without RL is named on the page and on the sheet, and left off it.
    ASSERT_TRUE(quick->holeNote(bare));
    EXPECT_EQ(quick->holeNote(bare)->text(), "Missing RL");
    const QStringList notes = quick->sheet().sheet().extraNotes;
    EXPECT_TRUE(notes.contains("No RL; omitted: BH4.")) << notes.join('|').toStdString();
    EXPECT_EQ(quick->fileName(), "Quick section a-b-c.pdf");
    if (SectionPage* page = shownOf<SectionPage>(desk.workspace))
        saved(*page);
}

TEST_F(Sections, BothPagesInTheDark)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString section = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    const QString quickUuid = quickSection(computer, s, "Quick B-B", {});
    Desk desk(computer, kit::Brightness::dark);

    desk.documents().show(sectionDocument(s.project, section), true);
    SectionPage* page = shownPage(desk);
    ASSERT_TRUE(page);
    ASSERT_TRUE(settle([&] { return page->editor().sticks().size() == 3 && page->editor().sticks()[0].strata.size() == 2; }));
    QTest::mouseClick(page->sidePanel()->fromStrataButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !page->editor().document()->units().empty(); }));
    // Beside the tree in a window 1100 wide the tools fold into one row.
    desk.top.resize(1100, 800);
    ASSERT_TRUE(settle([&] { return page->toolbar()->folded(); }));
    EXPECT_TRUE(oneRow(page->toolbar()));
    ASSERT_TRUE(pickFromMenu(page->toolbar()->moreButton(), QStringLiteral("Auto-correlate")));
    ASSERT_TRUE(settle([&] { return !page->state.proposals.empty(); }));
    computer.drain();
    shot(desk.top, "section_proposals_dark");

    // "Accept all" keeps every proposal in one undo step.
    QPushButton* acceptAll = nullptr;
    for (auto* button : page->canvas()->proposalBar()->findChildren<QPushButton*>())
        if (button->text() == "Accept all")
            acceptAll = button;
    ASSERT_TRUE(acceptAll);
    const size_t proposals = page->state.proposals.size();
    const int steps = page->editor().undoSteps();
    QTest::mouseClick(acceptAll, Qt::LeftButton);
    EXPECT_EQ(page->editor().document()->polygons().size(), proposals);
    EXPECT_EQ(page->editor().undoSteps(), steps + 1);
    EXPECT_TRUE(page->state.proposals.empty());
    EXPECT_FALSE(page->canvas()->proposalBar()->isVisible());
    computer.drain();
    shot(desk.top, "section_accepted_dark");

    QuickSectionPage* quick = shownQuick(desk, s.project, quickUuid, 3);
    ASSERT_TRUE(quick);
    shot(desk.top, "quick_section_dark");
    saved(*page);
}

// The tab closed while an export's picture or PDF is being made on a worker: the worker
// finishes on its copies, and the export ends without a save dialog or a touch of the
// page that went.
TEST_F(Sections, ClosingTheTabWhileAnExportIsMadeOnAWorker)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString section = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    const QString quickUuid = quickSection(computer, s, "Quick B-B", {});
    Desk desk(computer);
    ScriptedSaveDialog dialog;
    dialog.answer = QDir::temp().filePath(QStringLiteral("never-written.pdf"));
    const struct {
        const char* what;
        const QString* uuid;
        const char* item; // of the section page's export menu; none for the quick section
    } cases[] = {{"section PNG", &section, "Image (PNG)\u2026"},
                 {"section PDF", &section, "A3 sheet (PDF)\u2026"},
                 {"quick section PDF", &quickUuid, nullptr}};
    for (const auto& c : cases) {
        const DesktopDocument document = sectionDocument(s.project, *c.uuid);
        desk.documents().show(document, true);
        QPointer<SectionPage> page;
        ASSERT_TRUE(settle([&] {
            page = shownOf<SectionPage>(desk.workspace);
            return page && page->editor().sticks().size() == 3 &&
                   (c.item ? page->canvas()->isVisible() && page->state.view.has_value()
                           : page->quickPage() && page->quickPage()->isVisible());
        })) << c.what;

        // The export starts its worker and the tab closes in the same turn of the event
        // loop: the export resumes only after the page is gone, whenever the worker ends.
        if (c.item) {
            for (QAction* action : page->toolbar()->exportButton()->menu()->actions())
                if (action->text() == QString::fromUtf8(c.item))
                    action->trigger();
        } else {
            QTest::mouseClick(page->quickPage()->exportButton(), Qt::LeftButton);
        }
        desk.documents().close(document);
        ASSERT_TRUE(settle([&] { return page.isNull(); })) << c.what;
        QThreadPool::globalInstance()->waitForDone();
        computer.drain();
        EXPECT_TRUE(dialog.asked.empty()) << c.what;
        EXPECT_FALSE(QFile::exists(*dialog.answer)) << c.what;
    }
}
