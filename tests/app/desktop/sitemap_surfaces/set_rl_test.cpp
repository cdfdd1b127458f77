// Setting hole RLs from a surface: from the site map's Surfaces menu and from the holes
// table's command, the ticks to start, the writes with their rounding, the undo, a
// failed write and holes locked after the dialog opened.
#include "tests/app/desktop/sitemap_surfaces/surfaces_fixture.h"

#include "app/desktop/commands/command_targets.h"
#include "core/src/db/database.h"
#include "tests/app/desktop/commands/command_desk.h"

#include <QTableWidget>

using namespace surfaces_test;
using drelk::SetRlView;

namespace {

// Extent of both surfaces. A hole at easting 500 lies outside it and gets no level.
const QRectF site(0, 0, 100, 100);

// Collects the texts of one column from top to bottom. Each row needs an item there, as
// QTableWidget gives null for a cell never set; blank cells in these tests are items with empty
// text.
QStringList column(QTableWidget* table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, c)->text();
    return texts;
}

// Clicks the default "Undo" of the question the bar's "Undo" asks.
bool confirmUndo(QWidget* window, drelk::MessageBarHost* bars)
{
    if (!bars->actionButton())
        return false;
    QTest::mouseClick(bars->actionButton(), Qt::LeftButton);
    QPushButton* yes = nullptr;
    // The question appears some time after the click, so it is looked for repeatedly. Being the
    // default button tells its "Undo" from the one in the message bar.
    if (!settle([&] {
            for (QPushButton* button : window->findChildren<QPushButton*>())
                if (button->isVisible() && button->text() == "Undo" && button->isDefault())
                    yes = button;
            return yes != nullptr;
        }))
        return false;
    QTest::mouseClick(yes, Qt::LeftButton);
    // True says only that the question was answered. The undo itself still runs, so callers wait
    // for the hole data to change.
    return true;
}

} // namespace

class SetRl : public SurfacesTest {
protected:
    struct Holes {
        QString project;
        // The map sorts by identifier, which gives tickedIds a fixed order whatever order the view
        // keeps its ticks in.
        std::map<QString, QString> uuid; // identifier → uuid
    };
    // Holes about a ground surface at 10.2 (and a design one at 12.34567): 0.2, 0.15 and
    // 0.25 m off, no RL, an RL stored as text, locked, off the surface and unplaced.
    Holes holes()
    {
        const auto made = project("Levels");
        Holes out{made.project, {}};
        // The levels lie around the 0.2 m limit against 10.2: BH01 exactly on it, BH02 within it
        // and BH03 beyond it. The others each stand for one reason a hole is ticked, held back or
        // missing from the list.
        const std::vector<std::pair<const char*, Json>> holes = {
            {"BH01", {{"easting", 10}, {"northing", 10}, {"ground_level", 10.0}}},
            {"BH02", {{"easting", 20}, {"northing", 10}, {"ground_level", 10.05}}},
            {"BH03", {{"easting", 30}, {"northing", 10}, {"ground_level", 9.95}}},
            {"BH04", {{"easting", 40}, {"northing", 10}}},
            {"BH05", {{"easting", 50}, {"northing", 10}, {"ground_level", "12.5"}}},
            {"BH06", {{"easting", 60}, {"northing", 10}, {"ground_level", 5}, {"is_locked", true}}},
            {"BH07", {{"easting", 500}, {"northing", 10}, {"ground_level", 3}}},
            {"BH08", {{"ground_level", 3}}},
        };
        for (const auto& [identifier, fields] : holes) {
            Json all = fields;
            all["identifier"] = identifier;
            out.uuid[identifier] = hole(made.log, all);
        }
        storeSurface(made.project, flat("Ground", SurfaceRole::ground, site, 10.2));
        storeSurface(made.project, flat("Terrace", SurfaceRole::design, site, 12.34567));
        return out;
    }
    // Opens the dialog from the site map, or gives null when a step fails, which the tests assert
    // on. It waits until the menu counts both surfaces, so that the dialog has the two to choose
    // from.
    SetRlView* openFromMap(const Holes& h)
    {
        open(h.project, 8);
        if (!settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces (2)"); }))
            return nullptr;
        if (!chooseSurfaces(QStringLiteral("Set hole RLs from a surface…")))
            return nullptr;
        return dialog<SetRlView>();
    }
    QStringList tickedIds(SetRlView* view, const Holes& h)
    {
        QStringList ids;
        for (const auto& [id, uuid] : h.uuid)
            if (view->ticked().contains(uuid))
                ids << id;
        return ids;
    }
    // Toggles the box, so the same call unticks a hole that is ticked.
    void tick(SetRlView* view, const QString& uuid)
    {
        QCheckBox* box = view->tickBox(uuid);
        ASSERT_TRUE(box);
        // Clicks near the left edge, where the indicator is. A check box wider than its contents
        // does not react over its whole width, so a click in its middle could do nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
};

TEST_F(SetRl, RowsTicksToStartAndWritesRoundedWithTheirUndo)
{
    const Holes h = holes();
    SetRlView* view = openFromMap(h);
    ASSERT_TRUE(view);
    // The surface gives exactly its level at these collars, so 0.2 m off is exact here.
    ASSERT_EQ(view->surface().name, "Ground");
    ASSERT_EQ(view->rows().front().surface, 10.2);
    QTableWidget* table = view->table();
    // BH08 has no coordinates and gets no row, whereas BH07 is placed off the surface and is
    // listed without a level.
    EXPECT_EQ(column(table, 1), QStringList({"BH01", "BH02", "BH03", "BH04", "BH05", "BH06", "BH07"}));
    EXPECT_EQ(column(table, 2), QStringList({"10.000", "10.050", "9.950", "—", "12.500", "5.000", "3.000"}));
    EXPECT_EQ(column(table, 3), QStringList({"10.200", "10.200", "10.200", "10.200", "10.200", "10.200", "—"}));
    // The difference is the surface less the hole's own RL: BH05 gives 10.2 - 12.5 = -2.3. It
    // stays blank when either of the two is missing.
    EXPECT_EQ(column(table, 4), QStringList({"+0.200", "+0.150", "+0.250", "", "-2.300", "+5.200", ""}));
    EXPECT_EQ(column(table, 5), QStringList({"", "", "", "", "", "held elsewhere", "off the surface"}));
    // BH03 is 0.25 m off, BH04 has no RL and BH05 is 2.3 m off. BH01 at exactly 0.2 stays unticked
    // because the difference must exceed the limit, and BH06 is 5.2 m off but locked.
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH03", "BH04", "BH05"}));
    EXPECT_FALSE(view->tickBox(h.uuid.at("BH06"))->isEnabled());
    EXPECT_FALSE(view->tickBox(h.uuid.at("BH07"))->isEnabled());
    // The count of one is BH07 alone; the unplaced BH08 is not mentioned.
    EXPECT_TRUE(view->noteLabel()->text().endsWith(
        "Ticked to start: no RL, or more than 0.2 m off. 1 hole is off the surface and left alone."))
        << view->noteLabel()->text().toStdString();
    EXPECT_EQ(view->setButton()->text(), "Set 3 RLs");
    snap(*card(view), QStringLiteral("set_rl_light"));

    QTest::mouseClick(view->noneButton(), Qt::LeftButton);
    EXPECT_EQ(view->setButton()->text(), "Set 0 RLs");
    EXPECT_FALSE(view->setButton()->isEnabled());
    // "Tick all" ignores the limit, so BH01 and BH02 join, but it passes over the two rows whose
    // boxes are disabled.
    QTest::mouseClick(view->tickAllButton(), Qt::LeftButton);
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH01", "BH02", "BH03", "BH04", "BH05"}));

    // Another surface ticks again from its own levels.
    view->surfaceBox()->setFocus();
    QTest::keyClick(view->surfaceBox(), Qt::Key_Down);
    ASSERT_EQ(view->surface().name, "Terrace");
    // Against 12.34567 BH01 to BH03 are over 2 m off and BH04 still has no RL, while BH05 at 12.5
    // is only about 0.15 m off and loses its tick.
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH01", "BH02", "BH03", "BH04"}));
    // These two clicks go opposite ways: BH04 was ticked and is cleared, BH05 was not and is
    // added. That leaves BH01, BH02, BH03 and BH05.
    tick(view, h.uuid.at("BH04"));
    tick(view, h.uuid.at("BH05"));
    EXPECT_EQ(view->setButton()->text(), "Set 4 RLs");
    QTest::mouseClick(view->setButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone<SetRlView>());
    EXPECT_TRUE(settle([&] { return bar() == "4 holes take the surface's RL."; })) << bar().toStdString();
    // The level is written to the millimetre, 12.34567 becoming 12.346, and as a number even for
    // BH05, whose RL was text.
    for (const char* id : {"BH01", "BH02", "BH03", "BH05"})
        EXPECT_EQ(holeData(h.uuid.at(id))["ground_level"], Json(12.346)) << id;
    EXPECT_FALSE(holeData(h.uuid.at("BH04")).contains("ground_level"));

    ASSERT_TRUE(confirmUndo(&parts->window, parts->bars));
    // BH05 held the text "12.5" before, and the undo puts the same level back as a number. The
    // wait is on this hole; the others are read straight after it.
    EXPECT_TRUE(settle([&] { return holeData(h.uuid.at("BH05"))["ground_level"] == Json(12.5); }));
    EXPECT_EQ(holeData(h.uuid.at("BH01"))["ground_level"], Json(10.0));
    EXPECT_EQ(holeData(h.uuid.at("BH02"))["ground_level"], Json(10.05));
    EXPECT_EQ(holeData(h.uuid.at("BH06"))["ground_level"], Json(5));
}

TEST_F(SetRl, OneHoleSetSaysSoAndAMissingLevelComesBackAsNull)
{
    const Holes h = holes();
    SetRlView* view = openFromMap(h);
    ASSERT_TRUE(view);
    QTest::mouseClick(view->noneButton(), Qt::LeftButton);
    tick(view, h.uuid.at("BH04"));
    ASSERT_EQ(view->setButton()->text(), "Set 1 RL");
    QTest::mouseClick(view->setButton(), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return bar() == "1 hole takes the surface's RL."; })) << bar().toStdString();
    EXPECT_EQ(holeData(h.uuid.at("BH04"))["ground_level"], Json(10.2));
    ASSERT_TRUE(parts->bars->actionButton());
    // The undo is taken step by step here and not through confirmUndo, because the wording of the
    // question has to be read while it is open.
    QTest::mouseClick(parts->bars->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return shows(&parts->window, "Put the RLs of the 1 hole back as they were?"); }));
    QPushButton* yes = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QPushButton* button : parts->window.findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == "Undo" && button->isDefault())
                yes = button;
        return yes != nullptr;
    }));
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return holeData(h.uuid.at("BH04"))["ground_level"].is_null(); }));
    // The key must be there and hold null. Before the set it was absent, so the undo restores the
    // meaning, no level, but not the exact earlier data.
    EXPECT_TRUE(holeData(h.uuid.at("BH04")).contains("ground_level"));
}

TEST_F(SetRl, AFailedWriteIsShownTheDialogStaysAndTheHolesWrittenGetTheUndo)
{
    const Holes h = holes();
    SetRlView* view = openFromMap(h);
    ASSERT_TRUE(view);
    // The trigger makes SQLite refuse updates to this one row, so the failure comes in the middle
    // of a run with writes before and after it.
    sql("CREATE TRIGGER refuse_bh04 BEFORE UPDATE ON locations WHEN NEW.uuid = '"
                       + h.uuid.at("BH04").toStdString() + "' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    QTest::mouseClick(view->setButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return view->errorLabel()->isVisible(); }));
    EXPECT_TRUE(view->errorLabel()->text().startsWith("Could not set the RL of BH04: "))
        << view->errorLabel()->text().toStdString();
    EXPECT_FALSE(view->writing());
    // The dialog must be usable again after the failure, neither stuck in writing nor with Cancel
    // held back.
    EXPECT_TRUE(view->cancelButton()->isEnabled());
    // BH03 was written before the failure and is no longer ticked; BH04 and BH05 still are.
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH04", "BH05"}));
    EXPECT_EQ(view->setButton()->text(), "Set 2 RLs");
    EXPECT_EQ(holeData(h.uuid.at("BH03"))["ground_level"], Json(10.2));
    // BH05 comes after the failed hole and was not reached: it still holds its text.
    EXPECT_EQ(holeData(h.uuid.at("BH05"))["ground_level"], Json("12.5"));
    snap(*card(view), QStringLiteral("set_rl_failed_light"));

    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone<SetRlView>());
    // Cancel does not take back what was written. The bar reports the one hole and offers its undo
    // just as after a full run.
    EXPECT_TRUE(settle([&] { return bar() == "1 hole takes the surface's RL."; })) << bar().toStdString();
    ASSERT_TRUE(confirmUndo(&parts->window, parts->bars));
    EXPECT_TRUE(settle([&] { return holeData(h.uuid.at("BH03"))["ground_level"] == Json(9.95); }));
}

TEST_F(SetRl, AHoleLockedAfterTheDialogOpenedIsLeftAloneAndSaid)
{
    const Holes h = holes();
    SetRlView* view = openFromMap(h);
    ASSERT_TRUE(view);
    // Locked behind the dialog's back, while BH03 is ticked there from the start. The lock has to
    // be noticed at the time of writing, not only when the rows are built.
    awaitTask(computer.repo().updateLocation(h.uuid.at("BH03"), {{"is_locked", true}}));
    QTest::mouseClick(view->setButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone<SetRlView>());
    EXPECT_TRUE(settle([&] {
        // Of the three ticked, BH04 and BH05 are written. The skipped hole is named, and it does
        // not stop the run as a failed write does.
        return bar() == "2 holes take the surface's RL. Left alone, locked or held elsewhere: BH03.";
    })) << bar().toStdString();
    EXPECT_EQ(holeData(h.uuid.at("BH03"))["ground_level"], Json(9.95));
    EXPECT_EQ(holeData(h.uuid.at("BH04"))["ground_level"], Json(10.2));
}

TEST_F(SetRl, DarkScreenshot)
{
    // The dark parts must be in place before openFromMap opens the page and the dialog in them.
    makeParts(kit::Brightness::dark);
    const Holes h = holes();
    SetRlView* view = openFromMap(h);
    ASSERT_TRUE(view);
    snap(*card(view), QStringLiteral("set_rl_dark"));
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
}

// The holes table's "Set RL from surface" opens the dialog with the selected holes
// chosen: only they are ticked to start and by "Tick all", others can still be ticked.
TEST_F(SetRl, HolesTableCommandChoosesTheSelectedHoles)
{
    const Holes h = holes();
    // A second project with a hole but no surface, for the answer the command gives when there is
    // nothing to take levels from.
    const auto bare = project("No surfaces");
    hole(bare.log, {{"identifier", "BH01"}, {"easting", 1}, {"northing", 1}});
    commands_test::CommandDesk desk(computer);
    desk.targets = drelk::builtTargets();
    desk.load();

    const drelk::DesktopDocument empty{.kind = drelk::DocumentKind::holes, .projectUuid = bare.project};
    desk.open(empty);
    // The command stays enabled without a surface, so that running it can say what to do first.
    ASSERT_TRUE(desk.enabled("holes.set_rl"));
    desk.run("holes.set_rl");
    EXPECT_TRUE(settle([&] { return desk.message() == "Import a surface first (Site map › Surfaces)."; }))
        << desk.message().toStdString();

    const drelk::DesktopDocument holesDoc{.kind = drelk::DocumentKind::holes, .projectUuid = h.project};
    drelk::GridController& grid = desk.open(holesDoc);
    // Rows count from 0, so these are BH03 and BH04; the second move extends the selection from
    // the first.
    awaitTask(grid.moveTo(2, 0));
    awaitTask(grid.moveTo(3, 0, true));
    desk.run("holes.set_rl");
    SetRlView* view = nullptr;
    // The dialog opens in the desk's own window and is looked for there, not among the fixture's
    // parts.
    ASSERT_TRUE(settle([&] {
        for (SetRlView* candidate : desk.parts.window.findChildren<SetRlView*>())
            if (candidate->isVisible())
                view = candidate;
        return view != nullptr;
    }));
    // Opened from the map, BH05 would be ticked too, as it is 2.3 m off. It was not selected, so
    // it starts clear.
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH03", "BH04"}));
    QTest::mouseClick(view->noneButton(), Qt::LeftButton);
    QTest::mouseClick(view->tickAllButton(), Qt::LeftButton);
    // With holes chosen, "Tick all" means all of the chosen ones; from the map it ticked BH01 to
    // BH05.
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH03", "BH04"}));
    // The choice limits the starting ticks and "Tick all" but not the single boxes, so a hole
    // outside it can be added by hand.
    tick(view, h.uuid.at("BH01"));
    EXPECT_EQ(tickedIds(view, h), QStringList({"BH01", "BH03", "BH04"}));
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
}
