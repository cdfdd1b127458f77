// The form kit with real keys and clicks: the form's changes, each kind of input, the
// legend button, the two-column grid and the dialog frame with its keys and busy state;
// screenshots of a frame in both themes.
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/preview/field_form.h"
#include "app/desktop/preview/field_grid.h"
#include "app/desktop/preview/field_input.h"
#include "app/desktop/preview/form_dialog_frame.h"
#include "app/desktop/grid/elided_label.h"
#include "app/grid/cell_codec.h"
#include "app/log/reference.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/text_fields.h"
#include "../grid/grid_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;

namespace {

// Builds a field spec from JSON text. The constants below call it once each, before any test runs;
// the tests then put those specs into a FieldForm, view them through FieldInput and act on the
// widgets with key and mouse events.
FieldSpec spec(const char* json)
{
    return FieldSpec::fromJson(kit::parseJson(json));
}

// Unit and required mark both end up in the label, "Final depth (m) *", and the number kind sets
// the line's input hints.
const FieldSpec depth = spec(R"({"key":"depth_to","label":"Final depth","kind":"number","unit":"m","required":true})");
const FieldSpec description = spec(R"({"key":"description","label":"Description","kind":"long_text"})");
const FieldSpec notes = spec(R"({"key":"notes","label":"Notes","kind":"text"})");
// Value and label differ on purpose, as the form accepts either one as the field's text.
const FieldSpec consistency = spec(R"({"key":"consistency","label":"Consistency","kind":"choice",
    "options":[{"value":"vs","label":"Very soft"},{"value":"s","label":"Soft"}]})");
const FieldSpec cemented = spec(R"({"key":"cemented","label":"Cemented","kind":"boolean"})");
// Its kind is plain text; the lookup is what earns it a legend button.
const FieldSpec legend = spec(R"({"key":"graphic_pattern","label":"Legend","kind":"text","lookup":"ground_patterns"})");

std::shared_ptr<const Reference> reference()
{
    // Made on the first call and shared by every form and input; it is empty, as the tests need no
    // reference data from it.
    static const auto shared = std::make_shared<const Reference>(Json::object());
    return shared;
}

// A form over some fields in a themed window, its inputs in a column.
struct Form {
    grid_test::Host host;
    // Comes before `memory`, which is built over it; members are initialised in the order they are
    // declared.
    kit::MemoryDeviceStore store;
    LegendMemory memory{store};
    FieldForm form;
    // Counts the inputs' change callbacks, so a test can tell one edit from several.
    int changes = 0;

    Form(std::vector<FieldSpec> fields, const Json& values, kit::Brightness brightness = kit::Brightness::light)
        : host(brightness, QSize(900, 700))
        , form(std::move(fields), values, CellCodec(reference()))
    {
        // input() adds its views to this layout, so the page must have one first.
        new QVBoxLayout(host.page);
    }
    FieldInput* input(const FieldSpec& field, bool readOnly = false, bool withMemory = true,
        std::optional<QString> error = {})
    {
        // The JSON with "Silty CLAY" stands for the rest of the row and gives the legend picker
        // something to suggest from. A null memory is how a test asks for an input without
        // legends.
        auto* view = new FieldInput(field, form, reference(), [this] { ++changes; }, withMemory ? &memory : nullptr,
            Json{{"description", "Silty CLAY"}}, std::move(error), readOnly, host.page);
        host.page->layout()->addWidget(view);
        view->show();
        // Lets Qt lay the input out, so that sizes, focus and clicks are real by the time the
        // caller gets it.
        grid_test::settle();
        return view;
    }
};

} // namespace

TEST(FieldForm, ChangesLeaveOutFieldsTypedBack)
{
    Form f({depth, notes, description}, Json{{"depth_to", 12.5}, {"notes", "dry"}});
    EXPECT_EQ(f.form.initialText("depth_to"), "12.5");
    EXPECT_EQ(f.form.initialText("description"), "");
    EXPECT_TRUE(f.form.changes().empty());
    FieldInput* notesInput = f.input(notes);
    FieldInput* depthInput = f.input(depth);
    EXPECT_EQ(FieldInput::labelOf(depth), "Final depth (m) *");
    EXPECT_EQ(depthInput->line()->inputMethodHints(), Qt::ImhFormattedNumbersOnly);

    // Puts the caret at the end, so the typed letters follow "dry" instead of landing wherever the
    // caret was.
    QTest::keyClick(notesInput->line(), Qt::Key_End);
    QTest::keyClicks(notesInput->line(), "er");
    EXPECT_EQ(f.form.text("notes"), "dryer");
    QTest::keyClick(notesInput->line(), Qt::Key_Backspace);
    QTest::keyClick(notesInput->line(), Qt::Key_Backspace);
    EXPECT_EQ(f.form.text("notes"), "dry");
    // Two letters and two backspaces make four changes, though the text is back where it began and
    // the form reports nothing changed.
    EXPECT_EQ(f.changes, 4);
    EXPECT_TRUE(f.form.changes().empty());

    QTest::keyClick(depthInput->line(), Qt::Key_End);
    // Changes are judged by text, not by number: "12.50" equals 12.5 but is still reported.
    QTest::keyClicks(depthInput->line(), "0");
    FieldInput* descriptionInput = f.input(description);
    ASSERT_NE(descriptionInput->lines(), nullptr);
    const int twoLines = descriptionInput->lines()->height();
    QTest::keyClicks(descriptionInput->lines(), "Clay");
    // "Clay" and eight line breaks need more than the starting height, so the box has to grow with
    // its text.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(descriptionInput->lines(), Qt::Key_Return);
    EXPECT_GT(descriptionInput->lines()->height(), twoLines);
    // Notes was typed back to "dry" and is therefore absent, although it was edited.
    const std::vector<std::pair<QString, QString>> expected{{"depth_to", "12.50"}, {"description", "Clay\n\n\n\n\n\n\n\n"}};
    EXPECT_EQ(f.form.changes(), expected);
    EXPECT_EQ(f.form.focusTarget("notes"), notesInput->line());
}

TEST(FieldInput, ChoiceShowsTheMatchingOption)
{
    struct Case {
        QString text;
        // Index in the combo box, where row 0 is the dash, so "vs" is 1 and "Soft" is 2. An empty
        // text gives -1, not the dash row.
        int shown;
    };
    // By value or by label; none when neither matches.
    const Case cases[] = {{"vs", 1}, {"Soft", 2}, {"", -1}, {"firm", -1}};
    for (const Case& c : cases) {
        Form f({consistency}, Json::object());
        // Set before the input exists, so the input has to take its first state from the form and
        // not only from later changes.
        f.form.controller("consistency")->setText(c.text);
        FieldInput* input = f.input(consistency);
        ASSERT_NE(input->choice(), nullptr);
        EXPECT_EQ(input->choice()->currentIndex(), c.shown) << c.text.toStdString();
    }
    Form f({consistency}, Json{{"consistency", "s"}});
    // The stored value "s" is turned into its label when the form is filled.
    EXPECT_EQ(f.form.initialText("consistency"), "Soft");
    FieldInput* input = f.input(consistency);
    ASSERT_EQ(input->choice()->count(), 3);
    EXPECT_EQ(input->choice()->itemText(0), "—");
    input->choice()->setFocus();
    // Moves from Soft to Very soft. A pick writes the option's value, "vs", while the form's
    // initial text was a label; the next step up reaches the dash and writes an empty text.
    QTest::keyClick(input->choice(), Qt::Key_Up);
    EXPECT_EQ(f.form.text("consistency"), "vs");
    QTest::keyClick(input->choice(), Qt::Key_Up);
    EXPECT_EQ(f.form.text("consistency"), "");
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(f.form.focusTarget("consistency"), input->choice());
}

TEST(FieldInput, BooleanTicksAndWritesYes)
{
    Form f({cemented}, Json::object());
    // Spaces and capitals must not matter when a text is read as a tick.
    f.form.controller("cemented")->setText(" TRUE ");
    FieldInput* input = f.input(cemented, false, true, QStringLiteral("Yes, or leave it blank."));
    ASSERT_NE(input->tick(), nullptr);
    EXPECT_TRUE(input->tick()->isChecked());
    EXPECT_EQ(input->tick()->text(), "Cemented");
    EXPECT_TRUE(input->errorLabel()->isVisible());
    EXPECT_EQ(input->errorLabel()->text(), "Yes, or leave it blank.");
    input->tick()->setFocus();
    // Clearing the tick writes an empty text, not "No", and ticking again writes "Yes" whatever
    // spelling was there before.
    QTest::keyClick(input->tick(), Qt::Key_Space);
    EXPECT_EQ(f.form.text("cemented"), "");
    QTest::keyClick(input->tick(), Qt::Key_Space);
    EXPECT_EQ(f.form.text("cemented"), "Yes");
    EXPECT_EQ(f.changes, 2);
    // Taking the error away hides its label as well, where an emptied label would still be
    // visible.
    input->setError(std::nullopt);
    EXPECT_FALSE(input->errorLabel()->isVisible());
}

TEST(FieldInput, ReadOnlyFieldsAreReadOnlyTextInputs)
{
    // Each of these has a different editor when it can be changed; read-only, they must all fall
    // back to the same line edit.
    for (const FieldSpec& field : {consistency, cemented, legend, notes}) {
        Form f({field}, Json::object());
        // Neither an option nor a yes, yet it must be shown as it stands, since a read-only field
        // may hold any text.
        f.form.controller(field.key)->setText("x");
        FieldInput* input = f.input(field, true);
        ASSERT_NE(input->line(), nullptr) << field.key.toStdString();
        EXPECT_TRUE(input->line()->isReadOnly());
        EXPECT_EQ(input->line()->text(), "x");
        ASSERT_NE(input->readOnlyNote(), nullptr);
        EXPECT_EQ(input->readOnlyNote()->text(), "Cannot be changed here");
        EXPECT_EQ(input->legendButton(), nullptr);
        EXPECT_EQ(input->choice(), nullptr);
        EXPECT_EQ(input->tick(), nullptr);
    }
    // A legend field without a legend memory has no button either.
    Form f({legend, notes}, Json::object());
    EXPECT_EQ(f.input(legend, false, false)->legendButton(), nullptr);
    EXPECT_EQ(f.input(notes)->legendButton(), nullptr);
}

TEST(FieldInput, LegendButtonPicksALegend)
{
    Form f({legend}, Json{{"graphic_pattern", "sand"}});
    FieldInput* input = f.input(legend);
    ASSERT_NE(input->legendButton(), nullptr);
    EXPECT_EQ(input->legendButton()->toolTip(), "Choose from the legends");
    // The button sits inside the line edit as a child widget, and that widget is what a real click
    // needs.
    QToolButton* button = input->line()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    // Focus starts in the field so that its return after the pick can be checked.
    input->line()->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    grid_test::settle();
    auto* picker = f.host.window.findChild<LegendPicker*>();
    ASSERT_NE(picker, nullptr);
    // Anchored under the input, with the row's suggestions.
    const QPoint inputBottom = input->line()->mapTo(&f.host.window, QPoint(0, input->line()->height()));
    EXPECT_EQ(picker->geometry().topLeft(), inputBottom + QPoint(0, 2));
    EXPECT_EQ(picker->tabs().front(), "Suggested");
    EXPECT_EQ(picker->search()->placeholderText(), "Search legend: clay, CL, sandstone…");
    // Moves on to a legend without typing a search, and Return takes it: "clay" replaces the
    // "sand" the field held.
    QTest::keyClick(picker->search(), Qt::Key_Right);
    QTest::keyClick(picker->search(), Qt::Key_Return);
    grid_test::settle();
    EXPECT_EQ(f.form.text("graphic_pattern"), "clay");
    EXPECT_EQ(input->line()->text(), "clay");
    // Focus comes back without the text being selected, so the next key typed does not replace the
    // legend just picked.
    EXPECT_FALSE(input->line()->hasSelectedText());
    EXPECT_TRUE(input->line()->hasFocus());
    // A pick counts as one change, not one for each letter written into the line.
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.memory.recent(), QStringList({"clay"}));

    // Closed without a legend: nothing changes.
    QTest::mouseClick(button, Qt::LeftButton);
    grid_test::settle();
    // Looked up again, as the pointer from the first opening must not be used once that picker has
    // closed.
    picker = f.host.window.findChild<LegendPicker*>();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->search(), Qt::Key_Escape);
    grid_test::settle();
    EXPECT_EQ(f.form.text("graphic_pattern"), "clay");
    EXPECT_EQ(f.changes, 1);
}

namespace {

// A frame opened as an office dialog over a window, with a grid of inputs as its body.
struct Dialog {
    grid_test::Host host;
    FieldForm form;
    int saves = 0, closes = 0, previous = 0, next = 0;
    // Set by the dialog's builder and back to null once the dialog has ended, which is how the
    // destructor knows whether there is anything to dismiss.
    FormDialogFrame* frame = nullptr;
    std::vector<FieldInput*> inputs;
    // Holds the coroutine that waits for the dialog. It is optional so that it can start in the
    // constructor's body, when the members it writes to all exist.
    std::optional<QCoro::Task<>> task;

    Dialog(QSize window, std::vector<FieldSpec> fields, std::vector<bool> wide, bool withSteps,
        kit::Brightness brightness = kit::Brightness::light)
        : host(brightness, window)
        , form(fields, Json{{"depth_to", 12.5}, {"notes", "Dry"}}, CellCodec(reference()))
    {
        task.emplace(open(this, std::move(fields), std::move(wide), withSteps));
        grid_test::settle();
    }
    ~Dialog()
    {
        // Dismissed while the form, the inputs' list and the counters are still alive; the settle
        // that follows lets the coroutine run to its end before they go.
        if (frame)
            frame->window()->findChild<kit::OfficeDialog*>()->dismiss();
        grid_test::settle();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the first field and not to the frame, so the tests show that the frame gets
        // them from inside an input. The first field must therefore be one with a line edit.
        QTest::keyClick(inputs.front()->line(), key, modifiers);
        grid_test::settle();
    }

private:
    // Takes the lists by value, so the coroutine owns them after the constructor has returned. It
    // is static and reaches the object through `self`, which must outlive the wait.
    static QCoro::Task<> open(Dialog* self, std::vector<FieldSpec> fields, std::vector<bool> wide, bool withSteps)
    {
        auto shown = kit::showOfficeDialog<bool>(self->host.page, [=](kit::OfficeDialog&) {
            std::vector<QWidget*> views;
            for (const FieldSpec& field : fields) {
                self->inputs.push_back(new FieldInput(field, self->form, reference(), {}, nullptr, Json::object(),
                    std::nullopt, false));
                views.push_back(self->inputs.back());
            }
            auto* grid = new FieldGrid(views, wide);
            std::function<void()> previous, next;
            // Without steps both callbacks stay empty, and the frame then has no previous button.
            if (withSteps) {
                previous = [self] { ++self->previous; };
                next = [self] { ++self->next; };
            }
            self->frame = new FormDialogFrame("BH01 · Stratum 2", "1.20 – 3.40 m", std::nullopt, grid, previous,
                next, [self] { ++self->saves; }, [self] { ++self->closes; }, false);
            return self->frame;
        });
        // Suspends here until the dialog closes, so whatever follows runs only at the end.
        co_await std::move(shown);
        self->frame = nullptr;
    }
};

// Makes plain fields f0, f1 and so on; thirty of them are more than a frame of 640 can show at
// once.
std::vector<FieldSpec> numbered(int count)
{
    std::vector<FieldSpec> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back(FieldSpec::fromJson(
            Json{{"key", QStringLiteral("f%1").arg(i).toStdString()}, {"label", QStringLiteral("Field %1").arg(i).toStdString()}}));
    return fields;
}

} // namespace

TEST(FormDialogFrame, SizesAndGridWidths)
{
    Dialog dialog(QSize(1200, 900), {depth, notes, description, consistency}, {false, false, true, false}, true);
    ASSERT_NE(dialog.frame, nullptr);
    EXPECT_EQ(dialog.frame->width(), 680);
    EXPECT_EQ(dialog.frame->bodyArea()->viewport()->width(), 680);
    // The 680 body less the 648 of a full row leaves 16 on each side, and two columns with a gap
    // of 12 share the rest: (648 - 12) / 2 = 318.
    EXPECT_EQ(dialog.inputs[0]->width(), 318);
    EXPECT_EQ(dialog.inputs[1]->width(), 318);
    EXPECT_EQ(dialog.inputs[2]->width(), 648);
    EXPECT_EQ(dialog.inputs[3]->width(), 318);
    EXPECT_EQ(dialog.inputs[1]->x() - dialog.inputs[0]->x(), 318 + 12);
    EXPECT_EQ(dialog.inputs[0]->y(), dialog.inputs[1]->y());
    EXPECT_GT(dialog.inputs[2]->y(), dialog.inputs[0]->y());
    // The wide description takes a row of its own, so consistency starts a new row and keeps a
    // single column's width even though nothing stands beside it.
    EXPECT_GT(dialog.inputs[3]->y(), dialog.inputs[2]->y());
    EXPECT_EQ(dialog.frame->footerText()->text(), "Ctrl+Enter saves · Esc closes");

    // A long form: 640 high at most, and 32 from the edges of a small window.
    Dialog tall(QSize(1200, 900), numbered(30), std::vector<bool>(30, false), false);
    EXPECT_EQ(tall.frame->size(), QSize(680, 640));
    EXPECT_EQ(tall.frame->previousButton(), nullptr);
    Dialog small(QSize(600, 500), numbered(30), std::vector<bool>(30, false), false);
    EXPECT_EQ(small.frame->mapTo(&small.host.window, QPoint(0, 0)), QPoint(32, 32));
    // A margin of 32 on both sides takes 64 off each dimension, which gives 536 by 436.
    EXPECT_EQ(small.frame->size(), QSize(600 - 64, 500 - 64));
}

TEST(FormDialogFrame, KeysAndButtons)
{
    Dialog dialog(QSize(1000, 800), {notes, depth}, {false, false}, true);
    ASSERT_NE(dialog.frame, nullptr);
    dialog.inputs.front()->line()->setFocus();
    dialog.key(Qt::Key_Return, Qt::ControlModifier);
    dialog.key(Qt::Key_Return, Qt::MetaModifier);
    // The keypad's Enter is a different key and carries its own modifier, which must not stop it
    // from saving.
    dialog.key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(dialog.saves, 3);
    // None of these three saves: an added Shift, Ctrl together with Meta, and Return alone.
    dialog.key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    dialog.key(Qt::Key_Return, Qt::ControlModifier | Qt::MetaModifier);
    dialog.key(Qt::Key_Return);
    EXPECT_EQ(dialog.saves, 3);
    QTest::mouseClick(dialog.frame->saveButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.frame->previousButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.frame->nextButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.saves, 4);
    EXPECT_EQ(dialog.previous, 1);
    EXPECT_EQ(dialog.next, 1);
    EXPECT_EQ(dialog.frame->previousButton()->toolTip(), "Previous (saves this one)");
    EXPECT_EQ(dialog.frame->closeButton()->toolTip(), "Close (Esc)");

    // Busy: no saving and no stepping; closing still works.
    dialog.frame->setBusy(true);
    EXPECT_FALSE(dialog.frame->saveButton()->isEnabled());
    EXPECT_FALSE(dialog.frame->previousButton()->isEnabled());
    EXPECT_FALSE(dialog.frame->nextButton()->isEnabled());
    // The shortcut has to be refused by itself, as a disabled button does not stop a key press.
    dialog.key(Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(dialog.frame->saveButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.frame->nextButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.saves, 4);
    EXPECT_EQ(dialog.next, 1);
    dialog.key(Qt::Key_Escape);
    QTest::mouseClick(dialog.frame->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.frame->closeButton(), Qt::LeftButton);
    // Escape, Cancel and the close button each call the close callback. It only counts here, so
    // the dialog stays open and the frame can be used further.
    EXPECT_EQ(dialog.closes, 3);
    dialog.frame->setBusy(false);
    EXPECT_TRUE(dialog.frame->saveButton()->isEnabled());
}

TEST(FormDialogFrame, FooterMessageReplacesTheHint)
{
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Dialog dialog(QSize(1000, 760), {depth, notes, consistency, cemented, description},
            {false, false, false, false, true}, true, brightness);
        // The field's own error and the footer's message are set separately; neither brings the
        // other.
        dialog.inputs[0]->setError(QStringLiteral("“12.5x” is not a number."));
        dialog.frame->setMessage(QStringLiteral("Not saved: “12.5x” is not a number."));
        EXPECT_EQ(dialog.frame->footerText()->text(), "Not saved: “12.5x” is not a number.");
        grid_test::screenshot(dialog.host.window, "desktop_preview",
            brightness == kit::Brightness::dark ? "form_frame_message_dark" : "form_frame_message_light");
        // Clearing the message brings the key hint back, so the footer does not stay empty.
        dialog.frame->setMessage(std::nullopt);
        EXPECT_EQ(dialog.frame->footerText()->text(), "Ctrl+Enter saves · Esc closes");
    }
}

TEST(FormDialogFrame, LegendPickerOverTheDialogKeepsTheKeys)
{
    grid_test::Host host(kit::Brightness::light, QSize(1000, 760));
    // Built by hand instead of with Dialog, whose inputs get no legend memory and so have no
    // legend button.
    kit::MemoryDeviceStore store;
    LegendMemory memory(store);
    FieldForm form({legend}, Json::object(), CellCodec(reference()));
    FieldInput* input = nullptr;
    FormDialogFrame* frame = nullptr;
    int saves = 0;
    grid_test::Pending dialog([&]() -> QCoro::Task<std::optional<QString>> {
        auto shown = kit::showOfficeDialog<QString>(host.page, [&](kit::OfficeDialog&) {
            input = new FieldInput(legend, form, reference(), {}, &memory, Json{{"description", "Loose SAND"}},
                std::nullopt, false);
            frame = new FormDialogFrame("BH01 · Stratum 1", {}, std::nullopt, new FieldGrid({input}, {true}), {}, {},
                [&] { ++saves; }, [] {}, false);
            return frame;
        });
        return shown;
    });
    ASSERT_NE(input, nullptr);
    QTest::mouseClick(input->line()->findChild<QToolButton*>(), Qt::LeftButton);
    grid_test::settle();
    auto* picker = host.window.findChild<LegendPicker*>();
    ASSERT_NE(picker, nullptr);
    // The picker's search takes the focus from the field although an office dialog is open beneath
    // it, and keeps it while the typing filters the list.
    EXPECT_TRUE(picker->search()->hasFocus());
    QTest::keyClicks(picker->search(), "gravel");
    grid_test::settle();
    EXPECT_TRUE(picker->search()->hasFocus());
    // Escape and Ctrl+Enter belong to the picker while it is open.
    QTest::keyClick(picker->search(), Qt::Key_Return, Qt::ControlModifier);
    grid_test::settle();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(form.text("graphic_pattern"), "gravel");
    EXPECT_TRUE(dialog.open());
    // The dialog's wait must end before the form and the window it refers to go.
    host.window.findChild<kit::OfficeDialog*>()->dismiss();
    grid_test::settle();
    EXPECT_FALSE(dialog.open());
}
