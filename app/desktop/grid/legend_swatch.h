#pragma once
// A view of a fixed size that shows one legend's hatch pattern, in its colour and by its
// recipe, with the pattern's border.

#include "app/desktop/grid/legend_option.h"

#include <QWidget>

class QPainter;

namespace drelk {

// Draws the option's pattern filling `rect`.
void paintLegendSwatch(QPainter& painter, const QRectF& rect, const LegendOption& option);

class LegendSwatch : public QWidget {
public:
    LegendSwatch(LegendOption option, QSize size, QWidget* parent = nullptr);

    const LegendOption& option() const { return option_; }
    // Repaints only when the pattern, its colour or its recipe changes.
    void setOption(LegendOption option);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LegendOption option_;
};

} // namespace drelk
