// The hole header form on screen: typing and saving with its button's three texts, the
// locked and held-by texts, the position from an NMEA source, typed dates and their range.

#include "app/field/header_form.h"
#include "app/field/position_service.h"
#include "app/widgets/log/header_form.h"
#include "tests/app/widgets/log/sheet_fixture.h"

#include <QCalendarWidget>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QScrollArea>
#include <QScrollBar>

using namespace sheet_test;

namespace {

// Keeps one form at a time in the fixture's window. Inputs are found by label and the save button
// by its text, so the tests act on what the user sees.
class HeaderViewTest : public SheetTest {
protected:
    HeaderFormView* view = nullptr;

    // Deletes the previous form first, so lookups through the window cannot meet two. Deleting
    // null on the first call does nothing.
    void show(const LocationOnDevice& on, PositionService* positions = nullptr)
    {
        delete view;
        view = new HeaderFormView(services, on, positions, &clock, window.get());
        view->setGeometry(window->rect());
        view->show();
        QApplication::processEvents();
    }
    QWidget* field(const QString& label) const { return view->fields()->input(label); }
    // Tries the three texts in turn and returns null when none is found, which is how the locked
    // and held cases prove that saving is not offered.
    QPushButton* saveButton() const
    {
        for (const QString& text : {QStringLiteral("Save changes"), QStringLiteral("Saving…"), QStringLiteral("Saved")})
            if (QPushButton* b = button(text))
                return b;
        return nullptr;
    }
    // Selects the stored text first, so the typing replaces it instead of adding to it. A failed
    // assertion here leaves only this helper; the test itself goes on.
    void typeInto(const QString& label, const QString& text)
    {
        auto* line = qobject_cast<QLineEdit*>(field(label));
        ASSERT_NE(line, nullptr) << label.toStdString();
        clickWidget(line);
        line->selectAll();
        QTest::keyClicks(line, text);
    }
};

TEST_P(HeaderViewTest, TypedChangesSaveWithTheButtonsThreeTexts)
{
    const auto bh = hole("h", {{"identifier", "BH01"}, {"location_type", "borehole"}, {"status", "planned"}});
    show(bh);
    ASSERT_NE(saveButton(), nullptr);
    EXPECT_EQ(saveButton()->text(), "Saved");
    EXPECT_FALSE(saveButton()->isEnabled());
    // The decimal comma is deliberate: "12,5" must reach the stored document as the number 12.5,
    // checked below.
    typeInto("Final depth", "12,5");
    EXPECT_TRUE(field("Final depth")->hasFocus());
    EXPECT_EQ(saveButton()->text(), "Save changes");
    shot(layoutTag() + "-header-editable");
    clickWidget(saveButton());
    // The button is looked up again on each poll, because its text passes through other states
    // while the save runs.
    EXPECT_TRUE(settle([this] { return saveButton() && saveButton()->text() == "Saved"; }));
    EXPECT_EQ(kit::decodeDocument(row(db.locations(), "h")->data)["final_depth"], 12.5);
    EXPECT_TRUE(syncAsked());
    makeWindow(kit::Brightness::dark);
    // The old form went with the window that makeWindow() replaced. Without this reset show()
    // would delete it a second time.
    view = nullptr;
    show(bh);
    shot(layoutTag() + "-header-dark");
}

TEST_P(HeaderViewTest, LockedAndHeldHolesSayWhyAndCannotBeSaved)
{
    show(hole("h", {{"identifier", "BH01"}, {"is_locked", true}}));
    EXPECT_NE(view->findChild<QLabel*>(), nullptr);
    QStringList texts;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains("This hole is locked in the office and cannot be changed here.")) << texts.join("|").toStdString();
    EXPECT_EQ(saveButton(), nullptr);
    EXPECT_FALSE(button("Use current position")->isEnabled());
    shot(layoutTag() + "-header-locked");

    // Another device's claim, ending 600 seconds after the fixture's clock and so still running
    // when the form reads it.
    const drelk::Claim theirs{.uuid = "c", .locationId = 7, .deviceUuid = QString("device-2"), .expiresAt = clock.now().addSecs(600)};
    show(hole("h2", {{"identifier", "BH02"}}, theirs));
    texts.clear();
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains("This hole is held by another device; it can be read but not changed here."))
        << texts.join("|").toStdString();
    EXPECT_EQ(saveButton(), nullptr);
}

TEST_P(HeaderViewTest, UseCurrentPositionFillsTheFixFromAnNmeaSource)
{
    auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    // The file is a child of the source, so it stays open for as long as the source reads it.
    auto* file = new QFile(QStringLiteral(DRELK_TEST_DATA "/field/fix.nmea"), source);
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    source->setDevice(file);
    // Qt's NMEA source works out accuracy from the dilution in the sentences times this error;
    // without it a fix carries no accuracy.
    source->setUserEquivalentRangeError(5);
    QtPositionService positions(kit::Clock::system(), source);
    show(hole("h", {{"identifier", "BH01"}}), &positions);
    ASSERT_TRUE(click("Use current position"));
    // Simulation mode replays sentences at the pace of their timestamps, so this wait gets a
    // longer limit than usual.
    ASSERT_TRUE(settle([this] { return qobject_cast<QLineEdit*>(field("Latitude"))->text() == "-27.512346"; }, 15000));
    EXPECT_EQ(view->model().draft()["latitude"], -27.512346);
    EXPECT_EQ(saveButton()->text(), "Save changes");
}

TEST_P(HeaderViewTest, DatesAreTypedWithinTheirRange)
{
    show(hole("h", {{"identifier", "BH01"}, {"started_at", "2026-03-02"}}));
    // The date field is a button, found by the text the model gives for a date that is not set.
    ASSERT_TRUE(click(view->model().dateText("completed_at")));
    auto* typed = window->findChild<QLineEdit*>("date-typed");
    // The picker may not exist at the first lookup, so the pointer is fetched again on each poll
    // until the field is visible.
    ASSERT_TRUE(settle([&] { return (typed = window->findChild<QLineEdit*>("date-typed")) && typed->isVisible(); }));
    // Without a completion date the picker opens at the start date.
    EXPECT_EQ(typed->text(), "2026-03-02");
    // The lower bound is tried from both sides: 31 December 1899 brings up the note and 1 January
    // 1900 clears it.
    typed->selectAll();
    QTest::keyClicks(typed, "31/12/1899");
    auto* note = window->findChild<QLabel*>("date-note");
    EXPECT_TRUE(note->isVisible());
    shot(layoutTag() + "-header-date");
    typed->selectAll();
    QTest::keyClicks(typed, "1/1/1900");
    EXPECT_FALSE(note->isVisible());
    // The upper bound is 3650 days after the clock's date. The day after it is refused and the day
    // itself accepted, here typed year first.
    const QDate last = view->model().datePick("completed_at").last;
    EXPECT_EQ(last, clock.now().date().addDays(3650));
    typed->selectAll();
    QTest::keyClicks(typed, last.addDays(1).toString("yyyy-MM-dd"));
    EXPECT_TRUE(note->isVisible());
    typed->selectAll();
    QTest::keyClicks(typed, last.toString("yyyy-MM-dd"));
    EXPECT_FALSE(note->isVisible()) << note->text().toStdString() << " " << typed->text().toStdString();
    typed->selectAll();
    // Slashed dates are read day first, so 5/4/2026 becomes 2026-04-05, not the fourth of May.
    QTest::keyClicks(typed, "5/4/2026");
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_TRUE(settle([this] { return view->model().draft().value("completed_at", Json()) == "2026-04-05"; }));
}

// In a window too short for the form, the save button stays in view, at the bottom,
// wherever the rows are scrolled; Discard, shown only while there is something to save,
// puts the hole's values back.
TEST_P(HeaderViewTest, TheSaveButtonStaysInViewWhileThereIsSomethingToSave)
{
    window->resize(window->width(), 420);
    show(hole("h", {{"identifier", "BH01"}, {"contractor", "Stored"}}));
    // Found by object name and not by text, so the same pointer serves while the text changes from
    // "Saved" to "Save changes" and back.
    QPushButton* save = view->saveBar()->findChild<QPushButton*>("header-save");
    QPushButton* discard = view->saveBar()->findChild<QPushButton*>("header-discard");
    ASSERT_TRUE(save && discard);
    // isVisible() stays true for a widget scrolled out of sight, so its rectangle is also mapped
    // to the window and must lie wholly inside.
    const auto inView = [&](QWidget* w) {
        return w->isVisible() && window->rect().contains(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()));
    };
    EXPECT_TRUE(inView(save));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(discard->isVisible());
    typeInto("Contractor", "Typed near the foot");
    EXPECT_EQ(save->text(), "Save changes");
    EXPECT_TRUE(inView(save)) << "the form scrolled to the field at its foot";
    EXPECT_TRUE(inView(discard));
    auto* scroll = view->findChild<QScrollArea*>("header-form-scroll");
    ASSERT_TRUE(scroll);
    for (const int to : {scroll->verticalScrollBar()->minimum(), scroll->verticalScrollBar()->maximum()}) {
        scroll->verticalScrollBar()->setValue(to);
        QApplication::processEvents();
        EXPECT_TRUE(inView(save)) << to;
    }
    // Proves that the loop above really scrolled; with a maximum of 0 both positions would be the
    // same.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rows are taller than the window";
    shot(layoutTag() + "-header-save-bar");
    clickWidget(discard);
    auto* contractor = qobject_cast<QLineEdit*>(field("Contractor"));
    ASSERT_TRUE(contractor);
    EXPECT_EQ(contractor->text(), "Stored");
    EXPECT_EQ(save->text(), "Saved");
    EXPECT_FALSE(discard->isVisible());
}

// Runs each test above twice, once per layout; layoutTag() keeps their screenshots apart.
INSTANTIATE_TEST_SUITE_P(Layouts, HeaderViewTest, testing::Values(Layout::desktop, Layout::phone), layoutName);

} // namespace
