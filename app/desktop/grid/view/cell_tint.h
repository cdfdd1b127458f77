#pragma once
// The background tint of a data cell by its role, in the light and the dark theme.

#include "app/grid/grid_controller.h"

#include <QColor>

class QWidget;

namespace drelk {

QColor cellTint(const QWidget* context, CellRole role);

} // namespace drelk
