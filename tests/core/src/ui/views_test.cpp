// The shared page views and text inputs: what they show, the form field's value and
// callbacks, pull-to-refresh; each view is also saved as a picture under artefacts/ui.
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/text_fields.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

void screenshot(QWidget& view, const QString& name)
{
    // QPixmap::save does not create missing folders, so the folder is made first. The result of
    // save is not looked at: a picture that cannot be written fails no test.
    QDir().mkpath(QStringLiteral(DRELK_ARTEFACTS "/ui"));
    view.grab().save(QStringLiteral(DRELK_ARTEFACTS "/ui/") + name + QStringLiteral(".png"));
}

QIcon squareIcon()
{
    QPixmap pixmap(64, 64);
    // A new pixmap has undefined contents, so it is cleared before the square is painted. The
    // square runs from 8 to 56, which leaves a transparent margin of 8 on each side.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(8, 8, 48, 48, 10, 10);
    return QIcon(pixmap);
}

// A window in the given theme holding the views one under the other.
struct Window {
    QWidget widget;
    // The initialiser takes the address of widget, so widget has to stay declared above it. The
    // widget owns the layout and deletes it.
    QVBoxLayout* layout = new QVBoxLayout(&widget);
    explicit Window(kit::Brightness brightness = kit::Brightness::light)
    {
        kit::applyTheme(&widget, kit::appTheme(brightness));
        widget.resize(420, 640);
    }
    // Adding to the layout makes the view a child of widget, which then deletes it, so callers
    // pass a fresh object and keep a borrowed pointer. The template hands back the view's own
    // type, which saves a cast at each use.
    template <typename View> View* add(View* view)
    {
        layout->addWidget(view);
        return view;
    }
    void show()
    {
        widget.show();
        // Lets the events queued by show run, so that a picture or a position read next comes from
        // a finished layout.
        QApplication::processEvents();
    }
};

TEST(TextInputs, EndsBelowTextAndKeyboard)
{
    Window window;
    kit::TextController name(QStringLiteral("BH01"));
    // Error and help text are both given, and so are icon and prefix text, so that the checks
    // below can tell which of each pair wins.
    auto* both = window.add(new kit::IosTextField(name,
        {.label = QStringLiteral("Hole"), .hint = QStringLiteral("Name"), .errorText = QStringLiteral("Taken"),
            .helperText = QStringLiteral("Unique in the project"), .prefixIcon = squareIcon(),
            .prefixText = QStringLiteral("No."), .suffixText = QStringLiteral("m")}));
    // One controller serves the next two fields, a three-line editor and a single-line one; the
    // typing check at the end relies on this.
    kit::TextController notes;
    auto* lines = window.add(new kit::IosTextField(notes, {.label = QStringLiteral("Notes"), .hint = QStringLiteral("Anything")},
        {.maxLines = 3}));
    auto* help = window.add(new kit::IosTextField(notes, {.label = {}, .hint = QStringLiteral("Code"), .helperText = QStringLiteral("Six digits")},
        {.autocorrect = false, .keyboardType = kit::KeyboardType::number}));
    // Takes up the spare height, so that the fields are not stretched to fill the window.
    window.layout->addStretch();
    window.show();
    screenshot(window.widget, QStringLiteral("text-fields"));

    // Icon over text at the start; the error over the help text below.
    auto* prefix = qobject_cast<QLabel*>(both->prefixShown());
    ASSERT_TRUE(prefix);
    EXPECT_FALSE(prefix->pixmap().isNull());
    EXPECT_TRUE(prefix->text().isEmpty());
    EXPECT_EQ(qobject_cast<QLabel*>(both->suffixShown())->text(), QStringLiteral("m"));
    EXPECT_EQ(both->belowLabel()->text(), QStringLiteral("Taken"));
    EXPECT_EQ(help->belowLabel()->text(), QStringLiteral("Six digits"));
    EXPECT_EQ(both->field()->text(), QStringLiteral("BH01"));

    // Three lines without a keyboard type: the multi-line keyboard and a text editor.
    EXPECT_EQ(both->keyboard(), kit::KeyboardType::text);
    EXPECT_EQ(lines->keyboard(), kit::KeyboardType::multiline);
    // A multi-line input has no QLineEdit, so field() is null here. The checks that cover both
    // kinds go through editor().
    EXPECT_FALSE(lines->field());
    ASSERT_TRUE(qobject_cast<QPlainTextEdit*>(lines->editor()));
    EXPECT_TRUE(lines->editor()->inputMethodHints() & Qt::ImhMultiLine);
    EXPECT_TRUE(help->editor()->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    // This hint comes from autocorrect = false, the number hint above from the keyboard type; both
    // must be set together.
    EXPECT_TRUE(help->editor()->inputMethodHints() & Qt::ImhNoPredictiveText);

    // The controller is shared both ways: typing in one field shows in the other.
    QTest::keyClicks(help->field(), QStringLiteral("42"));
    EXPECT_EQ(notes.text(), QStringLiteral("42"));
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(lines->editor())->toPlainText(), QStringLiteral("42"));
    // The other direction: a change made on the controller has to reach the line edit.
    name.setText(QStringLiteral("BH02"));
    EXPECT_EQ(both->field()->text(), QStringLiteral("BH02"));
}

// Follows one value through the line edit, the controller and the form, which have to agree after
// typing, at the length limit and after a reset.
TEST(TextInputs, FormFieldValueCallbacksAndReset)
{
    Window window(kit::Brightness::dark);
    kit::TextForm form;
    // The text at construction is also what reset goes back to at the end.
    kit::TextController email(QStringLiteral("a@"));
    // Each entry joins the callback's text and the form's value at that moment with a bar, so a
    // form that lagged behind would show as two different halves.
    std::vector<QString> seen;
    QString submitted;
    auto* field = window.add(new kit::IosTextFormField(form, QStringLiteral("email"), email,
        {.label = QStringLiteral("Email"), .hint = QStringLiteral("you@example.com"),
            .errorText = QStringLiteral("never shown")},
        [&](const QString& text) { submitted = text; },
        {.maxLength = 8, .onChanged = [&](const QString& text) {
             // The form already sees the new value when the callback runs.
             seen.push_back(text + QLatin1Char('|') + form.value(QStringLiteral("email")).value_or(QString()));
         }}));
    window.layout->addStretch();
    window.show();
    screenshot(window.widget, QStringLiteral("form-field-dark"));

    QLineEdit* line = field->input()->field();
    ASSERT_TRUE(line);
    // An error text was passed in above, yet nothing shows below the field: the form field does
    // not pass on that text as an error.
    EXPECT_FALSE(field->input()->belowLabel()->isVisible());
    // The options above do not mention autocorrect, so the form field itself must turn prediction
    // off.
    EXPECT_TRUE(line->inputMethodHints() & Qt::ImhNoPredictiveText);
    QTest::keyClicks(line, QStringLiteral("b.co"));
    EXPECT_EQ(seen.back(), QStringLiteral("a@b.co|a@b.co"));
    // One callback for each key typed: four keys, four entries.
    EXPECT_EQ(seen.size(), 4u);
    // Six characters are there already, so x and y fill the limit of 8 and z is dropped.
    QTest::keyClicks(line, QStringLiteral("xyz"));
    EXPECT_EQ(email.text(), QStringLiteral("a@b.coxy")); // at most 8
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("a@b.coxy"));

    EXPECT_TRUE(form.validate());
    EXPECT_FALSE(field->errorText());
    form.reset();
    EXPECT_EQ(email.text(), QStringLiteral("a@"));
    EXPECT_EQ(line->text(), QStringLiteral("a@"));
    EXPECT_EQ(form.value(QStringLiteral("email")), QStringLiteral("a@"));
    // A name with no field gives no value at all, which is different from an empty text.
    EXPECT_FALSE(form.value(QStringLiteral("other")));
}

TEST(SharedViews, HeadingMessageAndButton)
{
    Window window;
    auto* heading = window.add(new kit::PageHeading(QStringLiteral("Holes"), QString()));
    auto* box = window.add(new kit::MessageBox(std::nullopt, false));
    auto* button = window.add(new kit::AppButton(QStringLiteral("Sync"), nullptr, true));
    // Children of a window not yet shown are never visible, so the checks for hidden views prove
    // something only after this call.
    window.show();
    EXPECT_FALSE(heading->subtitleLabel()->isVisible());
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // Setting a text is enough to bring the hidden box up, without another show().
    box->setText(QStringLiteral("Could not reach the server."), true);
    EXPECT_TRUE(box->isVisible());
    screenshot(window.widget, QStringLiteral("heading-message-button"));
}

// Polls rather than awaiting QTimer::timeout: a signal awaitable of it binds the signal's
// private tag argument, which Qt passes as null.
QCoro::Task<> untilReleased(const bool* released)
{
    // The flag is read through a pointer at every turn, so the bool has to outlive the task. Each
    // nap gives control back to the event loop, where the test can go on and set the flag.
    while (!*released) {
        auto nap = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await std::move(nap);
    }
}

// Imitates a finger pull with two scroll events: one overshooting the top by distance, then the
// release. The release reports no overshoot, so the page can learn the distance from the first
// event only. sendEvent delivers at once, so callers may check the outcome straight after.
void pull(kit::LargeTitlePage& page, double distance)
{
    QScrollEvent drag(QPointF(0, -distance), QPointF(0, -distance), QScrollEvent::ScrollUpdated);
    QCoreApplication::sendEvent(page.scrollArea()->viewport(), &drag);
    QScrollEvent release(QPointF(0, 0), QPointF(0, 0), QScrollEvent::ScrollFinished);
    QCoreApplication::sendEvent(page.scrollArea()->viewport(), &release);
}

TEST(LargeTitlePage, PullToRefreshBarAndContent)
{
    std::vector<QWidget*> sections;
    // Twelve rows of 56 are 672 high, more than the page's 600, so there is something to scroll
    // for the bar check.
    for (int i = 0; i < 12; ++i) {
        auto* row = new QLabel(QStringLiteral("Hole BH%1").arg(i + 1));
        row->setFixedHeight(56);
        row->setContentsMargins(16, 0, 16, 0);
        sections.push_back(row);
    }
    int refreshes = 0;
    bool released = false;
    auto* pill = new QLabel(QStringLiteral("Up to date · just now"));
    kit::LargeTitlePage page(QStringLiteral("Investigations"), sections,
        [&]() -> QCoro::Task<> {
            ++refreshes;
            // The lambda is no coroutine itself: it counts at the moment it is called, and the
            // returned task holds only the pointer to released.
            return untilReleased(&released);
        },
        pill);
    kit::applyTheme(&page, kit::appTheme());
    page.resize(390, 600);
    page.show();
    QApplication::processEvents();
    screenshot(page, QStringLiteral("large-title-page"));

    EXPECT_EQ(page.barTitle()->text(), QStringLiteral("Investigations"));
    EXPECT_EQ(page.largeTitle()->text(), QStringLiteral("Investigations"));
    EXPECT_FALSE(page.backButton()->isVisible());
    // Positions are mapped to the page because the widgets may have different parents. The order
    // from the top is large title, pill, first section.
    EXPECT_LT(page.largeTitle()->mapTo(&page, QPoint()).y(), pill->mapTo(&page, QPoint()).y());
    EXPECT_LT(pill->mapTo(&page, QPoint()).y(), sections.front()->mapTo(&page, QPoint()).y());

    // A short pull does nothing; a long one refreshes once until the callback completes.
    pull(page, kit::LargeTitlePage::pullDistance - 10);
    EXPECT_EQ(refreshes, 0);
    pull(page, kit::LargeTitlePage::pullDistance + 10);
    // This pull comes while the first refresh still waits for released, so it must not start a
    // second one.
    pull(page, kit::LargeTitlePage::pullDistance + 20);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(page.refreshing());
    EXPECT_TRUE(page.refreshIndicator()->isVisible());
    released = true;
    // The task notices the flag only after its current 5 ms nap, so the end needs a running event
    // loop; 2 s is the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.refreshing(); }, 2000));
    EXPECT_FALSE(page.refreshIndicator()->isVisible());

    // The bar fills once content scrolls under it.
    EXPECT_FALSE(page.barFilled());
    page.scrollArea()->verticalScrollBar()->setValue(120);
    EXPECT_TRUE(page.barFilled());
    screenshot(page, QStringLiteral("large-title-page-scrolled"));

    // Without a callback the page cannot refresh, and even a pull of 200 must leave it idle.
    kit::LargeTitlePage plain(QStringLiteral("Settings"), {}, nullptr, nullptr);
    EXPECT_FALSE(plain.canRefresh());
    pull(plain, 200);
    EXPECT_FALSE(plain.refreshing());
}

} // namespace
