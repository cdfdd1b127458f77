#include "app/desktop/grid/popup_layer.h"

#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"

#include <QApplication>
#include <QCoroSignal>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace drelk {

// How a popup ended, told once; it outlives the layer so that a window closed under an
// open popup still ends the wait.
class PopupEnd : public QObject {
    Q_OBJECT
public:
    std::optional<QString> value;
    bool done = false;
    void finish(std::optional<QString> v)
    {
        if (done)
            return;
        done = true;
        value = std::move(v);
        emit ended();
    }
signals:
    void ended();
};

namespace {

constexpr double panelRadius = 6;

// The window, or, for a context inside an office dialog, the dialog's barrier (which
// covers the window), so that the dialog keeps the popup's focus as its own.
QWidget* hostOf(QWidget* context)
{
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<kit::OfficeDialog*>(w); dialog && dialog->parentWidget())
            return dialog->parentWidget();
    return context->window();
}

} // namespace

PopupLayer::PopupLayer(QWidget* context)
    : QWidget(hostOf(context))
    , previousFocus_(QApplication::focusWidget())
    , end_(std::make_shared<PopupEnd>())
{
    setAccessibleName(QStringLiteral("Close"));
    setGeometry(parentWidget()->rect());
    kit::applyOfficeTheme(this, kit::officeTheme(kit::themeAt(context)));
    setAutoFillBackground(false);
    parentWidget()->installEventFilter(this);
    qApp->installEventFilter(this);
    // A popup whose opener goes away closes with none.
    connect(context, &QObject::destroyed, this, [this] { finish(std::nullopt); });
}

PopupLayer::~PopupLayer()
{
    // Told after the layer has gone, so that the waiting caller never sees a half-gone layer.
    QMetaObject::invokeMethod(end_.get(), [end = end_] { end->finish(std::nullopt); }, Qt::QueuedConnection);
}

void PopupLayer::open(QWidget* panel, const QRect& geometry)
{
    panel_ = panel;
    panel->setParent(this);
    panel->setGeometry(geometry);
    panel->setAutoFillBackground(false);
    panel->show();
    show();
    raise();
}

void PopupLayer::finish(std::optional<QString> value)
{
    if (end_->done)
        return;
    hide();
    if (previousFocus_)
        previousFocus_->setFocus(Qt::PopupFocusReason);
    end_->finish(std::move(value));
}

QCoro::Task<std::optional<QString>> PopupLayer::closed(PopupLayer* layer)
{
    QPointer<PopupLayer> alive(layer);
    const std::shared_ptr<PopupEnd> end = layer->end_;
    if (!end->done) {
        auto ending = qCoro(end.get(), &PopupEnd::ended);
        co_await std::move(ending);
    }
    if (alive)
        alive->deleteLater();
    co_return end->value;
}

QRect PopupLayer::placement(const QRect& anchor, QSize size, QSize window, int gap)
{
    const int left = std::clamp(anchor.x(), 8, std::max(8, window.width() - size.width() - 8));
    const int anchorBottom = anchor.y() + anchor.height();
    const int top = anchorBottom + size.height() + 8 > window.height()
        ? std::max(8, anchor.y() - size.height() - gap)
        : anchorBottom + gap;
    return QRect(QPoint(left, top), size);
}

void PopupLayer::paintEvent(QPaintEvent*)
{
    if (!panel_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF panel = QRectF(panel_->geometry());
    // A soft shadow: a few widening rings of faint black, a little lower than the panel.
    for (int ring = 1; ring <= 6; ++ring) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(panel.adjusted(-ring, -ring + 2, ring, ring + 2), panelRadius + ring, panelRadius + ring);
    }
    painter.setBrush(kit::themeSurface(this));
    painter.setPen(QPen(kit::themeLine(this), 1));
    painter.drawRoundedRect(panel.adjusted(-0.5, -0.5, 0.5, 0.5), panelRadius, panelRadius);
}

void PopupLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!panel_ || !panel_->geometry().contains(event->position().toPoint()))
        finish(std::nullopt);
}

bool PopupLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (event->type() == QEvent::Shortcut && isVisible()) {
        auto* owner = qobject_cast<QWidget*>(watched);
        if (!owner && watched)
            owner = qobject_cast<QWidget*>(watched->parent());
        if (owner && owner->window() == window() && !isAncestorOf(owner))
            return true;
    }
    return false;
}

} // namespace drelk

#include "popup_layer.moc"
