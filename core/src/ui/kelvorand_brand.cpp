/*
 * Draws a bundled picture, chosen by shape and by the darkness of the theme, centred in a box of
 * fixed size. The choice is made at each paint, so a repaint is enough to follow a change of
 * theme.
 */
#include "core/src/ui/kelvorand_brand.h"

#include "core/src/ui/design_colours.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace kit {

KelvorandBrand::KelvorandBrand(bool symbol, double size, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , size_(size)
{
    setAccessibleName(QStringLiteral("Kelvorand"));
    setFixedSize(sizeHint());
}

QSize KelvorandBrand::sizeHint() const
{
    // A logo of size 200 is 54.7 high, rounded up to 55 so that nothing is cut off.
    const double height = symbol_ ? size_ : size_ * 520 / 1900;
    return QSize(int(std::ceil(size_)), int(std::ceil(height)));
}

void KelvorandBrand::paintEvent(QPaintEvent*)
{
    const QString name = QStringLiteral(":/assets/brand/%1-%2.png")
                             .arg(symbol_ ? QStringLiteral("symbol") : QStringLiteral("logo"),
                                 themeIsDark(this) ? QStringLiteral("light") : QStringLiteral("dark"));
    static QHash<QString, QImage> images; // decoded once per variant
    auto found = images.find(name);
    // A picture that failed to load is kept as a null image too, so it is not read again at each
    // paint and nothing is drawn.
    if (found == images.end())
        found = images.insert(name, QImage(name));
    const QImage& image = *found;
    if (image.isNull())
        return;
    QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace kit
