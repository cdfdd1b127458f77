#pragma once
// The chart area of the charts page: the chart drawn inside a margin of 12, or, while
// there is nothing to draw, one centred line in the muted colour.

#include "app/log/charts/chart_painter.h"

#include <QWidget>

#include <optional>

namespace drelk {

class ChartView : public QWidget {
public:
    explicit ChartView(QWidget* parent = nullptr);

    // Repaints when the new chart differs from the one shown (kind, lists or ink).
    void showChart(ChartPainter chart);
    void showText(const QString& text);

    const std::optional<ChartPainter>& chart() const { return chart_; }
    // The line shown in place of a chart; empty while a chart is shown.
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ChartPainter> chart_;
    QString text_;
};

} // namespace drelk
