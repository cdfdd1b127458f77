#pragma once
// A dashed polyline in the painter's pen: dashes of `on` and gaps of `off` walked from
// the first point, the phase carried from one segment to the next so that dashes turn
// corners; the last dash is cut at the end.

#include <QPointF>
#include <vector>

class QPainter;

namespace drelk {

void strokeDashed(QPainter& canvas, std::vector<QPointF> points, bool closed, double on, double off);

} // namespace drelk
