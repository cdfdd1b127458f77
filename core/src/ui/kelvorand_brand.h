#pragma once
// The maker's mark: the square symbol or the wide logo, in the variant that reads on
// the theme in effect (the light artwork on a dark theme), fitted in a box as wide as
// the size: square for the symbol, 520/1900 of the size high for the logo.

#include <QWidget>

namespace kit {

class KelvorandBrand : public QWidget {
    Q_OBJECT
public:
    KelvorandBrand(bool symbol, double size, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool symbol_;
    double size_;
};

} // namespace kit
