// The record grid's keyboard map: the keys of the table while no cell editor holds the
// focus, with Ctrl (the Ctrl key alone, not Meta) and without.
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"

#include <QKeyEvent>
#include <algorithm>
#include <iterator>

namespace drelk {

namespace {

// The text of the key when it is a character: not empty, first code unit 32 or more.
std::optional<QString> characterOf(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < 32)
        return std::nullopt;
    return text;
}

// Qt gives the main key and the keypad key different codes, and the grid treats them alike.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Returns whether the key was used. The order of the tests matters: an open edit comes first, then
// a pending paste, and only then the Ctrl and plain maps, so Enter and Esc mean different things
// in each state.
bool RecordGrid::onKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || controller_.columns().empty())
        return false;
    // Once a cell editor has the focus, the keys are left to it. The grid handles them only while
    // the table itself still has the focus.
    if (controller_.editing)
        return table_->hasFocus() && beforeEditor(event);
    // Only Enter and Esc are claimed by a pending paste; every other key goes on to the ordinary
    // maps below. Modifiers are not looked at yet, so Ctrl+Enter applies the paste too.
    if (controller_.pendingPaste) {
        if (isEnter(event->key())) {
            auto applying = applyPaste();
            return true;
        }
        if (event->key() == Qt::Key_Escape) {
            cancelPaste();
            return true;
        }
    }
    if (event->modifiers() & Qt::ControlModifier)
        return ctrlKey(event);
    return plainKey(event);
}

// Handles keys that arrive while an edit is open but the table still has the focus, by changing
// the edit's text in the controller. With the text at "1", a typed 2 makes it "12", so quick
// typing is not lost.
bool RecordGrid::beforeEditor(QKeyEvent* event)
{
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || isEnter(key) || key == Qt::Key_Up || key == Qt::Key_Down) {
        finishEdit(key, shift);
        return true;
    }
    if (key == Qt::Key_Escape) {
        cancelEdit();
        return true;
    }
    if (key == Qt::Key_Backspace) {
        QString text = *controller_.editing;
        // Chopping an empty text leaves it empty, so Backspace does not close the edit.
        text.chop(1);
        controller_.updateEdit(text);
        return true;
    }
    if (const std::optional<QString> character = characterOf(event)) {
        controller_.updateEdit(*controller_.editing + *character);
        return true;
    }
    return false;
}

// This list and the cases of ctrlKey hold the same keys and must be changed together. It looks at
// the key alone: U and = are listed although ctrlKey turns them down without Shift.
bool RecordGrid::takesCtrlKey(int key)
{
    static const int keys[] = {Qt::Key_V,     Qt::Key_C,    Qt::Key_D,    Qt::Key_U,    Qt::Key_Z,   Qt::Key_Y,  Qt::Key_Minus,
                               Qt::Key_Underscore, Qt::Key_Equal, Qt::Key_Plus, Qt::Key_Home, Qt::Key_End, Qt::Key_A};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool RecordGrid::ctrlKey(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int lastRow = controller_.rows().size() - 1;
    const int lastColumn = controller_.columns().size() - 1;
    // Returns true on a read-only grid as well: the key counts as used though no row is added.
    const auto insertRow = [this] {
        if (controller_.editable()) {
            edited();
            controller_.insertRowBelow();
        }
        return true;
    };
    switch (event->key()) {
    case Qt::Key_V: {
        auto pasting = pasteFromClipboard();
        return true;
    }
    case Qt::Key_C:
        copy(shift);
        return true;
    case Qt::Key_D: {
        edited();
        auto filling = controller_.fillDown();
        return true;
    }
    case Qt::Key_U: {
        if (!shift)
            return false;
        edited();
        auto upper = controller_.upperCase();
        return true;
    }
    case Qt::Key_Z: {
        auto undoing = shift ? controller_.redo() : controller_.undo();
        return true;
    }
    case Qt::Key_Y: {
        auto redoing = controller_.redo();
        return true;
    }
    case Qt::Key_Minus:
    // Shift with the minus key gives an underscore on many keyboard layouts, so both codes delete
    // rows.
    case Qt::Key_Underscore: {
        auto deleting = deleteRows();
        return true;
    }
    case Qt::Key_Equal:
        // On many layouts plus is Shift with the = key, and Qt may report either code. A bare
        // Ctrl+= is therefore not taken, while Key_Plus needs no check.
        return shift && insertRow();
    case Qt::Key_Plus:
        return insertRow();
    case Qt::Key_Home: {
        auto moving = controller_.moveTo(0, 0, shift);
        return true;
    }
    case Qt::Key_End: {
        auto moving = controller_.moveTo(lastRow, lastColumn, shift);
        return true;
    }
    case Qt::Key_A: {
        // The anchor is set to the first cell before the move. The move then passes true where
        // Home and End pass Shift, so the selection runs from that anchor to the last cell.
        controller_.anchor = {0, 0};
        auto moving = controller_.moveTo(lastRow, lastColumn, true);
        return true;
    }
    default:
        return false;
    }
}

bool RecordGrid::plainKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const int page = table_->geometry().pageRows();
    const int key = event->key();
    // Tested before the switch, where Key_Down would move the focus and ignore Alt.
    if ((key == Qt::Key_Down && alt) || key == Qt::Key_F4) {
        auto picking = openPicker();
        return true;
    }
    switch (key) {
    case Qt::Key_Down: {
        auto moving = controller_.move(1, 0, shift);
        return true;
    }
    case Qt::Key_Up: {
        auto moving = controller_.move(-1, 0, shift);
        return true;
    }
    case Qt::Key_Right: {
        auto moving = controller_.move(0, 1, shift);
        return true;
    }
    case Qt::Key_Left: {
        auto moving = controller_.move(0, -1, shift);
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        sayReadOnly();
        // Qt usually reports Shift+Tab as Key_Backtab, so either sign means going backwards.
        auto moving = controller_.tab(shift || key == Qt::Key_Backtab);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Shift picks the direction here, so it is not passed on as the extend argument that the
        // arrow keys give.
        auto moving = controller_.move(shift ? -1 : 1, 0);
        return true;
    }
    case Qt::Key_PageDown: {
        auto moving = controller_.move(page, 0, shift);
        return true;
    }
    case Qt::Key_PageUp: {
        auto moving = controller_.move(-page, 0, shift);
        return true;
    }
    case Qt::Key_Home: {
        auto moving = controller_.moveTo(controller_.focus.row, 0, shift);
        return true;
    }
    case Qt::Key_End: {
        auto moving = controller_.moveTo(controller_.focus.row, controller_.columns().size() - 1, shift);
        return true;
    }
    case Qt::Key_F2:
        // edited() runs only when the controller agreed to open the edit, but F2 counts as used
        // either way.
        if (controller_.beginEdit())
            edited();
        return true;
    case Qt::Key_Escape:
        controller_.revertRow();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (controller_.editable()) {
            edited();
            auto clearing = controller_.clearSelection();
        }
        return true;
    default:
        break;
    }
    // Whatever is left may be text. A key without a character, or one pressed with Alt, is
    // reported as unused so that others can handle it.
    const std::optional<QString> character = characterOf(event);
    if (!character || alt)
        return false;
    // The typed character becomes the start of the edit. When the controller refuses, the user is
    // told why nothing happened.
    if (controller_.beginEdit(*character))
        edited();
    else
        sayReadOnly();
    return true;
}

} // namespace drelk
