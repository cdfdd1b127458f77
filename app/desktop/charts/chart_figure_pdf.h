#pragma once
// A chart as a one-page A4 landscape PDF figure: the title, the project line, the chart
// image as large as the page allows, and a title block of four cells along the foot.

#include "app/desktop/charts/title_block.h"
#include "app/log/charts/chart_kind.h"

#include <QByteArray>
#include <QString>

namespace drelk {

struct ChartFigure {
    QString title;       // the title block's title, else the kind's label
    QString projectLine; // the project number, two spaces, the project name
    QByteArray png;      // the chart image
    // "Drawn", "Checked", "Figure" and "Revision", each with two spaces and its text.
    std::array<QString, 4> cells;
};

ChartFigure chartFigure(ChartKind kind, const QString& projectNumber, const QString& projectName, QByteArray png,
                        const TitleBlock& titleBlock);

// Safe off the user-interface thread.
QByteArray chartFigurePdf(const ChartFigure& figure);

} // namespace drelk
