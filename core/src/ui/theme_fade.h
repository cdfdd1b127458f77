#pragma once
// A window's change of theme shown as a cross-fade: a picture of the window's old look is
// laid over it and fades out over 200 ms, while the window under it already has the new
// theme and takes input. The fade lets the mouse through and hides at its end, letting go
// of the picture, and is deleted after.

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace kit {

class ThemeFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 200;

    // Takes the picture of `window` as it looks now (a fade under way included), before
    // the window changes its theme.
    explicit ThemeFade(QWidget* window);
    // Lays the picture over the whole window, above all in it, and fades it out.
    void start();

    QVariantAnimation* animation() const { return animation_; }
    // How much of the old look shows: 1 at the start, 0 at the end.
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap before_;
    QVariantAnimation* animation_;
};

} // namespace kit
