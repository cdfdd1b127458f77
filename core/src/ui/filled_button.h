#pragma once
// The theme's filled button: a stadium in the accent as wide as its space allows, with the
// height, padding, label, disabled colours, shadow, elevation and overlay of the theme in
// effect where it is shown. Disabled while it has no action.

#include <QPushButton>
#include <functional>

namespace kit {

struct FilledButtonTheme;

class FilledButton : public QPushButton {
public:
    FilledButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setOnPressed(std::function<void()> onPressed);

    // The elevation of the button's state now, by the theme's order of states.
    double elevation() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    const FilledButtonTheme& look() const;
    // The stadium inside the room the shadow takes around it.
    QRectF shape() const;
    std::function<void()> onPressed_;
};

} // namespace kit
