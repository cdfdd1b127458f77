// The new section dialog over a real database: default names, the ticked order with its
// badges, what keeps Create off, holes at one place, a line from the site map with and
// without an alignment, a quick section copied from another section, and the workspace's
// opening of a section with the project's placed holes in natural order.
#include "app/desktop/documents_controller.h"
#include "app/desktop/sections/open_section.h"
#include "core/src/ui/detached_task.h"
#include "tests/app/desktop/sections/sections_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace drelk;
using namespace sections_test;

namespace {

// Opens the new section dialog as a detached coroutine, works its widgets with clicks and typing,
// and compares the section rows then found in the database with what was entered. show() starts
// the dialog and returns a Shown that receives its result later, so a test settles on that result
// before reading the rows. Most tests pass holes, line and names in directly; the last goes
// through openNewSection() and a workspace, where these come from the project itself. A dialog is
// closed before the next one opens in the same window.
struct Shown {
    // The outer optional is filled once the dialog has closed. The inner one holds the new
    // section's uuid, or nothing after a cancel, so has_value() alone does not mean that a section
    // was made.
    std::optional<std::optional<QString>> result;
    NewSectionDialog* dialog = nullptr;
};

// Opens the dialog in the window and keeps what it closes with.
std::shared_ptr<Shown> show(QWidget& window, Computer& computer, std::vector<HoleEntry> holes,
                            std::optional<std::vector<QPointF>> line, const QString& project, QStringList names,
                            NewSectionChoices choices = {})
{
    // Shared with the coroutine, so the place it writes to still exists if a failed assertion ends
    // the test while the dialog is open.
    auto shown = std::make_shared<Shown>();
    // The lambda captures nothing and takes its data as parameters: these are kept in the
    // coroutine's frame, whereas captures would go with the temporary lambda at the first
    // suspension.
    kit::runDetached(
        [](std::shared_ptr<Shown> into, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
            into->result = co_await std::move(task);
        }(shown, showNewSectionDialog(&window, std::move(holes), std::move(line), project, *computer.services,
                                      std::move(names), std::move(choices))),
        "The dialog under test");
    shown->dialog = openDialog(window);
    return shown;
}

} // namespace

TEST(NewSectionName, FirstFreeLetterPair)
{
    QStringList all;
    // 78 is three rounds of the alphabet: k = 0 gives A-A, 25 gives Z-Z, 26 gives AA-AA and 77
    // gives ZZZ-ZZZ.
    for (int k = 0; k < 78; ++k) {
        const QString letters(k / 26 + 1, QChar(u'A' + k % 26));
        all << letters + "-" + letters;
    }
    // Case and outer spaces do not count, so "b-b " uses up B-B and C-C comes next. With all 78
    // pairs taken the name turns to a number, one more than the count of names: 78 pairs with
    // North and South make 80, hence Section 81.
    const struct {
        QStringList names;
        QString next;
    } cases[] = {
        {{}, "A-A"},
        {{"A-A", "b-b "}, "C-C"},
        {{"  a-a", "Section 7"}, "B-B"},
        {all.mid(0, 26), "AA-AA"},
        {all + QStringList{"North", "South"}, "Section 81"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextSectionName(c.names), c.next) << c.names.join(",").toStdString();
}

TEST_F(Sections, TickedOrderBadgesAndCreate)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Bridge"}});
    Parts parts(computer, PageRegistry{});
    const std::vector<HoleEntry> holes{{"BH1", {0, 0}, "h1"}, {"BH2", {10, 0}, "h2"}, {"BH3", {20, 0}, "h3"}};
    auto shown = show(parts.window, computer, holes, std::nullopt, made.project, {"A-A"});
    ASSERT_TRUE(shown->dialog);
    NewSectionDialog& dialog = *shown->dialog;
    EXPECT_EQ(dialog.nameField()->text(), "B-B");
    EXPECT_TRUE(settle([&] { return dialog.focusWidget() == dialog.nameField(); }));
    EXPECT_FALSE(dialog.createButton()->isEnabled());
    shot(parts.window, "new_section_empty");

    // Ticked in another order than the list, since the badges follow the ticking and not the rows.
    clickTick(dialog, "h1");
    clickTick(dialog, "h3");
    clickTick(dialog, "h2");
    EXPECT_EQ(dialog.badge("h1")->text(), "1");
    EXPECT_EQ(dialog.badge("h3")->text(), "2");
    EXPECT_EQ(dialog.badge("h2")->text(), "3");
    shot(parts.window, "new_section_badges");
    // Unticking the second hole closes the gap: h2 moves from 3 to 2 and h1 keeps its 1.
    clickTick(dialog, "h3");
    EXPECT_FALSE(dialog.badge("h3")->isVisible());
    EXPECT_EQ(dialog.badge("h2")->text(), "2");
    EXPECT_EQ(dialog.order(), (QStringList{"h1", "h2"}));

    // What keeps Create off, and what lets it on.
    const struct {
        QString name, corridor;
        bool ready;
    } cases[] = {
        {"a-a", "25", false}, {"  ", "25", false}, {"B-B", "-1", false},      {"B-B", "Infinity", false},
        {"B-B", "NaN", false}, {"B-B", "", false}, {"B-B", "ten", false},     {"B-B", " 0 ", true},
        {"West", "12.5", true},
    };
    // The last case has to be a valid one: its West and 12.5 stay in the fields and are what the
    // click on Create stores.
    for (const auto& c : cases) {
        retype(dialog.nameField(), c.name);
        retype(dialog.corridorField(), c.corridor);
        EXPECT_EQ(dialog.createButton()->isEnabled(), c.ready) << c.name.toStdString() << " " << c.corridor.toStdString();
    }
    QTest::mouseClick(dialog.createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return shown->result.has_value(); }));
    ASSERT_TRUE(*shown->result);
    const auto rows = sectionsOf(computer, made.project);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uuid(), **shown->result);
    EXPECT_EQ(rows[0].name(), "West");
    const SectionDocument document(rows[0].document());
    // The line runs through the places of the ticked holes in their order, here from h1 at 0,0 to
    // h2 at 10,0.
    EXPECT_EQ(document.line(), (std::vector<QPointF>{{0, 0}, {10, 0}}));
    EXPECT_EQ(document.included(), (QStringList{"h1", "h2"}));
    EXPECT_DOUBLE_EQ(document.corridor(), 12.5);
    // This key marks a quick section, so an ordinary one must not carry it.
    EXPECT_FALSE(document.data.contains("quick_section"));
}

TEST_F(Sections, HolesAtOnePlaceAndNoHoles)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Bridge"}});
    Parts parts(computer, PageRegistry{});
    auto shown = show(parts.window, computer, {{"BH1", {5, 5}, "h1"}, {"BH2", {5, 5}, "h2"}}, std::nullopt,
                      made.project, {}, {.chosen = {"h2", "gone", "h1"}});
    ASSERT_TRUE(shown->dialog);
    // The holes chosen beforehand keep their given order, and the unknown "gone" is dropped.
    EXPECT_EQ(shown->dialog->order(), (QStringList{"h2", "h1"}));
    // Two ticked holes are enough to enable Create. That both lie at 5,5 is found on the click,
    // which shows the error, leaves the dialog open and stores nothing.
    QTest::mouseClick(shown->dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return shown->dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(shown->dialog->errorLabel()->text(), "Choose holes with different coordinates.");
    EXPECT_TRUE(shown->dialog->isVisible());
    EXPECT_TRUE(sectionsOf(computer, made.project).empty());
    QTest::mouseClick(shown->dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return shown->result.has_value(); }));
    // Closed, but with an empty inner value: the dialog was cancelled.
    EXPECT_FALSE(*shown->result);

    auto empty = show(parts.window, computer, {}, std::nullopt, made.project, {});
    ASSERT_TRUE(empty->dialog);
    EXPECT_TRUE(shows(&parts.window, NewSectionDialog::noHoles));
    EXPECT_FALSE(empty->dialog->createButton()->isEnabled());
    shot(parts.window, "new_section_no_holes");
}

// The two calls of the site map: a drawn line, and an alignment's line.
TEST_F(Sections, LineFromTheSiteMap)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Bridge"}});
    Parts parts(computer, PageRegistry{});
    // 300 across and 400 up give the 500 m of the hint.
    const std::vector<QPointF> line{{0, 0}, {300, 400}};
    auto drawn = show(parts.window, computer, {{"BH1", {0, 0}, "h1"}}, line, made.project, {});
    ASSERT_TRUE(drawn->dialog);
    EXPECT_EQ(drawn->dialog->hintLabel()->text(), "The section follows the line drawn on the site map (500 m).");
    // No hole is ticked; a given line is enough for Create.
    EXPECT_TRUE(drawn->dialog->createButton()->isEnabled());
    // Cancelled, so that the single row counted at the end can only be the alignment's section.
    QTest::mouseClick(drawn->dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return drawn->result.has_value(); }));

    auto along = show(parts.window, computer, {}, line, made.project, {},
                      {.alignment = SectionAlignment{.startChainage = 1200, .name = "Main road"}});
    ASSERT_TRUE(along->dialog);
    EXPECT_EQ(along->dialog->hintLabel()->text(),
              "The section follows Main road from chainage 1200 (500 m).");
    shot(parts.window, "new_section_alignment");
    QTest::mouseClick(along->dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return along->result.has_value(); }));
    ASSERT_TRUE(*along->result);
    const auto rows = sectionsOf(computer, made.project);
    ASSERT_EQ(rows.size(), 1u);
    const Json document = rows[0].document();
    // The alignment's start chainage and name are stored with the section, beside the line itself.
    EXPECT_EQ(document["chainage_origin"], 1200);
    EXPECT_EQ(document["alignment_name"], "Main road");
    EXPECT_EQ(SectionDocument(document).line(), line);
    EXPECT_TRUE(SectionDocument(document).included().isEmpty());
}

TEST_F(Sections, QuickSectionCopiedFromAnother)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Bridge"}});
    // The two legs of 40 and 30 make the 70 m shown in the hint.
    const std::vector<QPointF> line{{0, 0}, {40, 0}, {40, 30}};
    SectionDocument source = SectionDocument::create({"h1"}, line, "A-A", 25);
    // One hole is put in and one left out, so that the copy can be checked for both lists.
    source.setHole("h2", false);
    const QString sourceUuid = awaitTask(computer.repo().createSection(made.project, source.data, "A-A"));
    makeSection(computer, made.project, "Quick B-B", {{0, 0}, {1, 1}});
    // Read after both sections were made, because the dialog offers its sources from this list.
    const auto sections = sectionsOf(computer, made.project);
    ASSERT_EQ(sections.size(), 2u);
    Parts parts(computer, PageRegistry{});
    const std::vector<HoleEntry> holes{{"BH1", {0, 0}, "h1"}, {"BH2", {10, 0}, "h2"}};

    auto quick = show(parts.window, computer, holes, std::nullopt, made.project, {"A-A", "Quick B-B"},
                      {.quick = true, .sections = sections});
    ASSERT_TRUE(quick->dialog);
    NewSectionDialog& dialog = *quick->dialog;
    // A letter pair is taken with or without the word Quick in front: A-A and Quick B-B together
    // leave C-C.
    EXPECT_EQ(dialog.nameField()->text(), "Quick C-C");
    EXPECT_EQ(dialog.createButton()->text(), "Create quick section");
    // Disabled until a source is chosen; choosing one below fills in that section's 25 and enables
    // the field.
    EXPECT_FALSE(dialog.corridorField()->isEnabled());
    ASSERT_TRUE(dialog.sourceBox());
    EXPECT_EQ(dialog.sourceBox()->itemText(0), "Choose holes in order");
    // The box keeps each section's uuid as item data, so the entry is found without relying on its
    // position or text.
    dialog.sourceBox()->setCurrentIndex(dialog.sourceBox()->findData(sourceUuid));
    EXPECT_EQ(dialog.corridorField()->text(), "25.0");
    EXPECT_TRUE(dialog.corridorField()->isEnabled());
    EXPECT_EQ(dialog.hintLabel()->text(), "The section follows a copy of the selected section line (70 m).");
    QTest::mouseClick(dialog.createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return quick->result.has_value(); }));
    ASSERT_TRUE(*quick->result);
    std::optional<SectionDocument> copy;
    // The project now holds three sections, so the new one is picked out by the uuid the dialog
    // returned.
    for (const auto& row : sectionsOf(computer, made.project))
        if (row.uuid() == **quick->result)
            copy.emplace(row.document());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Quick C-C");
    EXPECT_EQ(copy->line(), line);
    EXPECT_EQ(copy->included(), QStringList{"h1"});
    EXPECT_EQ(copy->excluded(), QStringList{"h2"});
    EXPECT_EQ(copy->data["quick_section"]["selection"], "corridor");
    EXPECT_EQ(copy->data["quick_section"]["paper"], "A3");
    EXPECT_EQ(copy->data["quick_section"]["source_section_uuid"], sourceUuid.toStdString());

    // Of ticked holes: "selected", and exactly those holes.
    auto ticked = show(parts.window, computer, holes, std::nullopt, made.project, {"A-A", "Quick B-B", "Quick C-C"},
                       {.quick = true, .sections = sections});
    ASSERT_TRUE(ticked->dialog);
    EXPECT_EQ(ticked->dialog->nameField()->text(), "Quick D-D");
    // h2 is ticked before h1, against the order of the list, and the stored holes must keep that
    // order.
    clickTick(*ticked->dialog, "h2");
    clickTick(*ticked->dialog, "h1");
    QTest::mouseClick(ticked->dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return ticked->result.has_value(); }));
    ASSERT_TRUE(*ticked->result);
    for (const auto& row : sectionsOf(computer, made.project))
        if (row.uuid() == **ticked->result) {
            const SectionDocument document(row.document());
            EXPECT_EQ(document.included(), (QStringList{"h2", "h1"}));
            EXPECT_EQ(document.data["quick_section"]["selection"], "selected");
            // No section was copied, so the key is there with null in place of a uuid.
            EXPECT_TRUE(document.data["quick_section"]["source_section_uuid"].is_null());
        }
}

TEST_F(Sections, OpeningOffersThePlacedHolesOfTheProjectInNaturalOrder)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Bridge"}});
    const auto other = computer.project({{"name", "Harbour"}});
    // BH10 is made before BH2 and also comes first when names are compared letter by letter, so
    // finding BH2 on top proves the natural order.
    const QString bh10 = placedHole(computer, made.log, "BH10", 30, 0);
    const QString bh2 = placedHole(computer, made.log, "BH2", 0, 0);
    computer.hole(made.log, "BH3"); // no place
    const QString elsewhere = placedHole(computer, other.log, "BH1", 5, 5);
    makeSection(computer, made.project, "A-A", {{0, 0}, {1, 0}});
    Desk desk(computer);
    // Waits for all four holes and both projects, including those the dialog must leave out, so
    // their absence later is not just a late load.
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 4 && desk.workspace->projects().size() == 2; }));
    const ProjectOnDevice* project = nullptr;
    for (const ProjectOnDevice& p : desk.workspace->projects())
        if (p.uuid() == made.project)
            project = &p;
    ASSERT_TRUE(project);

    std::optional<std::optional<QString>> result;
    kit::runDetached(
        [](auto* into, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> { *into = co_await std::move(task); }(
            &result, openNewSection(desk.workspace, {bh10}, desk.documents(), desk.workspace->holes(), *project,
                                    *computer.services)),
        "Opening under test");
    NewSectionDialog* dialog = openDialog(desk.top);
    ASSERT_TRUE(dialog);
    // No names were passed in; A-A is found to be taken from the project's own sections.
    EXPECT_EQ(dialog->nameField()->text(), "B-B");
    EXPECT_TRUE(dialog->tick(bh2) && dialog->tick(bh10));
    EXPECT_FALSE(dialog->tick(elsewhere));
    // Both positions are mapped into the dialog's coordinates, as a widget's own y counts from its
    // parent.
    EXPECT_LT(dialog->tick(bh2)->mapTo(dialog, QPoint()).y(), dialog->tick(bh10)->mapTo(dialog, QPoint()).y());
    // bh10 was handed to openNewSection() as chosen, so it is ticked from the start.
    EXPECT_EQ(dialog->order(), QStringList{bh10});
    // The second hole gives the line its other end, 30 away from the first.
    clickTick(*dialog, bh2);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    ASSERT_TRUE(desk.documents().activeDocument());
    // Beyond returning the uuid, openNewSection() also makes the new section the active document.
    EXPECT_EQ(*desk.documents().activeDocument(), sectionDocument(made.project, **result));
}
