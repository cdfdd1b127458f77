/*
 * Stacks page images in one column and asks the layout for the height they need. The measuring and
 * the painting use the same arithmetic and must change together, or sheets are cut off.
 */
#include "app/desktop/settings/page_images.h"

#include <QPainter>

namespace drelk {

namespace {
constexpr int gap = 12;
constexpr int shadow = 6;
}

PageImages::PageImages(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PageImages::setImages(std::vector<QImage> images)
{
    images_ = std::move(images);
    updateGeometry();
    update();
}

int PageImages::heightForWidth(int width) const
{
    // At width 400 the inner width is 388, so a 1000 by 1400 image takes 543 and the total is 6 +
    // 543 + 12 = 561.
    const int inner = width - 2 * shadow;
    int height = shadow;
    for (const QImage& image : images_)
        if (image.width() > 0)
            height += inner * image.height() / image.width() + gap;
    return height;
}

void PageImages::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int inner = width() - 2 * shadow;
    int y = shadow;
    for (const QImage& image : images_) {
        if (image.width() <= 0)
            continue;
        const QRect target(shadow, y, inner, inner * image.height() / image.width());
        // Six faint rectangles overlap, so the shade deepens towards the sheet; the shift of 2
        // drops it downwards.
        for (int i = shadow; i > 0; --i)
            painter.fillRect(target.adjusted(-i, -i + 2, i, i + 2), QColor(0, 0, 0, 6));
        painter.drawImage(target, image);
        y += target.height() + gap;
    }
}

} // namespace drelk
