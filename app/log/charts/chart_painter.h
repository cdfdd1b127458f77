#pragma once
// One chart of the charts page on a QPainter: the plot with grid lines, tick labels and
// axis titles, the points coloured by group and shaped by series, design lines on the
// charts of their parameter, and the legend to the right. Profiles, the plasticity
// chart, the particle size chart and histograms each have their own layout. The screen
// paints with the theme's colours, exports with black; sizes are logical pixels.

#include "app/log/charts/chart_data.h"
#include "app/log/charts/design_line.h"

#include <QColor>
#include <QImage>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QPainter;
class QPen;
class QPointF;
class QRectF;

namespace drelk {

using ChartPoints = std::shared_ptr<const std::vector<ChartPoint>>;
using DesignLines = std::shared_ptr<const std::vector<DesignLine>>;

class ChartPainter {
public:
    ChartPainter(ChartKind kind, ChartPoints points, DesignLines designLines, QHash<QString, QColor> unitColours,
                 QColor ink, QColor muted, QColor lineColour);

    ChartKind kind() const { return kind_; }
    const std::vector<ChartPoint>& points() const { return *points_; }

    // Draws the chart into the rectangle of `size` at the origin; nothing when the plot
    // would be narrower or lower than 40.
    void paint(QPainter& painter, QSizeF size) const;
    // Another kind or ink, or other point or line lists (by identity).
    bool shouldRepaint(const ChartPainter& previous) const;

    // The distinct groups of the points, sorted by character codes.
    const QStringList& groups() const;
    // The group's unit colour, else the palette colour at its place in `groups`.
    QColor groupColour(const QString& group) const;
    // The line's "#RRGGBB" colour, else ink.
    QColor lineColourOf(const DesignLine& line) const;
    // The design lines drawn on this kind, in their order.
    std::vector<DesignLine> linesShown() const;

private:
    enum class Align { left, centre, right };
    void text(QPainter& painter, const QString& text, QPointF at, Align align = Align::left, bool bold = false,
              std::optional<QColor> colour = std::nullopt, double size = 10.5) const;
    void rotated(QPainter& painter, const QString& text, QPointF at) const;
    void marker(QPainter& painter, QPointF centre, int shape, const QColor& colour) const;
    const QImage* dot(QPainter& painter, const QColor& colour) const;
    void legend(QPainter& painter, QPointF topLeft) const;
    void profile(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const;
    void plasticity(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const;
    void psd(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const;
    void histogram(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const;

    ChartKind kind_;
    ChartPoints points_;
    DesignLines designLines_;
    QHash<QString, QColor> unitColours_;
    QColor ink_;
    QColor muted_;
    QColor lineColour_;
    mutable std::optional<QStringList> groups_;
    // Filled circles by colour, device scale and antialiasing, made on first use.
    mutable std::vector<std::pair<std::tuple<QRgb, double, bool>, QImage>> dots_;
};

} // namespace drelk
