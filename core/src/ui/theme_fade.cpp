/*
 * Paints a snapshot of a window over it with falling opacity, then removes itself. Construct it
 * while the old look shows, change the theme, then call start(). It must be made with new, as it
 * ends in deleteLater().
 */
#include "core/src/ui/theme_fade.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kit {

ThemeFade::ThemeFade(QWidget* window)
    : QWidget(window)
    , before_(window->grab())
    , animation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("theme-fade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    animation_->setStartValue(1.0);
    animation_->setEndValue(0.0);
    animation_->setDuration(durationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        hide();
        before_ = {};
        deleteLater();
    });
}

void ThemeFade::start()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    animation_->start();
}

// Runs linearly by default: about 0.5 after 100 of the 200 ms.
double ThemeFade::opacity() const { return animation_->currentValue().toDouble(); }

void ThemeFade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.drawPixmap(0, 0, before_);
}

} // namespace kit
