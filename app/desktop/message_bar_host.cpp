/*
 * Shows one message bar at a time in a child widget laid over the foot of the window. showBar
 * clears the former bar, builds the label and buttons for the new one, and then places and raises
 * the host. The timer, the close button and the action button all end in hideBar, which removes
 * what showBar built. Between bars the host stays hidden but keeps watching the window for
 * resizes.
 */
#include "app/desktop/message_bar_host.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace drelk {

namespace {

constexpr int barHeight = 44;
constexpr int floatingGap = 12;
constexpr int floatingRadius = 6;

// Bars use the theme's colours turned round: ink as the fill, paper as the text.
QColor barFill(const QWidget* context) { return kit::themeInk(context); }
QColor barText(const QWidget* context) { return kit::themePaper(context); }
// The accent brought towards the bar's text so that it reads on the fill.
QColor barAction(const QWidget* context) { return kit::mixColour(kit::themeAccent(context), barText(context), 0.35); }

// The cross that closes a persistent bar.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Close"));
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = barText(this);
        kit::paintIcon(painter, QRectF(6, 6, 16, 16), kit::icons::x(), ink, ink, 1.8);
    }
};

} // namespace

MessageBarHost::MessageBarHost(QWidget* window, kit::Clock& clock)
    : QWidget(window), clock_(clock)
{
    setObjectName(QStringLiteral("drelk-message-bar-host"));
    // Keeps Qt from filling the rectangle first, so the corners outside a floating bar's rounded
    // shape stay unpainted.
    setAttribute(Qt::WA_NoSystemBackground);
    // A child widget is not told when its parent changes size, so the host learns it through this
    // filter.
    window->installEventFilter(this);
    hide();
}

MessageBarHost::~MessageBarHost() = default;

MessageBarHost* MessageBarHost::of(const QWidget* context)
{
    if (!context)
        return nullptr;
    // Relies on the object name set in the constructor and on the host being a direct child of the
    // window.
    return context->window()->findChild<MessageBarHost*>(QStringLiteral("drelk-message-bar-host"),
        Qt::FindDirectChildrenOnly);
}

void MessageBarHost::showBar(MessageBar bar)
{
    // Needed even when the new bar follows at once: a widget takes only one layout, so the old one
    // must be gone before the new row is made.
    hideBar();
    bar_ = std::move(bar);
    shown_ = true;

    auto* row = new QHBoxLayout(this);
    // The close button has 6 pixels of its own beside the cross, so a margin of 8 puts the cross
    // 14 pixels from the edge, close to the usual 16.
    row->setContentsMargins(16, 0, bar_.persist ? 8 : 16, 0);
    row->setSpacing(8);
    label_ = new QLabel(bar_.text, this);
    label_->setFont(kit::themeFont(this, 13));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, barText(this));
    label_->setPalette(palette);
    row->addWidget(label_, 1);
    if (!bar_.actionLabel.isEmpty()) {
        action_ = new QPushButton(bar_.actionLabel, this);
        action_->setFlat(true);
        action_->setCursor(Qt::PointingHandCursor);
        action_->setFont(kit::themeFont(this, 13, 600));
        action_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 10px; }"
                                              "QPushButton:hover { background: %2; border-radius: 4px; }")
                .arg(kit::cssColour(barAction(this)), kit::cssColour(QColor(255, 255, 255, 28))));
        connect(action_, &QPushButton::clicked, this, &MessageBarHost::useAction);
        row->addWidget(action_);
    }
    if (bar_.persist) {
        auto* close = new CloseButton(this);
        connect(close, &QAbstractButton::clicked, this, &MessageBarHost::hideBar);
        close_ = close;
        row->addWidget(close);
    } else {
        timer_ = clock_.after(bar_.time, [this] { hideBar(); });
    }
    // place reads bar_.width, so bar_ must be set by now. raise then brings the host above
    // siblings that were added to the window after it.
    place();
    show();
    raise();
}

// Also runs when no bar is shown, and then changes nothing visible. It may be called from a click
// on one of the bar's own buttons, so the children are hidden at once but deleted later; deleting
// them here would destroy the sender during its signal. The layout goes immediately to make room
// for the next one.
void MessageBarHost::hideBar()
{
    timer_.reset();
    shown_ = false;
    bar_ = {};
    hide();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    delete layout();
    // The old widgets live on until the event loop deletes them. Without these resets a next bar
    // that has no action could still report the former bar's button.
    label_ = nullptr;
    action_ = nullptr;
    close_ = nullptr;
}

QString MessageBarHost::shownText() const { return shown_ && label_ ? label_->text() : QString(); }
QPushButton* MessageBarHost::actionButton() const { return shown_ ? action_.data() : nullptr; }
QWidget* MessageBarHost::closeButton() const { return shown_ ? close_.data() : nullptr; }

void MessageBarHost::useAction()
{
    // The action is taken out first because hideBar empties bar_, and it runs last so that a bar
    // it shows is not hidden again.
    auto action = std::move(bar_.action);
    hideBar();
    if (action)
        action();
}

void MessageBarHost::place()
{
    const QWidget* window = parentWidget();
    if (!window)
        return;
    // A width of 400 in a window of 1000 by 700 gives x 300 and y 644. In a window 300 wide it is
    // cut to 276, which leaves the gap of 12 on both sides.
    if (bar_.width) {
        const int width = std::min(*bar_.width, window->width() - 2 * floatingGap);
        setGeometry((window->width() - width) / 2, window->height() - floatingGap - barHeight, width, barHeight);
    } else {
        setGeometry(0, window->height() - barHeight, window->width(), barHeight);
    }
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden host needs no placing, as showBar does it. The event is passed on to the base
    // class, so the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && shown_)
        place();
    return QWidget::eventFilter(watched, event);
}

void MessageBarHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(barFill(this));
    if (bar_.width)
        painter.drawRoundedRect(QRectF(rect()), floatingRadius, floatingRadius);
    else
        painter.drawRect(rect());
}

} // namespace drelk
