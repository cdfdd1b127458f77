#pragma once
// A chart as exported: drawn in black on white at twice its logical size and encoded as
// PNG (2000 × 1400 pixels for a PNG figure of 1000 × 700, 1520 × 940 inside a PDF).

#include "app/log/charts/chart_painter.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QSizeF>

namespace drelk {

struct ChartPicture {
    ChartKind kind = ChartKind::sptDepth;
    ChartPoints points;
    DesignLines designLines;
    QHash<QString, QColor> unitColours;
};

// The export's painter: ink black, muted black at 54 %, grid lines black at 26 %.
ChartPainter exportPainter(const ChartPicture& picture);

// Safe off the user-interface thread.
QByteArray chartPng(const ChartPicture& picture, QSizeF logicalSize);

} // namespace drelk
