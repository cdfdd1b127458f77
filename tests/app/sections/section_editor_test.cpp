/*
 * Drives a section editor over a real repository and checks what it shows, what it stores and what
 * undo brings back. A test stores a section with addSection before open, because the editor is
 * built with that section's id. Edits go through change, and a save follows once the fake clock
 * has moved 700 ms past the last one; syncs counts the saves that succeeded. Data arrives through
 * the event loop, so tests wait for a condition before reading it.
 */
#include "tests/app/sections/editor_fixture.h"

using namespace drelk;
using namespace drelk_testing;

namespace {

// Keeps the order of the sticks, which the tests compare as well as the count.
QStringList uuidsOf(const std::vector<SectionStick>& sticks)
{
    QStringList uuids;
    for (const SectionStick& stick : sticks)
        uuids << stick.uuid;
    return uuids;
}

// The line runs from (0, 0) to (100, 0), so a hole's easting is its chainage and its northing is
// its distance from the line. A hole at (40, 2) stands at chainage 40, 2 off the line.
SectionDocument alongX(double corridor = 10)
{
    return SectionDocument::create({}, {QPointF(0, 0), QPointF(100, 0)}, "A-A", corridor);
}

} // namespace

// Follows holes from the database to the sticks: which ones count, their order by chainage, and
// how edits to the corridor, the ticked holes and the line change the set.
TEST_F(EditorTest, HolesOfTheProjectStandOnTheLineAsSticks)
{
    const QString near = addHole("BH01", 40, 2);
    // At 30 from the line this hole is outside the corridor of 10, so it counts in allSticks but
    // not in sticks until it is ticked.
    const QString far = addHole("BH02", 20, -30);
    addHole("BH03", 0, 0); // placed at the origin: zero is a position
    awaitTask(repo.createLocation(investigation, Json{{"identifier", "BH04"}, {"ground_level", 90}})); // no place
    // X1 would lie on the line at chainage 5 if holes of other projects were let in.
    const drelk::CreatedProject other = awaitTask(repo.createProject(Json{{"name", "Other"}}, Json{{"name", "S"}}));
    awaitTask(repo.createLocation(other.log, Json{{"identifier", "X1"}, {"easting", 5}, {"northing", 0}}));
    awaitTask(repo.saveRecord(Json{{"top_depth", 0}, {"bottom_depth", 2}, {"graphic_pattern", "CLAY"}}, near, "strata"));
    addSection(alongX());
    open();
    // Sticks and their strata may arrive at different times, so both are awaited. The check for
    // empty comes before back(), which needs an element. Three sticks are expected: BH04 has no
    // position and X1 is in another project.
    ASSERT_TRUE(waitUntil([&] { return editor->allSticks().size() == 3 && !editor->sticks().empty() &&
                                       !editor->sticks().back().strata.empty(); }));
    EXPECT_EQ(editor->geologyUnits().size(), 1u);
    EXPECT_EQ(editor->sticks().size(), 2u);
    EXPECT_EQ(editor->sticks().back().uuid, near);
    // The hole's ground level is 100 and the stratum ends at depth 2, so its base is at 100 - 2 =
    // 98.
    EXPECT_EQ(editor->sticks().back().strata[0].baseRl, 98);
    EXPECT_EQ(editor->status(std::nullopt, "Click to select"), "Click to select");

    // A new record of a hole reaches its stick; ticking a hole brings it onto the section.
    awaitTask(repo.saveRecord(Json{{"depth", 1.5}}, near, "groundwater"));
    ASSERT_TRUE(waitUntil([&] { return !editor->sticks().back().waterRls.empty(); }));
    // Water at depth 1.5 below ground level 100 gives 98.5.
    EXPECT_EQ(editor->sticks().back().waterRls, std::vector<double>{98.5});
    editor->change([&](SectionDocument& d) { d.setHole(far, true); });
    EXPECT_EQ(uuidsOf(editor->sticks()).size(), 3);
    // Sticks are ordered by chainage, 0, 20 and 40, so the ticked hole at 20 comes second.
    EXPECT_EQ(uuidsOf(editor->sticks())[1], far);

    // Corridor 0.5 drops BH01, which is 2 off the line, and emptying the include list drops the
    // ticked BH02. The chainage origin shows in the status text below.
    editor->change([](SectionDocument& d) {
        d.setCorridor(0.5);
        d.data["holes"]["include"] = Json::array();
        d.data["chainage_origin"] = 1000;
    });
    EXPECT_FALSE(editor->sticks().empty()); // BH03 lies on the line
    // The line now runs at northing 50, and the nearest hole, at northing 2, is 48 away.
    editor->change([](SectionDocument& d) { d.data["line"] = Json::parse("[[10, 50], [100, 50]]"); });
    EXPECT_TRUE(editor->sticks().empty());
    // The pointer's chainage is shown from the origin: 1000 + 12.345 is written as 1012.35.
    EXPECT_EQ(editor->status(QPointF(12.345, 99.5), "Click points"),
              "No hole is within the corridor: widen it, or tick holes on the right   \u00b7   Ch 1012.35  RL 99.50   \u00b7   Click points");
}

// The save delay restarts with each edit, and closing the editor does not wait for it.
TEST_F(EditorTest, EditsWithin700msGiveOneSaveAndClosingSavesAtOnce)
{
    addSection(alongX());
    open();
    // Edits are 600 ms apart, so the 700 ms wait keeps restarting. After the loop 600 ms have
    // passed since the last edit; 99 more make 699, still too early, and 1 more makes 700.
    for (int i = 0; i < 5; ++i) {
        addVertexEdit(i);
        clock.advance(600ms);
    }
    clock.advance(99ms);
    settlePasses();
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(storedDocument()["vertices"].empty());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    EXPECT_EQ(storedDocument(), editor->document()->data);
    EXPECT_EQ(storedDocument()["vertices"].size(), 5u);
    // The row may be marked dirty slightly after the save is reported, so either moment passes.
    EXPECT_TRUE(editor->rowDirty() || waitUntil([&] { return editor->rowDirty(); }));

    addVertexEdit(10);
    clock.advance(300ms);
    // Destroys the editor with 400 ms of the wait left. The sync callback belongs to the fixture,
    // so it can still count the save after the editor is gone.
    editor.reset();
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
    EXPECT_EQ(storedDocument()["vertices"].size(), 6u);
}

// Checks the limit of the undo history by counting vertices, since each edit adds one.
TEST_F(EditorTest, UndoKeeps200StepsAndANewChangeEmptiesRedo)
{
    addSection(alongX());
    open();
    // The 201st edit pushes out the oldest step, the empty document, so undo can go back no
    // further than one vertex.
    for (int i = 0; i < 201; ++i)
        addVertexEdit(i);
    ASSERT_EQ(editor->undoSteps(), 200);
    // One undo more than there are steps; the last does nothing.
    for (int i = 0; i < 201; ++i)
        editor->undo();
    EXPECT_EQ(editor->document()->vertices().size(), 1u); // the empty start is gone
    EXPECT_EQ(editor->redoSteps(), 200);
    // From 1 vertex, 198 redos give 199 and leave 2 of the 200 steps to redo.
    for (int i = 0; i < 198; ++i)
        editor->redo();
    EXPECT_EQ(editor->document()->vertices().size(), 199u);
    EXPECT_EQ(editor->redoSteps(), 2);
    editor->redo();
    EXPECT_EQ(editor->document()->vertices().size(), 200u);
    EXPECT_EQ(editor->undoSteps(), 199);
    // A new edit on 200 vertices gives 201 and discards the remaining redo step, so the redo below
    // changes nothing.
    addVertexEdit(500);
    EXPECT_EQ(editor->redoSteps(), 0);
    EXPECT_EQ(editor->undoSteps(), 200);
    editor->redo();
    EXPECT_EQ(editor->document()->vertices().size(), 201u);

    // Undo keeps a selected polygon that the restored document still has, never a corner.
    editor->change([](SectionDocument& d) { d.addPolygon("u", {"a", "b", "c"}); });
    const QString polygon = editor->document()->polygons().front().id();
    editor->change([](SectionDocument& d) { d.setName("Later"); });
    editor->select(polygon, QString("a"));
    // Takes back the renaming, and the polygon is still there. The next undo takes back the
    // polygon itself, so its selection goes too.
    editor->undo();
    EXPECT_EQ(editor->selectedPolygon(), polygon);
    EXPECT_FALSE(editor->selectedVertex());
    editor->select(polygon, QString("a"));
    editor->undo();
    EXPECT_FALSE(editor->selectedPolygon());
    // The clock stood still until here, so the edits, undos and redos of this test give one save,
    // holding the document as undo left it.
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    EXPECT_EQ(storedDocument(), editor->document()->data);
}

// A save makes the watched row report a change to the editor that wrote it. That copy must not be
// treated as another computer's work.
TEST_F(EditorTest, OwnSaveComingBackReplacesNothingAndRenamingRenamesTheRow)
{
    addSection(alongX());
    open();
    editor->change([](SectionDocument& d) {
        const QString a = d.addVertex({0, 0}), b = d.addVertex({1, 0}), c = d.addVertex({1, 1});
        d.addPolygon("u", {a, b, c});
    });
    const QString polygon = editor->document()->polygons().front().id();
    const QString vertex = editor->document()->vertices().front().id;
    editor->change([](SectionDocument& d) { d.setName("B-B"); });
    editor->select(polygon, vertex);
    const SectionDocument* before = &*editor->document();
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    settlePasses();
    // Adopting a foreign copy drops the selected corner and empties undo, so both surviving shows
    // that the editor recognised its own save. The two undo steps are the polygon and the
    // renaming.
    EXPECT_EQ(editor->selectedVertex(), vertex);
    EXPECT_EQ(editor->undoSteps(), 2);
    EXPECT_EQ(&*editor->document(), before);
    // The name is stored twice, in the row and in the document, and a save must keep the two
    // equal.
    EXPECT_EQ(storedRow()["name"], "B-B");
    EXPECT_EQ(storedDocument()["name"], "B-B");
}

// A refused save must lose no edits: it stays pending, and later saves carry the whole document.
TEST_F(EditorTest, FailedSaveStaysPendingAndIsTriedAgain)
{
    addSection(alongX());
    open();
    // The trigger refuses updates from here on. The section was inserted earlier, so it exists
    // with its empty document, and the trigger's message comes back in the notice.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON desktop_sections BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    addVertexEdit(1);
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_TRUE(notices.front().startsWith("The section could not be saved: ")) << notices.front().toStdString();
    EXPECT_TRUE(notices.front().contains("disk is full"));
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(editor->savePending());
    EXPECT_TRUE(storedDocument()["vertices"].empty());

    // The next change tries again.
    exec("DROP TRIGGER refuse");
    // The save writes the whole document, so the vertex of the refused save is stored with this
    // one, making two.
    addVertexEdit(2);
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    EXPECT_EQ(storedDocument()["vertices"].size(), 2u);
    EXPECT_FALSE(editor->savePending());

    // Closing tries again too.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON desktop_sections BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    addVertexEdit(3);
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    exec("DROP TRIGGER refuse");
    // The third vertex is still pending after the second refusal. Closing saves it without moving
    // the clock, which works because the trigger was dropped first.
    editor.reset();
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
    EXPECT_EQ(storedDocument()["vertices"].size(), 3u);
}

// Checks how units get their name and colour, and when an existing unit is reused.
TEST_F(EditorTest, UnitHelpers)
{
    reference.replace(Json::parse(R"({"ground_patterns": [{"code": "SAND_CLAYEY", "name": "Clayey sand", "default_colour": "#DDCC88"}]})"));
    addSection(alongX());
    open();
    // The project's geology units can arrive after the document, and the RS case below needs them.
    ASSERT_TRUE(waitUntil([&] { return !editor->geologyUnits().empty(); }));
    EXPECT_EQ(editor->legendName(std::nullopt), "Unit");
    EXPECT_EQ(editor->legendName(QString("SAND_CLAYEY")), "Clayey sand");
    // A code without a reference entry is shown with its underscores turned into spaces.
    EXPECT_EQ(editor->legendName(QString("GRAVEL_SILTY")), "GRAVEL SILTY");

    editor->change([&](SectionDocument& d) {
        // With no unit yet, currentUnit adds one to the document and then keeps returning it. Once
        // that unit is locked, the next call adds another.
        const QString first = editor->currentUnit(d);
        EXPECT_EQ(d.unit(first)->name(), "Unit 1");
        EXPECT_EQ(editor->currentUnit(d), first);
        d.updateUnit(first, Json{{"locked", true}});
        const QString second = editor->currentUnit(d);
        EXPECT_NE(second, first);
        EXPECT_EQ(d.unit(second)->name(), "Unit 2");

        const SectionStratum sand{.uuid = "s1", .graphicPattern = QString("SAND_CLAYEY")};
        const QString sandUnit = editor->unitFor(d, sand);
        EXPECT_EQ(d.unit(sandUnit)->name(), "Clayey sand");
        EXPECT_EQ((*d.unit(sandUnit)->data)["colour"], "#DDCC88");
        EXPECT_EQ(editor->unitFor(d, sand), sandUnit);

        // The geology unit takes precedence over the pattern: this stratum has the same pattern as
        // the sand but gets its own unit, with the project's name and colour. A code the project
        // lacks becomes the name itself, as with XW.
        const SectionStratum residual{.uuid = "s2", .graphicPattern = QString("SAND_CLAYEY"), .geologyUnit = QString("RS")};
        const QString residualUnit = editor->unitFor(d, residual);
        EXPECT_NE(residualUnit, sandUnit);
        EXPECT_EQ(d.unit(residualUnit)->name(), "Residual soil");
        EXPECT_EQ(d.unit(residualUnit)->geology(), "RS");
        EXPECT_EQ((*d.unit(residualUnit)->data)["colour"], "#AA5500");
        const SectionStratum unknown{.uuid = "s3", .geologyUnit = QString("XW")};
        EXPECT_EQ(d.unit(editor->unitFor(d, unknown))->name(), "XW");
    });
    // Unit 1, Unit 2, Clayey sand, Residual soil and XW; the repeated calls added none.
    EXPECT_EQ(editor->document()->units().size(), 5u);
}

TEST_F(EditorTest, SurfaceLinesFollowTheSurfacesAndTheLine)
{
    // A flat triangle at height 50. Its sloping edge from (200, -10) to (0, 10) meets the x axis
    // at 100, so the whole section line lies within it.
    const TerrainSurface ground("s1", "Natural", SurfaceRole::ground, {{0, -10}, {200, -10}, {0, 10}},
                                {50, 50, 50}, {{0, 1, 2}});
    // Surfaces are stored through createSection too, told apart by the last argument.
    awaitTask(repo.createSection(project, ground.toDocument(), "Natural", "surface"));
    addSection(alongX());
    open();
    ASSERT_TRUE(waitUntil([&] { return editor->surfaces().size() == 1; }));
    const std::vector<SurfaceLine>& lines = editor->surfaceLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, QColor::fromRgba(0xFF8B5E34));
    EXPECT_EQ(lines[0].name, "Natural");
    ASSERT_EQ(lines[0].runs.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].front(), QPointF(0, 50));
    EXPECT_EQ(&editor->surfaceLines(), &lines);
    // Shortening the line must recompute the surface lines: the run now ends at chainage 50
    // instead of 100, still at height 50.
    editor->change([](SectionDocument& d) { d.data["line"] = Json::parse("[[0, 0], [50, 0]]"); });
    ASSERT_EQ(editor->surfaceLines()[0].runs.size(), 1u);
    EXPECT_EQ(editor->surfaceLines()[0].runs[0].size(), 201u);
    EXPECT_EQ(editor->surfaceLines()[0].runs[0].back(), QPointF(50, 50));
}

TEST_F(EditorTest, StoredCopyThatDoesNotReadLeavesTheSectionWithoutHoles)
{
    addHole("BH01", 40, 2);
    addSection(alongX());
    open();
    ASSERT_TRUE(waitUntil([&] { return editor->sticks().size() == 1; }));
    editor->select(QString("p1"), std::nullopt);
    // Saved past the editor, with text where the line's points belong. No local edit is waiting,
    // so the editor takes this copy over, and must then show no holes and drop the selection
    // instead of failing.
    awaitTask(repo.saveSection(section, Json::parse(R"({"line": "north", "polygons": 3})"), QString("Broken")));
    ASSERT_TRUE(waitUntil([&] { return editor->document()->data.contains("polygons"); }));
    EXPECT_TRUE(editor->sticks().empty());
    EXPECT_TRUE(editor->allSticks().empty());
    EXPECT_FALSE(editor->selectedPolygon());
}
