#pragma once
// Amber marks what is flagged or not yet numbered: its text colour (amber 800) and the
// soft fill and border of an amber-tinted box, mixed with the surface of the theme in
// effect at the context.

#include <QColor>

class QWidget;

namespace drelk {

QColor amberText();
QColor amberTint(const QWidget* context);
QColor amberLine(const QWidget* context);

} // namespace drelk
