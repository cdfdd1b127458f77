/*
 * Draws a ring of spokes and turns it with a repeating timer. A tick moves step_ on by one and
 * asks for a repaint, and the paint derives a spoke's fade from how far it lies behind step_. The
 * timer runs from show to hide, and step_ survives the pause.
 */
#include "core/src/ui/activity_spinner.h"

#include "core/src/ui/design_colours.h"

#include <QPainter>
#include <QTimer>

namespace kit {

namespace {

constexpr int spokes = 12;

} // namespace

ActivitySpinner::ActivitySpinner(int size, QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("activitySpinner"));
    setAccessibleName(QStringLiteral("Refreshing"));
    setFixedSize(size, size);
    // One turn a second, a spoke at a time.
    timer_->setInterval(1000 / spokes);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = width() / 2.0;
    const double thickness = std::max(1.5, width() / 11.0);
    painter.translate(radius, radius);
    QColor tone = themeMuted(this);
    for (int i = 0; i < spokes; ++i) {
        // The spokes behind the brightest fade to a quarter.
        const int behind = (step_ - i + spokes) % spokes;
        // With step_ 2 and spoke 5, behind is (2 - 5 + 12) % 12 = 9; adding spokes keeps the
        // remainder from going negative. Alpha falls from 1 at behind 0 to 0.25 at 11.
        tone.setAlphaF(float(1.0 - 0.75 * behind / double(spokes - 1)));
        painter.setPen(QPen(tone, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 360.0 / spokes);
        // The round cap adds half the thickness, so the line stops that much short of the edge: at
        // size 22 it runs from 5.5 to 10 and its tip reaches 11.
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius + thickness / 2));
        painter.restore();
    }
}

} // namespace kit
