#pragma once
// The thin handle between two panes: 5 wide (or high) with a line at its centre, the
// resize pointer over all of it, reporting each drag update's movement along its axis.

#include <QWidget>
#include <functional>

namespace kit {

class OfficeSplitter : public QWidget {
public:
    // Horizontal: between panes side by side, dragged sideways; vertical: between panes
    // one above the other, dragged up and down.
    OfficeSplitter(Qt::Orientation axis, std::function<void(double)> onDrag, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation axis_;
    std::function<void(double)> onDrag_;
    std::optional<QPointF> last_;
};

} // namespace kit
