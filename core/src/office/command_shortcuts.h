#pragma once
// Command shortcuts for the views inside a host: while the focus lies in the host (and
// not in a dialog over it), a key press whose held keys are exactly a binding's keys runs
// that binding and goes no further. Ctrl+Shift+N never runs a binding of Ctrl+N.

#include "core/src/db/subscription.h"
#include "core/src/office/office_command.h"

#include <QPointer>
#include <QWidget>

namespace kit {

class CommandShortcuts {
public:
    CommandShortcuts(QWidget* host, CommandBindings bindings);

    void setBindings(CommandBindings bindings) { bindings_ = std::move(bindings); }

private:
    QPointer<QWidget> host_;
    CommandBindings bindings_;
    Subscription keys_;
};

} // namespace kit
