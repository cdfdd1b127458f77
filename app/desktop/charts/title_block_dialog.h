#pragma once
// The dialog that asks for the title block of a PDF figure: five fields bound to the
// page's texts, so that a second export starts with what was typed for the first.

#include "app/desktop/charts/title_block.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class QWidget;

namespace drelk {

// True only when the user chose "Export"; "Cancel", Escape or a click outside give false.
// `titleHint` is shown in the empty "Title" field.
QCoro::Task<bool> askTitleBlock(QWidget* context, std::shared_ptr<TitleBlock> block, QString titleHint);

} // namespace drelk
