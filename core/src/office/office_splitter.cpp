#include "core/src/office/office_splitter.h"

#include "core/src/ui/design_colours.h"

#include <QMouseEvent>
#include <QPainter>

namespace kit {

OfficeSplitter::OfficeSplitter(Qt::Orientation axis, std::function<void(double)> onDrag, QWidget* parent)
    : QWidget(parent)
    , axis_(axis)
    , onDrag_(std::move(onDrag))
{
    setObjectName(QStringLiteral("officeSplitter"));
    if (axis_ == Qt::Horizontal) {
        setFixedWidth(5);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(5);
        setCursor(Qt::SplitVCursor);
    }
}

void OfficeSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        last_ = event->globalPosition();
    event->accept();
}

// Screen positions: the handle itself moves as the panes follow the drag.
void OfficeSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!last_)
        return;
    const QPointF now = event->globalPosition();
    const double moved = axis_ == Qt::Horizontal ? now.x() - last_->x() : now.y() - last_->y();
    last_ = now;
    if (moved != 0 && onDrag_)
        onDrag_(moved);
}

void OfficeSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        last_.reset();
}

void OfficeSplitter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole handle in the panes' colour, so that nothing behind it shows through
    // beside the line (a light window behind a dark theme).
    painter.fillRect(rect(), themeSurface(this));
    if (axis_ == Qt::Horizontal)
        painter.fillRect(QRect(width() / 2, 0, 1, height()), themeLine(this));
    else
        painter.fillRect(QRect(0, height() / 2, width(), 1), themeLine(this));
}

} // namespace kit
