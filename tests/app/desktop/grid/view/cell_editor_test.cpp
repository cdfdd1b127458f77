// The cell editor in a strata grid: keys typed before it holds the focus, completion
// from the field's suggestions, macros and upper case through the text tools, and the
// long-text panel with its counter, placement and composed description.
#include "app/log/soil_description.h"
#include "core/src/office/office_theme.h"
#include "tests/app/desktop/grid/view/record_grid_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace grid_view_test;

namespace {

// The set holds a number column, a long-text column, a column with suggestions and a plain text
// column. Their order counts: Tab out of geology_unit is expected to land in remarks, so the two
// must stay neighbours.
const QStringList editorColumns{"top_depth", "bottom_depth", "description", "geology_unit", "remarks"};

struct Shown {
    QString text;
    // Holds the cursor position when nothing is selected, so one number covers both cases: 1 for
    // "Clay" with "lay" selected, 4 for "Clay" typed in full.
    int selectionStart;
    QString selected;
};

// The rows of the image, inside its frame of `frame` pixels, that hold pixels of the
// text's colour (the glyphs' cores; a frame drawn in another colour does not count).
struct InkRows {
    // Minus one in both fields means that no row holds ink.
    int first = -1;
    int last = -1;
    // Both ends count, so rows 5 to 9 span 5. Without the test for -1 an image without ink would
    // span 1 instead of 0.
    int span() const { return first < 0 ? 0 : last - first + 1; }
};

InkRows inkRows(const QImage& image, int frame, QColor ink)
{
    // Adds up the differences of the three channels, so softened glyph edges still count when they
    // are close to the ink. For black ink, grey 29 sums to 87 and counts, while grey 30 sums to 90
    // and does not.
    const auto near = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - ink.red()) + std::abs(qGreen(pixel) - ink.green()) +
                   std::abs(qBlue(pixel) - ink.blue()) < 90;
    };
    InkRows rows;
    for (int y = frame; y < image.height() - frame; ++y)
        for (int x = frame; x < image.width() - frame; ++x)
            if (near(image.pixel(x, y))) {
                // The scan runs from top to bottom: the first hit fixes the start, and every later
                // row with a hit moves the end. One pixel is enough for a row, hence the break.
                if (rows.first < 0)
                    rows.first = y;
                rows.last = y;
                break;
            }
    return rows;
}

// Only for cells edited in a single line: the cast gives null for another kind of input, and the
// next line reads through it.
Shown shownIn(const drelk::CellEditor* editor)
{
    auto* line = qobject_cast<QLineEdit*>(editor->input());
    // QLineEdit reports a selection start of -1 when nothing is selected, so the cursor position
    // stands in for it.
    return {line->text(), line->hasSelectedText() ? line->selectionStart() : line->cursorPosition(),
        line->selectedText()};
}

} // namespace

class CellEditorTest : public RecordGridTest {
protected:
    void atColumn(const char* key, int row = 0)
    {
        // The move is awaited before the table takes the focus, and the events run last, so the
        // keys that follow meet a table at rest on the wanted cell.
        awaitTask(grid->moveTo(row, column(key)));
        view->table()->setFocus();
        grid_test::settle();
    }
};

TEST_F(CellEditorTest, KeysTypedBeforeTheEditorHasTheFocusLandInOrder)
{
    open(editorColumns);
    atColumn("remarks");
    // All sent to the table before any event runs: the editor has no focus yet.
    for (const char c : QByteArray("wet"))
        QTest::keyClick(view->table(), c);
    // Takes back the t of "wet", so "we" and "st" make "west". A Backspace that got lost or came
    // out of order would leave another word.
    QTest::keyClick(view->table(), Qt::Key_Backspace);
    for (const char c : QByteArray("st"))
        QTest::keyClick(view->table(), c);
    ASSERT_TRUE(view->editor());
    // Shows that the text was gathered while the focus was still elsewhere; otherwise the test
    // would only cover ordinary typing.
    EXPECT_FALSE(view->editor()->hasInputFocus());
    EXPECT_EQ(view->editor()->text(), "west");
    // Running the events lets the focus reach the editor. From here on the keys go to the editor
    // and must continue after "west" without replacing it.
    grid_test::settle();
    ASSERT_TRUE(view->editor()->hasInputFocus());
    type(" wall");
    EXPECT_EQ(view->editor()->text(), "west wall");
    EXPECT_EQ(grid->editing, "west wall");
    press(Qt::Key_Return);
    EXPECT_EQ(grid->text(0, column("remarks")), "west wall");
    // Return stores the text and moves one row down, from 0 to 1.
    EXPECT_EQ(focus().row, 1);
}

TEST_F(CellEditorTest, CompletionSelectsOnlyTheCompletedLetters)
{
    open(editorColumns);
    struct Case {
        const char* typed;
        Shown shown;
    };
    // The letters arrive one at a time, which explains "cx": after c the line shows "Clay" with
    // "lay" selected, then x replaces the selection and the capital C of the suggestion is left.
    // In the same way "clayey" passes through the full match "Clay" before it is completed to
    // "Clayey sand".
    const std::vector<Case> cases{
        {"c", {"Clay", 1, "lay"}},
        {"cla", {"Clay", 3, "y"}},
        {"clay", {"Clay", 4, ""}}, // equals a suggestion: no completion although Clayey sand starts so
        {" c", {"Clay", 1, "lay"}}, // a leading blank is not a letter typed
        {"clayey", {"Clayey sand", 6, " sand"}},
        {"cx", {"Cx", 2, ""}}, // the completion's case stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        atColumn("geology_unit");
        type(QString::fromLatin1(c.typed));
        ASSERT_TRUE(view->editor());
        const Shown shown = shownIn(view->editor());
        EXPECT_EQ(shown.text, c.shown.text);
        EXPECT_EQ(shown.selectionStart, c.shown.selectionStart);
        EXPECT_EQ(shown.selected, c.shown.selected);
        // Escape drops the edit, so the next case starts on an unchanged cell.
        press(Qt::Key_Escape);
        EXPECT_FALSE(grid->editing);
    }

    atColumn("geology_unit");
    type("c");
    // The line shows "Clay" with "lay" selected, so Backspace removes just the selection.
    // Completing again at this point would make it impossible to delete the suggested letters.
    press(Qt::Key_Backspace);
    EXPECT_EQ(view->editor()->text(), "C") << "the completion does not come back";
    grid_test::screenshot(host->window, "desktop_grid", "grid_editor_backspace");
    press(Qt::Key_Escape);
    atColumn("geology_unit");
    type("cl");
    grid_test::screenshot(host->window, "desktop_grid", "grid_completion");
    press(Qt::Key_Tab);
    EXPECT_EQ(grid->text(0, column("geology_unit")), "Clay") << "Tab takes the completion";
    EXPECT_EQ(focus().column, column("remarks"));
}

TEST_F(CellEditorTest, MacrosAndUpperCaseGoThroughTheTextTools)
{
    open(editorColumns);
    atColumn("remarks");
    type("x sc");
    // F3 replaces only the word before the cursor: "sc" becomes "Clayey SAND" and the leading "x "
    // stays.
    press(Qt::Key_F3);
    EXPECT_EQ(view->editor()->text(), "x Clayey SAND");
    EXPECT_EQ(grid->editing, "x Clayey SAND");
    // Typing on shows that the cursor stands behind the expanded text and that nothing is left
    // selected.
    type(" ab");
    EXPECT_EQ(view->editor()->text(), "x Clayey SAND ab");
    press(Qt::Key_F3); // no macro: passed on, nothing changes
    EXPECT_EQ(view->editor()->text(), "x Clayey SAND ab");
    press(Qt::Key_Escape);

    atColumn("remarks");
    type("wet clay");
    // The cursor stands at the end of "wet clay", so only the word beside it changes.
    press(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->editor()->text(), "wet CLAY");
    EXPECT_EQ(grid->editing, "wet CLAY");
    // Five steps left take the cursor from position 8 to 3, just behind "wet", so the next
    // upper-case key acts on the first word.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_U, Qt::MetaModifier | Qt::ShiftModifier); // Meta is Ctrl in the editor
    EXPECT_EQ(view->editor()->text(), "WET CLAY");
    press(Qt::Key_Return);
    EXPECT_EQ(grid->text(0, column("remarks")), "WET CLAY");
}

TEST_F(CellEditorTest, LongTextPanelCountsAddsLinesAndOffersTheComposedDescription)
{
    open(editorColumns, std::nullopt, kit::Brightness::light, QSize(900, 500), true);
    // The stored text is marked as overridden and differs from what the parts compose to, which
    // gives the panel something to offer.
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "old words"}, {"description_overridden", true},
        {"description_parts", {{"consistency", "firm"}, {"soil", "clay"}}}});
    atColumn("description");
    press(Qt::Key_F2);
    ASSERT_TRUE(view->editor());
    drelk::LongTextPanel* panel = view->editor()->panel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(focused(), panel->box());
    EXPECT_EQ(panel->width(), 480) << "wider than its column";
    // Composed by the application's own function, so the test checks that the panel offers that
    // text, whatever its wording.
    const QString composed =
        drelk::SoilDescription::compose(Json{{"consistency", "firm"}, {"soil", "clay"}}, Json());
    EXPECT_EQ(panel->footerText(), "From the parts: " + composed);
    ASSERT_TRUE(panel->useComposed()->isVisible());
    grid_test::screenshot(host->window, "desktop_grid", "grid_long_text_light");
    QTest::mouseClick(panel->useComposed(), Qt::LeftButton);
    grid_test::settle();
    EXPECT_EQ(focused(), panel->box()) << "the editor keeps the focus";
    EXPECT_EQ(grid->editing, composed);
    // Once the text equals the composed description there is nothing left to offer, and the footer
    // turns to the key hints.
    EXPECT_EQ(panel->footerText(), "Enter keeps it · Alt+Enter new line · Esc cancels");
    // With Alt, Return adds a line to the text; the plain Return further down stores it.
    press(Qt::Key_Return, Qt::AltModifier);
    type("dry");
    EXPECT_EQ(grid->editing, composed + "\ndry");
    // The 4 is the line break plus the three letters of "dry".
    EXPECT_EQ(panel->counter()->text(), QString::number(composed.size() + 4) + " characters");
    press(Qt::Key_Return);
    const std::string saved = (composed + "\ndry").toStdString();
    // The stored record is polled, because the text need not have arrived there when the key press
    // returns.
    EXPECT_TRUE(grid_test::waitUntil([&] { return strataShown(1)[0]["description"] == saved; }));

    // A field with a maximum: over it the counter turns to the error colour.
    atColumn("remarks", 1);
    // Twelve characters with the blank, against a maximum of 10. The counter must show the excess,
    // so the input may not be cut at the limit.
    type("twelve chars");
    // Asked for again, because the earlier pointer came from the edit that Return closed.
    panel = view->editor()->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->counter()->text(), "12 / 10");
    EXPECT_TRUE(panel->counter()->styleSheet().contains(kit::cssColour(drelk::errorColour(view))));
    press(Qt::Key_Escape);
}

TEST(CellEditorPanel, PlacementKeepsInsideTheWindow)
{
    struct Case {
        const char* name;
        QRect cell;
        QSize window;
        QRect panel;
    };
    // The panel is at least 480 wide and keeps 8 pixels from the window's sides: at the right edge
    // 1000 - 480 - 8 = 512, in the narrow window 300 - 16 = 284. Opening upwards, its bottom meets
    // the cell's bottom: 500 + 26 - 120 = 406. The half of the window decides the direction, not
    // the room left: at 500 of 700 the panel would still fit below, yet it opens upwards.
    const std::vector<Case> cases{
        {"narrow column, opens down", {100, 100, 80, 26}, {1000, 700}, {100, 100, 480, 120}},
        {"wide column keeps its width", {100, 100, 600, 26}, {1000, 700}, {100, 100, 600, 120}},
        {"near the right edge", {900, 100, 80, 26}, {1000, 700}, {512, 100, 480, 120}},
        {"near the left edge", {0, 10, 80, 26}, {1000, 700}, {8, 10, 480, 120}},
        {"near the bottom opens upwards", {100, 500, 80, 26}, {1000, 700}, {100, 406, 480, 120}},
        {"low but in the upper half", {100, 240, 80, 26}, {1000, 500}, {100, 240, 480, 120}},
        {"window narrower than the panel", {0, 10, 80, 26}, {300, 700}, {8, 10, 284, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drelk::CellEditor::panelRect(c.cell, c.window, 120), c.panel);
    }
}

// The line in the cell under the window's input style: the typed glyphs stand in the
// cell's height, not in a sliver that the style's border and padding leave.
TEST_F(CellEditorTest, TypedTextIsSeenInTheCellInBothThemesAtBothPixelRatios)
{
    struct Column {
        const char* key;
        const char* typed;
    };
    const std::vector<Column> columns{{"classification_code", "Clay"}, {"top_depth", "12.5"}, {"graphic_pattern", "Sandy"}};
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString theme = brightness == kit::Brightness::dark ? "dark" : "light";
        open({"top_depth", "bottom_depth", "classification_code", "graphic_pattern"}, std::nullopt, brightness);
        // Applied to the whole window after opening, since it is this style's border and padding
        // that could squeeze the line in the cell.
        kit::applyOfficeTheme(&host->window, kit::officeTheme(kit::appTheme(brightness)));
        grid_test::settle();
        for (const Column& c : columns) {
            SCOPED_TRACE(theme.toStdString() + " " + c.key);
            atColumn(c.key);
            type(c.typed);
            ASSERT_TRUE(view->editor());
            // Waits for the focus so that the editor is drawn in the state in which a user types.
            ASSERT_TRUE(grid_test::waitUntil([&] { return view->editor()->hasInputFocus(); }));
            const QString shot = QStringLiteral("grid_editor_") + c.key + QLatin1Char('_') + theme;
            grid_test::screenshot(host->window, "desktop_grid", shot);
            drelk::CellEditor* editor = view->editor();
            const int height = editor->height();
            ASSERT_GE(height, 20);
            for (const int ratio : {1, 2}) {
                // The image is sized in device pixels, and its pixel ratio makes the painter scale
                // the widget up to fill it. All measures taken from it must therefore be
                // multiplied by the ratio as well.
                QImage image(editor->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                // A new QImage holds undefined pixels, which could be counted as ink.
                image.fill(Qt::transparent);
                editor->render(&image);
                const InkRows rows = inkRows(image, 3 * ratio, kit::themeInk(editor));
                // The glyphs must cover three tenths of the height. For an editor 26 high that is
                // 7 rows at ratio 1 and 15 at ratio 2, after integer division.
                EXPECT_GE(rows.span(), height * ratio * 3 / 10) << "ratio " << ratio << ": text rows " << rows.first
                                                               << " to " << rows.last << " of " << height * ratio;
            }
            press(Qt::Key_Escape);
        }
        // The window goes before the next theme opens its own, and the events run so that pending
        // deletions are done.
        host.reset();
        grid_test::settle();
    }
}

TEST_F(CellEditorTest, NumbersAreEditedRightAligned)
{
    open(editorColumns);
    atColumn("top_depth");
    type("1");
    auto* line = qobject_cast<QLineEdit*>(view->editor()->input());
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);
    press(Qt::Key_Escape);
    atColumn("geology_unit");
    type("x");
    // Fetched again, because Escape ended the edit that the first line belonged to.
    line = qobject_cast<QLineEdit*>(view->editor()->input());
    EXPECT_TRUE(line->alignment() & Qt::AlignLeft);
    EXPECT_EQ(line->contextMenuPolicy(), Qt::NoContextMenu) << "no spelling on a field with suggestions";
}
