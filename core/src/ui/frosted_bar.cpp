/*
 * Keeps a blurred picture of the page content lying under the bar and paints it beneath a
 * translucent coat of the page colour. The picture is taken only in refresh, so it must be called
 * after each scroll or resize; painting reuses the last one.
 */
#include "core/src/ui/frosted_bar.h"

#include "core/src/ui/design_colours.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace kit {

FrostedBar::FrostedBar(QScrollArea* under, QWidget* parent)
    : QWidget(parent)
    , under_(under)
{
    setObjectName(QStringLiteral("large-title-bar"));
}

void FrostedBar::setFilled(bool filled)
{
    filled_ = filled;
    refresh();
}

void FrostedBar::refresh()
{
    QWidget* content = under_->widget();
    if (!filled_ || !content || width() <= 0 || height() <= 0) {
        behind_ = QImage();
        update();
        return;
    }
    // The scroll value is the content row at the top of the view: at 120, a bar 44 high copies
    // rows 120 to 163.
    const QRect strip(0, under_->verticalScrollBar()->value(), width(), height());
    QImage picture(strip.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(themePaper(this));
    content->render(&picture, QPoint(), QRegion(strip), QWidget::DrawChildren);
    // A cheap blur: down to an eighth and back, smoothly.
    const QSize small = (strip.size() / 8).expandedTo(QSize(1, 1));
    // A strip of 400 by 44 shrinks to 50 by 6 and is stretched back.
    behind_ = picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .scaled(strip.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

void FrostedBar::paintEvent(QPaintEvent*)
{
    if (!filled_)
        return;
    QPainter painter(this);
    if (!behind_.isNull())
        painter.drawImage(0, 0, behind_);
    QColor paper = themePaper(this);
    paper.setAlphaF(0.85f);
    painter.fillRect(rect(), paper);
}

} // namespace kit
