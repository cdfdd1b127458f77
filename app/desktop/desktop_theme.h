#pragma once
// The desktop's names for three things of the office look, so that pages do not reach
// into the office kit themselves: the window chrome colour, the document background
// colour and the way a dialog is opened.

#include "core/src/office/office_dialog.h"

#include <QColor>

namespace drelk {

// The window chrome colour (tab strip, page headers).
QColor desktopChrome(const QWidget* context);
// The background colour of documents.
QColor desktopDocument(const QWidget* context);

// Opens a dialog in the office theme; completes with the value it was closed with, none
// when dismissed.
template <typename T>
QCoro::Task<std::optional<T>> showDesktopDialog(QWidget* context, kit::OfficeDialogBuilder builder)
{
    return kit::showOfficeDialog<T>(context, std::move(builder));
}

} // namespace drelk
