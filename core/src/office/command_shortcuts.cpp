/*
 * Runs a command binding when the held keys match it while the focus lies inside the host. The
 * constructor registers a handler with the program-wide hook, and the handler reads bindings_
 * afresh at each key press, so setBindings takes effect from the next one.
 */
#include "core/src/office/command_shortcuts.h"

#include "core/src/office/keyboard_hook.h"
#include "core/src/office/office_dialog.h"

#include <QApplication>

namespace kit {

namespace {

bool insideDialog(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<OfficeDialog*>(w))
            return true;
    }
    return false;
}

} // namespace

CommandShortcuts::CommandShortcuts(QWidget* host, CommandBindings bindings)
    : host_(host)
    , bindings_(std::move(bindings))
{
    keys_ = KeyboardHook::instance().add(
        [this](const KeyStroke& stroke) {
            if (stroke.phase != KeyPhase::down || !host_)
                return false;
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (focus != host_ && !host_->isAncestorOf(focus)) || insideDialog(focus))
                return false;
            const std::vector<int>& held = KeyboardHook::instance().held();
            for (const auto& [keys, run] : bindings_) {
                if (heldExactly(held, stroke.key, keys.keys())) {
                    // The copy keeps the function alive while it runs: the command may call
                    // setBindings, which would destroy the one stored in bindings_.
                    const std::function<void()> callback = run;
                    callback();
                    return true;
                }
            }
            return false;
        },
        KeyTier::bindings);
}

} // namespace kit
