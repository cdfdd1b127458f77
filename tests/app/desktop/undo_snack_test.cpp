// The undo bar on a fake clock: it stays, asks "Undo?" up to 120 s after it appeared,
// refuses later, and gives a page that has gone nothing. The message bar host's kinds of
// bars are drawn here too.
#include "app/desktop/undo_snack.h"
#include "desktop_test_support.h"

#include <QCoroSignal>
#include <QTest>
#include <gtest/gtest.h>

using namespace drelk;
using namespace desktop_test;
using namespace std::chrono_literals;

namespace {

// An undo that waits for `release` before it is done.
class Undo : public QObject {
    Q_OBJECT
public:
    // Counts up before the wait for `release`, while `finished` counts up after it, so 1 against 0
    // means a callback that has begun and is still waiting.
    int started = 0;
    int finished = 0;
    // The lambda holds only `this`, so the Undo object has to outlive whatever keeps the callback.
    // Calling it again starts another run with its own wait.
    std::function<QCoro::Task<>()> callback()
    {
        return [this] { return run(); };
    }
    QCoro::Task<> run()
    {
        ++started;
        // A Qt signal is not kept for later listeners: a `release` emitted before this wait begins
        // would be lost. The test therefore waits for `started == 1` before it emits.
        auto released = qCoro(this, &Undo::release);
        co_await std::move(released);
        ++finished;
    }
signals:
    void release();
};

const QString question = QStringLiteral("Put the RLs of the 12 holes back as they were?");
const QString message = QStringLiteral("12 holes take the surface's RL.");
const QString tooLate = QStringLiteral("Too late to undo from here: change it back where it was made.");

// An ASSERT that fails here returns from this helper only; the calling test goes on. It still
// keeps the lines below from using a null button.
void pressUndo(Window& w)
{
    ASSERT_NE(w.bars->actionButton(), nullptr);
    EXPECT_EQ(w.bars->actionButton()->text(), "Undo");
    QTest::mouseClick(w.bars->actionButton(), Qt::LeftButton);
    // Callers look at the dialog and the bar straight after this returns, so events the click has
    // queued are handled first.
    QApplication::processEvents();
}

} // namespace

TEST(UndoSnack, AsksWithinTwoMinutesAndOnlyUndoRunsIt)
{
    Window w;
    Undo undo;
    showUndoSnack(w.page, question, message, undo.callback());
    EXPECT_EQ(w.bars->shownText(), message);
    screenshot(w.window, "undo_bar_light");
    w.clock.advance(12s);
    w.clock.advance(30s);
    // 42 s have passed by now and the text is unchanged, so the offer does not leave as quickly as
    // the refusal, which the next test sees go after 4 s.
    EXPECT_EQ(w.bars->shownText(), message);

    // "Keep it" leaves the change.
    w.clock.advance(78s); // 120 s exactly
    // 12 + 30 + 78 = 120, and the limit itself still asks. The next test presses at 120001 ms, so
    // the two together fix the edge to one millisecond.
    pressUndo(w);
    // The press takes the bar away before the question is answered, and that is why each round
    // below shows a new one.
    EXPECT_EQ(w.bars->shownText(), "");
    ASSERT_NE(w.dialog(), nullptr);
    screenshot(w.window, "undo_dialog_light");
    ASSERT_NE(w.dialogButton("Keep it"), nullptr);
    ASSERT_NE(w.dialogButton("Undo"), nullptr);
    EXPECT_TRUE(w.dialogButton("Undo")->isDefault());
    QTest::mouseClick(w.dialogButton("Keep it"), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return !w.dialog(); }));
    EXPECT_EQ(undo.started, 0);

    // Escape closes the question without an answer.
    showUndoSnack(w.page, question, message, undo.callback());
    pressUndo(w);
    ASSERT_NE(w.dialog(), nullptr);
    QTest::keyClick(w.dialog(), Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !w.dialog(); }));
    EXPECT_EQ(undo.started, 0);

    // "Undo" runs the callback, which is awaited to its end.
    showUndoSnack(w.page, question, message, undo.callback());
    // The age counts from this showing. The clock already stood at 120 s when the bar appeared, so
    // the press comes 240 s after the first bar and is still accepted.
    w.clock.advance(120s);
    pressUndo(w);
    ASSERT_NE(w.dialogButton("Undo"), nullptr);
    QTest::mouseClick(w.dialogButton("Undo"), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return undo.started == 1; }));
    // The callback has begun but hangs on `release`. Only the signal below lets it reach its end,
    // and `started` staying at 1 shows it ran once.
    EXPECT_EQ(undo.finished, 0);
    emit undo.release();
    EXPECT_TRUE(settle([&] { return undo.finished == 1; }));
    EXPECT_EQ(undo.started, 1);
}

TEST(UndoSnack, RefusedAfterTwoMinutes)
{
    Window w(kit::Brightness::dark);
    Undo undo;
    showUndoSnack(w.page, question, message, undo.callback());
    screenshot(w.window, "undo_bar_dark");
    pressUndo(w);
    ASSERT_NE(w.dialog(), nullptr);
    screenshot(w.window, "undo_dialog_dark");
    w.dialog()->dismiss();
    EXPECT_TRUE(settle([&] { return !w.dialog(); }));

    showUndoSnack(w.page, question, message, undo.callback());
    // One millisecond past the limit: the press opens no question and the refusal is shown in the
    // bar instead.
    w.clock.advance(120001ms);
    pressUndo(w);
    EXPECT_EQ(w.dialog(), nullptr);
    EXPECT_EQ(w.bars->shownText(), tooLate);
    // The refusal carries no action button, so there is nothing to press a second time.
    EXPECT_EQ(w.bars->actionButton(), nullptr);
    // The refusal lasts 4000 ms: at 3999 it is still there, and the next millisecond clears it.
    w.clock.advance(3999ms);
    EXPECT_EQ(w.bars->shownText(), tooLate);
    w.clock.advance(1ms);
    EXPECT_EQ(w.bars->shownText(), "");
    QApplication::processEvents();
    EXPECT_EQ(undo.started, 0);
}

TEST(UndoSnack, APageThatHasGoneGetsNothing)
{
    Window w;
    Undo undo;
    showUndoSnack(w.page, question, message, undo.callback());
    delete w.page;
    // The bar belongs to the window's host and not to the page, so its button outlives the page
    // and can still be pressed.
    pressUndo(w);
    EXPECT_EQ(w.dialog(), nullptr);
    EXPECT_EQ(w.bars->shownText(), "");
    EXPECT_EQ(undo.started, 0);

    // The bar can be closed without undoing.
    auto* page = new QWidget(&w.window);
    // `w.page` dangles after the delete above, so this part uses a page of its own, which the
    // window owns and deletes.
    showUndoSnack(page, question, message, undo.callback());
    ASSERT_NE(w.bars->closeButton(), nullptr);
    QTest::mouseClick(w.bars->closeButton(), Qt::LeftButton);
    EXPECT_EQ(w.bars->shownText(), "");
    EXPECT_EQ(undo.started, 0);

    // Without a message bar in reach nothing is offered.
    Window bare(kit::Brightness::light, false);
    // This window was built without a bar host. The call has to return quietly although it finds
    // nowhere to show the offer.
    showUndoSnack(bare.page, question, message, undo.callback());
    EXPECT_EQ(MessageBarHost::of(bare.page), nullptr);
}

TEST(MessageBarHost, FoundFromAnyWidgetAndFloating)
{
    Window w(kit::Brightness::dark);
    auto* deep = new QLabel("deep", w.page);
    EXPECT_EQ(MessageBarHost::of(deep), w.bars);
    EXPECT_EQ(MessageBarHost::of(nullptr), nullptr);
    // A widget without a parent has no host above it, even while another window with one is open.
    QWidget elsewhere;
    EXPECT_EQ(MessageBarHost::of(&elsewhere), nullptr);

    w.bars->showBar({.text = "The band is held on another device.", .width = 420});
    EXPECT_EQ(w.bars->width(), 420);
    // The tolerance of 1 is for whole pixels. In a window 800 wide, a bar of 420 starts at 190 and
    // ends at 609, which gives a centre of 399 against 400.
    EXPECT_NEAR(w.bars->geometry().center().x(), w.window.width() / 2, 1);
    // A QRect's bottom is its last row, so `height() - 1` would touch the window's edge. Staying
    // below that value means there is a gap, and the bar floats.
    EXPECT_LT(w.bars->geometry().bottom(), w.window.height() - 1);
    screenshot(w.window, "message_bar_floating_dark");
    // A new bar takes the place of the one shown.
    w.bars->showBar({.text = "Saved BH01.pdf"});
    EXPECT_EQ(w.bars->shownText(), "Saved BH01.pdf");
    // With no width given the bar spans the window; the 420 of the bar before is not carried over.
    EXPECT_EQ(w.bars->width(), w.window.width());
    w.window.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(w.bars->width(), 700);
    // 399 is the last row of a window 400 high: a full-width bar sits on the edge and follows a
    // resize.
    EXPECT_EQ(w.bars->geometry().bottom(), 399);
}

#include "undo_snack_test.moc"
