/*
 * Shows a centred icon, title and message for a list with nothing in it. The constructor builds
 * the widgets inside a transparent scroll area; colours, fonts and the icon's pixmap are set in
 * restyle, so the icon label stays blank until that has run.
 */
#include "core/src/office/empty_state.h"

#include "core/src/office/office_icon.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kit {

QPixmap oneToneIcon(const IconData& icon, int size, const QColor& tone, double pixelRatio)
{
    // The pixmap is sized in device pixels but painted in logical ones: size 44 at ratio 2 gives
    // 88 by 88 pixels, while the painter still draws in a 44 by 44 box.
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, size, size), icon, tone, tone);
    return pixmap;
}

EmptyState::EmptyState(IconData icon, const QString& title, const QString& message, QWidget* parent)
    : ThemedView(parent)
    , iconData_(std::move(icon))
    , icon_(new QLabel(this))
    , title_(new QLabel(title, this))
    , message_(new QLabel(this))
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
    column(this, 0)->addWidget(scroll);
    auto* area = new QWidget(scroll);
    auto* centre = new QHBoxLayout(area);
    centre->setContentsMargins(32, 32, 32, 32);
    auto* box = new QWidget(area);
    box->setMaximumWidth(360);
    centre->addStretch();
    // The box has the one stretch factor, so it takes the width until it reaches its maximum; the
    // spacers beside it then share the rest.
    centre->addWidget(box, 1);
    centre->addStretch();
    auto* layout = column(box, 0);
    layout->addStretch();
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(title_);
    layout->addSpacing(8);
    layout->addWidget(message_);
    layout->addStretch();
    for (QLabel* label : {title_, message_}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    message_->setTextFormat(Qt::RichText);
    setMessage(message);
    scroll->setWidget(area);
}

// The label's own text is wrapped in HTML, so the plain message is read back from the accessible
// name.
QString EmptyState::message() const { return message_->accessibleName(); }

void EmptyState::setMessage(const QString& message)
{
    // Escaping is needed because the label renders rich text: a "<" in the message would otherwise
    // start a tag.
    message_->setText(QStringLiteral("<p style=\"line-height:150%\" align=\"center\">%1</p>").arg(message.toHtmlEscaped()));
    message_->setAccessibleName(message);
}

void EmptyState::restyle()
{
    icon_->setPixmap(oneToneIcon(iconData_, 44, themeMuted(this), devicePixelRatioF()));
    title_->setStyleSheet(textStyleSheet(themeAt(this).text.titleMedium));
    message_->setStyleSheet(textStyle(themeMuted(this), 14));
}

} // namespace kit
