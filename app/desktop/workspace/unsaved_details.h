#pragma once
// Hole details typed and not saved when the window is about to close ("Not saved yet;
// kept while you look elsewhere" holds only while the program runs): the user is asked
// to save them, discard them or stay. Saving runs each hole's header save as its form
// does, through the hole's open form when there is one; a hole whose save is refused (a
// rule, a lock) is shown with its messages and the window stays open.

#include "app/desktop/output_scope.h"

#include <QCoroTask>

class QWidget;

namespace drelk {

class AppServices;
class DocumentsController;

// True when the window may close: nothing was left unsaved, or it was saved or
// discarded.
QCoro::Task<bool> settleUnsavedDetails(QWidget* window, AppServices& services, DocumentsController& documents,
    HolesOnDevice holes);

} // namespace drelk
