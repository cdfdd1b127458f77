#pragma once
// The iOS activity indicator: twelve spokes round a centre, fading behind the brightest
// one, which steps round while the spinner is shown.

#include <QWidget>

class QTimer;

namespace kit {

class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int size = 22, QWidget* parent = nullptr);
    // The spoke that is brightest now, 0 to 11.
    int step() const { return step_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

} // namespace kit
