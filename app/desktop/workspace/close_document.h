#pragma once
// Closing a document: what can be saved is saved first, and rows that break a rule are
// never thrown away without asking. A hole's visual log or log sheet commits the hole's
// open tables first and offers to discard their drafts; a table asks before closing over
// rows still held; a document without a grid closes at once.

#include "app/desktop/desktop_document.h"

#include <QCoroTask>

class QWidget;

namespace drelk {

class DocumentsController;
class GridHandles;
class ReferenceStore;

// "1 row is not saved", "2 rows are not saved".
QString rowsNotSavedTitle(int rows);
// "3 entries are not saved" (the same words for one).
QString entriesNotSavedTitle(int entries);

// `context` is a view of the window; when it goes during a wait, nothing more is done.
QCoro::Task<> closeDocument(QWidget* context, const ReferenceStore& reference, DocumentsController& documents,
    GridHandles& grids, DesktopDocument document);

} // namespace drelk
