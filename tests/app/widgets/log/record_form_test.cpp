// The record sheets on screen, in both layouts, over a real database, with real keys and
// clicks: typing, pickers, Save, reopening, Delete through the alert, the frame's size and
// close, the field sets' focus and keystroke behaviour, failures and read-only holes.

#include "tests/app/widgets/log/sheet_fixture.h"
#include "app/log/spt.h"
#include "tests/support/local_zone.h"

#include <QScrollBar>

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

using namespace sheet_test;
using drelk_testing::compositeRow;

namespace {

// The first material has a classification code and is listed in the picker as "Sandy CLAY · CL";
// the second has none, nor a colour or pattern, and is listed as plain "Fill".
const Json materials = Json::array({
    {{"id", 1}, {"code", "CL"}, {"name", "Sandy CLAY"}, {"material_type", "soil"}, {"classification_code", "CL"},
     {"default_colour", "#806040"}, {"pattern", {{"code", "clay"}}}},
    {{"id", 2}, {"code", "FILL"}, {"name", "Fill"}, {"material_type", "fill"}},
});

class RecordFormTest : public SheetTest {};

// Follows one stratum through its whole life: typed, saved, read back from the database, reopened
// from that stored document and deleted. Each stage uses what the one before left behind, so the
// ASSERTs stop the test where going on would only give misleading failures.
TEST_P(RecordFormTest, ANewStratumTypedSavedReopenedAndDeleted)
{
    useReference({{"ground_material_types", materials}});
    const auto bh = hole("h");
    open("strata", bh);
    EXPECT_EQ(title(), "New stratum");

    // A decimal comma is accepted: the draft holds the number 1.25 while the field goes on showing
    // the text as typed.
    type("Bottom depth", "1,25");
    EXPECT_EQ(form()->model().draft()["bottom_depth"], 1.25);
    EXPECT_EQ(textOf("Bottom depth"), "1,25");

    // The catalogue picker opens an action sheet of "None", the materials and "Cancel".
    clickWidget(input("Material (catalogue)"));
    ASSERT_TRUE(settle([this] { return layerOpen(kit::actionSheetName); }));
    EXPECT_EQ(layerButtons(kit::actionSheetName), (QStringList{"None", "Sandy CLAY · CL", "Fill", "Cancel"}));
    shot(layoutTag() + "-action-sheet");
    ASSERT_TRUE(clickIn(kit::actionSheetName, "Fill"));
    // Picking "Fill" stores its id, 2, and also fills in the draft's material_type from the
    // catalogue row. The null default lets the condition be polled while the draft has no such key
    // yet.
    ASSERT_TRUE(settle([this] { return form()->model().draft().value("ground_material_type_id", Json()) == 2; }));
    EXPECT_EQ(form()->model().draft()["material_type"], "fill");

    // Typing keeps the focus while every keystroke rebuilds the rows.
    type("Classification", "ci");
    // Lower-case "ci" reaches the draft as "CI".
    EXPECT_EQ(form()->model().draft()["classification_code"], "CI");
    EXPECT_TRUE(input("Classification")->hasFocus());
    // The count is still 1 after the depth, the material and the classification have all changed,
    // so edits like these must not add to it.
    EXPECT_EQ(form()->fields()->builds(), 1);
    QList<QPushButton*> pills = form()->fields()->view("Moisture")->findChildren<QPushButton*>("pill");
    ASSERT_FALSE(pills.isEmpty());
    EXPECT_EQ(pills.first()->property("value").toString(), "M<PL");
    clickWidget(pills.first());
    EXPECT_EQ(form()->model().draft()["moisture_condition"], "M<PL");
    // The same pointer is read after the click, so the pill must outlive the change it makes to
    // the draft. A form that replaced its pills here would leave this list dangling.
    EXPECT_TRUE(pills.first()->property("suggested").toBool());
    shot(layoutTag() + "-stratum-typed");

    ASSERT_TRUE(click("Save"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    const auto stored = recordsOf("h", "strata");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["bottom_depth"], 1.25);
    EXPECT_EQ(stored[0]["classification_code"], "CI");
    const QString uuid = kit::toQString(stored[0]["uuid"].get<std::string>());
    // Saving writes two things: the record itself and exactly one mutation for its uuid, still
    // pending, besides asking for a sync.
    ASSERT_EQ(mutationsOf(uuid).size(), 1u);
    EXPECT_EQ(mutationsOf(uuid)[0].status, "pending");
    EXPECT_TRUE(syncAsked());

    // Reopened, it is the stored stratum; Delete asks, Cancel keeps it, Delete removes it.
    open("strata", bh, Json::array({stored[0]}), stored[0]);
    EXPECT_EQ(title(), "Stratum");
    // The reopened field gets its text from the stored number, so the comma typed earlier comes
    // back as a point.
    EXPECT_EQ(textOf("Bottom depth"), "1.25");
    ASSERT_TRUE(click("Delete"));
    ASSERT_TRUE(settle([this] { return layerOpen(kit::alertName); }));
    EXPECT_EQ(layerButtons(kit::alertName), (QStringList{"Cancel", "Delete"}));
    EXPECT_EQ(window->findChild<QLabel*>("alert-title")->text(), "Delete this stratum?");
    shot(layoutTag() + "-delete-alert");
    ASSERT_TRUE(clickIn(kit::alertName, "Cancel"));
    ASSERT_TRUE(settle([this] { return !layerOpen(kit::alertName); }));
    EXPECT_NE(form(), nullptr);
    // Cancelling the alert must close only the alert: the form stays up and the row stays in the
    // database, which lets the next step press Delete again.
    EXPECT_EQ(recordsOf("h", "strata").size(), 1u);
    ASSERT_TRUE(click("Delete"));
    ASSERT_TRUE(settle([this] { return layerOpen(kit::alertName); }));
    ASSERT_TRUE(clickIn(kit::alertName, "Delete"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    EXPECT_TRUE(recordsOf("h", "strata").empty());
}

TEST_P(RecordFormTest, TheFrameFitsTheWindowAndClosesWithoutSaving)
{
    const auto bh = hole("h");
    open("strata", bh);
    QWidget* card = frame();
    ASSERT_NE(card, nullptr);
    auto* scroll = window->findChild<QScrollArea*>("record-sheet");
    ASSERT_NE(scroll, nullptr);
    if (phone()) {
        // The card takes 92 % of the window's height, 736 of 800 pixels, with 1.5 pixels allowed
        // for rounding.
        EXPECT_NEAR(card->height(), 0.92 * window->height(), 1.5);
        EXPECT_EQ(card->geometry().bottom(), window->rect().bottom());
        // The space under the form grows by the keyboard's height.
        auto* space = dynamic_cast<KeyboardSpace*>(window->findChild<QWidget*>("keyboard-space"));
        ASSERT_NE(space, nullptr);
        // The space is 20 pixels high with no keyboard; an inset of 300 is added to that, giving
        // 320. The card's own height must not change with it.
        EXPECT_EQ(space->height(), 20);
        space->setInset(300);
        EXPECT_EQ(space->height(), 320);
        EXPECT_NEAR(card->height(), 0.92 * window->height(), 1.5);
        clickWidget(window->findChild<QToolButton*>("sheet-close"));
    } else {
        EXPECT_LE(card->width(), 620);
        // This and the check below pin the height to within a pixel of 88 % of the window: for 800
        // pixels, 703 to 705.
        EXPECT_LE(card->height(), int(0.88 * window->height()) + 1);
        // A long form reaches the limit and scrolls.
        EXPECT_GE(card->height(), int(0.88 * window->height()) - 1);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        auto* close = window->findChild<QToolButton*>("sheet-close");
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->toolTip(), "Close (Esc)");
        // Into the form itself: on a loaded machine the focus may not have reached it yet.
        QTest::keyClick(card, Qt::Key_Escape);
    }
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    // Both ways of closing, the phone's close button and the desktop's Escape key, must leave the
    // database without a stratum.
    EXPECT_TRUE(recordsOf("h", "strata").empty());

    if (!phone()) {
        // A short form makes a dialog only as tall as the form; the × closes it too.
        open("comments", bh);
        // For an 800 pixel window this means less than 664, clearly under the 704 limit, so the
        // dialog cannot simply be filling the height it is allowed.
        EXPECT_LT(frame()->height(), int(0.88 * window->height()) - 40);
        clickWidget(window->findChild<QToolButton*>("sheet-close"));
        ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    }
}

TEST_P(RecordFormTest, SptKeystrokesAndMarksChangeTheNotation)
{
    const auto bh = hole("h", {{"final_depth", 20}});
    open("tests", bh);
    // Takes the first visible note on the form, since hidden ones may exist too. An empty string
    // means that no note is showing.
    const auto note = [this] {
        for (QLabel* label : form()->findChildren<QLabel*>("row-note"))
            if (label->isVisible())
                return label->text();
        return QString();
    };
    // Works the notation out afresh from the draft's result data, so the test compares the screen
    // with the derivation itself instead of repeating the expected wording.
    const auto derived = [this] {
        return kit::textOr(Spt::derive(form()->model().draft()["result_data"]), "field_notation");
    };
    EXPECT_EQ(note(), "N=0 (see note)");
    QStringList seen{note()};
    type("blow_0", "2");
    type("blow_1", "4");
    // Keys are sent without a new click, so the digit is added to the "4" already there and makes
    // 41. Using type() would select the text and replace it. The third field goes from 5 to 50 in
    // the same way.
    QTest::keyClicks(input("blow_1"), "1");
    seen << note();
    EXPECT_EQ(note(), derived());
    type("blow_2", "5");
    seen << note();
    EXPECT_EQ(note(), derived());
    QTest::keyClicks(input("blow_2"), "0");
    seen << note();
    EXPECT_EQ(note(), derived());
    // Four notes are collected: the untouched form, then after 41, 5 and 50. The set drops
    // duplicates, so the sizes agree only if every one of these steps changed the note.
    EXPECT_EQ(seen.size(), QSet<QString>(seen.begin(), seen.end()).size()) << seen.join(" | ").toStdString();
    EXPECT_TRUE(input("blow_2")->hasFocus());
    const QString before = note();
    clickWidget(input("mark_2"));
    // The mark alone must change the notation, as no blow count is edited between the two
    // readings.
    EXPECT_NE(note(), before);
    EXPECT_EQ(note(), derived());
    EXPECT_EQ(qobject_cast<QPushButton*>(input("mark_2"))->text(), "R");
    shot(layoutTag() + "-spt");
}

TEST_P(RecordFormTest, GroundwaterAndDefectSheetsPutTheCursorInDepth)
{
    const auto bh = hole("h");
    for (const QString& kind : {QStringLiteral("groundwater"), QStringLiteral("discontinuities")}) {
        open(kind, bh);
        // The test never clicks the field, so the focus has to come from opening the sheet. It may
        // arrive after the form is visible, hence the wait, and the null check covers a field that
        // cannot be found.
        ASSERT_TRUE(settle([&] { return input("Depth") && input("Depth")->hasFocus(); })) << kind.toStdString();
        QTest::keyClicks(input("Depth"), "3,5");
        EXPECT_EQ(form()->model().draft()["depth"], 3.5);
        ASSERT_TRUE(click("Cancel"));
        // The first sheet must be gone before the next opens, because form() returns the first
        // visible one and could otherwise give back the old sheet.
        ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    }
}

TEST_P(RecordFormTest, ProgressDateAndTimeIsStoredInUtc)
{
    // In this POSIX notation the sign is reversed: "<+10>-10" is a zone ten hours ahead of UTC.
    // Fixing the zone makes the expected time independent of the machine.
    drelk::test::LocalZone zone("<+10>-10");
    const auto bh = hole("h");
    open("progress", bh);
    type("Date and time", "5/10/2026 7:00");
    // The day comes first: 7:00 on 5 October, less ten hours, is 21:00 on 4 October in UTC.
    EXPECT_EQ(form()->model().draft()["observed_at"], "2026-10-04T21:00:00.000Z");
    type("Date and time", "5/10/2026");
    // A date without a time is not converted; the draft keeps the text exactly as typed.
    EXPECT_EQ(form()->model().draft()["observed_at"], "5/10/2026");
}

TEST_P(RecordFormTest, ChoicesAreSegmentsUpToFourAndAPickerBeyond)
{
    // Four observation types: segments; picking one stores its code.
    const auto bh = hole("h");
    open("groundwater", bh);
    auto segments = form()->fields()->view("Observation")->findChildren<QPushButton*>("segment");
    ASSERT_EQ(segments.size(), 4);
    clickWidget(segments[2]);
    EXPECT_EQ(form()->model().draft()["observation_type"], "seepage");
    // The button list was fetched before the click, so the segments must survive the selection and
    // only change their "selected" property.
    EXPECT_TRUE(segments[2]->property("selected").toBool());
    ASSERT_TRUE(click("Cancel"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));

    // A hammer with "None": a picker that reads "Choose…"; its sheet lists None first.
    open("tests", hole("h"));
    QWidget* hammer = input("Hammer");
    ASSERT_NE(hammer, nullptr);
    // There are only three hammers besides None, yet no segments are made, so the number of
    // choices alone does not decide which control appears.
    EXPECT_TRUE(form()->fields()->view("Hammer")->findChildren<QPushButton*>("segment").isEmpty());
    QStringList texts;
    for (QLabel* label : hammer->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Choose…"));
    clickWidget(hammer);
    ASSERT_TRUE(settle([this] { return layerOpen(kit::actionSheetName); }));
    EXPECT_EQ(layerButtons(kit::actionSheetName), (QStringList{"None", "Automatic trip", "Rope and cathead", "Other", "Cancel"}));
    ASSERT_TRUE(clickIn(kit::actionSheetName, "Rope and cathead"));
    // The sheet shows labels but the draft stores codes, here nested in result_data: "Rope and
    // cathead" becomes "rope_cathead".
    ASSERT_TRUE(settle([this] { return form()->model().draft()["result_data"].value("hammer_type", Json()) == "rope_cathead"; }));
    clickWidget(hammer);
    ASSERT_TRUE(settle([this] { return layerOpen(kit::actionSheetName); }));
    ASSERT_TRUE(clickIn(kit::actionSheetName, "Cancel"));
    ASSERT_TRUE(settle([this] { return !layerOpen(kit::actionSheetName); }));
    // Leaving the sheet through Cancel keeps the earlier choice; it is not the same as picking
    // None, which is a separate entry.
    EXPECT_EQ(form()->model().draft()["result_data"]["hammer_type"], "rope_cathead");

    // A number field selects its whole text on a click.
    type("Start depth", "4.5");
    // Typing has left nothing selected, so the selection must come from this click. It lands near
    // the left edge, where an ordinary click would only place the cursor.
    QTest::mouseClick(input("Start depth"), Qt::LeftButton, {}, QPoint(4, 8));
    QApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLineEdit*>(input("Start depth"))->selectedText(), "4.5");
}

TEST_P(RecordFormTest, AFailedWriteSaysWhyAndSaveWorksAgain)
{
    // The trigger makes SQLite abort each insert into log_records with this message, which gives a
    // repeatable write failure without harming the database. It covers inserts only, in that one
    // table.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON log_records BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const auto bh = hole("h");
    open("comments", bh);
    type("Top depth", "1");
    type("Comment", "Rig moved");
    ASSERT_TRUE(click("Save"));
    ASSERT_TRUE(settle([this] { return form()->message()->text().has_value(); }));
    EXPECT_TRUE(form()->message()->text()->startsWith("Not saved: "));
    EXPECT_TRUE(form()->message()->isVisible());
    // After the failure the button must have its normal caption back and be enabled, or the user
    // could not try again from the same sheet.
    EXPECT_EQ(form()->actions()->saveButton()->text(), "Save");
    EXPECT_TRUE(form()->actions()->saveButton()->isEnabled());
    shot(layoutTag() + "-not-saved");
    exec("DROP TRIGGER refuse");
    ASSERT_TRUE(click("Save"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    // The second Save uses the values still in the form; nothing is retyped. Exactly one record
    // shows that the refused attempt left no row behind.
    EXPECT_EQ(recordsOf("h", "comments").size(), 1u);
}

TEST_P(RecordFormTest, AStoredTestWithoutATypeSavesItsSptValues)
{
    const auto bh = hole("h", {{"final_depth", 20}});
    // The stored record has blows but no test_type, so the sheet has to treat it as an SPT without
    // being told.
    const Json stored = storedRecord("h", "tests", {{"depth", 3.0}, {"result_data", {{"blows", {1, 2, 3}}}}});
    open("tests", bh, Json::array({stored}), stored);
    type("blow_2", "4");
    ASSERT_TRUE(click("Save"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));
    const auto saved = recordsOf("h", "tests");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["test_type"], "SPT");
    // The blows are now 1, 2 and 4. N adds the last two, 2 + 4 = 6; counting the first as well
    // would give 7. The single record above shows that the stored test was changed, not copied.
    EXPECT_EQ(saved[0]["result_data"].value("raw_n_value", Json()), 6);
}

TEST_P(RecordFormTest, ASheetOfALockedOrElsewhereHeldHoleIsReadOnly)
{
    const auto locked = hole("h", {{"is_locked", true}});
    const Json stored = storedRecord("h", "comments", {{"category", "general"}, {"comment", "One"}});
    open("comments", locked, Json::array({stored}), stored);
    EXPECT_TRUE(form()->readOnly());
    EXPECT_EQ(form()->message()->text(), "This hole is locked in the office and cannot be changed here.");
    // On a read-only sheet Save and Delete are not shown at all, rather than disabled; Cancel
    // remains as the way out.
    EXPECT_EQ(button("Save"), nullptr);
    EXPECT_EQ(button("Delete"), nullptr);
    EXPECT_FALSE(input("Comment")->isEnabled());
    shot(layoutTag() + "-locked");
    ASSERT_TRUE(click("Cancel"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));

    // The claim belongs to another device and ends 600 seconds after the fixture's clock, so it is
    // still in force when the sheets below open.
    const drelk::Claim theirs{.uuid = "c", .locationId = 7, .deviceUuid = QString("device-2"),
                              .deviceName = QString("Rig tablet"), .expiresAt = clock.now().addSecs(600)};
    open("comments", hole("h2", Json::object(), theirs));
    EXPECT_TRUE(form()->readOnly());
    ASSERT_TRUE(form()->message()->text().has_value());
    EXPECT_EQ(button("Save"), nullptr);
    ASSERT_TRUE(click("Cancel"));
    ASSERT_TRUE(settle([this] { return form() == nullptr; }));

    // A stratum of the held hole: the suggestion pills take no tap, as its text boxes take no keys.
    const Json stratum = storedRecord("h2", "strata", {{"top_depth", 0}, {"bottom_depth", 1}, {"description", "CLAY"}});
    open("strata", hole("h2", Json::object(), theirs), Json::array({stratum}), stratum);
    ASSERT_TRUE(form()->readOnly());
    for (const char* label : {"Moisture", "Consistency / density"}) {
        SCOPED_TRACE(label);
        const QList<QPushButton*> pills = form()->fields()->view(label)->findChildren<QPushButton*>("pill");
        ASSERT_FALSE(pills.isEmpty());
        for (const QPushButton* pill : pills)
            EXPECT_FALSE(pill->isEnabled()) << pill->text().toStdString();
        // The click goes to a disabled pill on purpose. The checks after the loop then require the
        // keys to be absent from the draft, so even an empty value written by the click would
        // fail.
        clickWidget(pills.first());
    }
    EXPECT_FALSE(form()->model().draft().contains("moisture_condition"));
    EXPECT_FALSE(form()->model().draft().contains("consistency_density"));
    shot(layoutTag() + "-held-elsewhere-stratum");
}

// Every kind's sheet, light and dark: the pictures to look at.
TEST_P(RecordFormTest, EverySheetInBothThemes)
{
    useReference({{"ground_material_types", materials}, {"sample_types", {"disturbed", "core"}}});
    const auto bh = hole("h", {{"final_depth", 15}});
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // Replaces the window made in SetUp, since the theme is applied when a window is built.
        // The hole lives in the database and serves both windows.
        makeWindow(brightness);
        const QString theme = brightness == kit::Brightness::dark ? "dark" : "light";
        // Going through all() brings a newly added kind in by itself. The loop checks only that
        // each sheet opens and cancels; how it looks is left to whoever views the pictures.
        for (const RecordKind& kind : RecordKind::all()) {
            open(kind.key, bh);
            // Lets work queued by the opening finish first, so that the picture shows the settled
            // sheet.
            testing_support::runQueued();
            shot(layoutTag() + "-" + theme + "-" + kind.key);
            ASSERT_TRUE(click("Cancel"));
            ASSERT_TRUE(settle([this] { return form() == nullptr; }));
        }
    }
}

// Runs each test above twice, once per layout, with "Desktop" or "Phone" ending its name.
INSTANTIATE_TEST_SUITE_P(Layouts, RecordFormTest, testing::Values(Layout::desktop, Layout::phone), layoutName);

} // namespace
