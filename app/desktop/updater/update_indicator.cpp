/*
 * Shows the update service's state as a short clickable line with an arrow icon. Each change
 * signal leads to follow, which fetches the text, hides the widget when there is none and asks for
 * a new layout and repaint. sizeHint and paintEvent use the same font and spacing constants, so a
 * change to one must be made in the other. A press is passed to the callback given at
 * construction.
 */
#include "app/desktop/updater/update_indicator.h"

#include "app/desktop/updater/update_service.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace drelk {

namespace {

constexpr int iconSize = 13;
constexpr int gap = 5;
constexpr int sides = 8;
const QColor amber(0xFF, 0x8F, 0x00);

} // namespace

QString updateIndicatorText(const UpdateService& service)
{
    const QString version = service.latest() ? service.latest()->version : QString();
    switch (service.state()) {
    case UpdateState::available:
        return QStringLiteral("Update ") + version + QStringLiteral(" available");
    case UpdateState::downloading:
        // The fraction becomes a whole percentage: 0.256 is shown as 26%. Until the progress is
        // known, the text has no number.
        return service.progress()
            ? QStringLiteral("Downloading update ") + QString::number(std::lround(*service.progress() * 100)) + u'%'
            : QStringLiteral("Downloading update…");
    case UpdateState::ready:
        return QStringLiteral("Restart to update to ") + version;
    case UpdateState::installing:
        return QStringLiteral("Installing update…");
    case UpdateState::failed:
        return QStringLiteral("Update failed");
    // Nothing to tell the user in these states: the empty text hides the indicator.
    case UpdateState::idle:
    case UpdateState::checking:
        break;
    }
    return {};
}

UpdateIndicator::UpdateIndicator(UpdateService& service, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), service_(service), onTap_(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    connect(&service, &UpdateService::changed, this, &UpdateIndicator::follow);
    // The signal reports only later changes, so the state at construction is fetched here.
    follow();
}

QString UpdateIndicator::text() const
{
    return text_;
}

void UpdateIndicator::follow()
{
    // Must come before updateGeometry, because sizeHint measures this text.
    text_ = updateIndicatorText(service_);
    setVisible(!text_.isEmpty());
    updateGeometry();
    update();
}

QSize UpdateIndicator::sizeHint() const
{
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(semibold);
    // The fixed parts add up to 34 (8 + 13 + 5 + 8), so a text 100 wide asks for 134. The height
    // is the larger of text and icon, plus 4.
    return {sides + iconSize + gap + metrics.horizontalAdvance(text_) + sides, std::max(metrics.height(), iconSize) + 4};
}

void UpdateIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = service_.state() == UpdateState::failed ? amber : kit::themeAccent(this);
    // Centred vertically; dividing by 2.0 keeps the half pixel, so a height of 20 puts the top at
    // 3.5.
    const QRectF icon(sides, (height() - iconSize) / 2.0, iconSize, iconSize);
    kit::paintIcon(painter, icon, kit::icons::arrowDown(), colour, colour, 1.8);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    painter.setFont(semibold);
    painter.setPen(colour);
    // The text gets what the margins, icon and gap leave: at a width of 134 that is the 100
    // measured in sizeHint.
    painter.drawText(QRectF(sides + iconSize + gap, 0, width() - sides * 2 - iconSize - gap, height()),
        Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void UpdateIndicator::mousePressEvent(QMouseEvent* event)
{
    // An accepted press does not go on to the parent widget.
    event->accept();
    if (onTap_)
        onTap_();
}

} // namespace drelk
