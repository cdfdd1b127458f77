#pragma once
// A scroll area for a row that is wider than its room: no scroll bars, and the wheel
// scrolls it sideways.

#include <QScrollArea>

namespace kit {

class SidewaysScrollArea : public QScrollArea {
public:
    explicit SidewaysScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace kit
