/*
 * Shows either a chart or a line of text, and setting one clears the other. Both setters skip the
 * repaint when it would change nothing.
 */
#include "app/desktop/charts/chart_view.h"

#include "core/src/office/office_theme.h"

#include <QPainter>

namespace drelk {

namespace {

constexpr double viewMargin = 12;

} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartView::showChart(ChartPainter chart)
{
    // Worked out before the old chart is replaced, as it is compared with the new one.
    const bool repaint = !chart_ || !text_.isEmpty() || chart.shouldRepaint(*chart_);
    chart_ = std::move(chart);
    text_.clear();
    if (repaint)
        update();
}

void ChartView::showText(const QString& text)
{
    // Repeated builds with the same line cost no repaint.
    if (!chart_ && text == text_)
        return;
    chart_.reset();
    text_ = text;
    update();
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (chart_) {
        // 12 is left on both sides, so the chart gets 24 less each way.
        painter.translate(viewMargin, viewMargin);
        chart_->paint(painter, QSizeF(width() - 2 * viewMargin, height() - 2 * viewMargin));
        return;
    }
    painter.setFont(kit::themeFont(this, 13));
    painter.setPen(kit::themeMuted(this));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace drelk
