#pragma once
// A bar that floats over the top of a scrolling page: once content runs under it, it shows
// that content blurred behind the page colour at 85 %; otherwise it is transparent.

#include <QImage>
#include <QWidget>

class QScrollArea;

namespace kit {

class FrostedBar : public QWidget {
public:
    FrostedBar(QScrollArea* under, QWidget* parent);

    void setFilled(bool filled);
    bool filled() const { return filled_; }
    // Takes a new picture of the content under the bar.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* under_;
    bool filled_ = false;
    QImage behind_;
};

} // namespace kit
