#include "core/src/office/office_dialog.h"

#include "core/src/office/office_theme.h"

#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace kit {

namespace {

// Covers the whole window: dims it, takes every click outside the card (a click
// dismisses the dialog), keeps the focus inside the card and holds back the window's
// shortcuts while the dialog is open.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QWidget* window, OfficeDialogFrame frame)
        : QWidget(window)
        , frame_(frame)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        window->installEventFilter(this);
        qApp->installEventFilter(this);
        barriers().push_back(this);
    }
    ~DialogBarrier() override { std::erase(barriers(), this); }

    OfficeDialog* card = nullptr;

    void place()
    {
        setGeometry(parentWidget()->rect());
        if (!card)
            return;
        const QSize hint = card->sizeHint().expandedTo(card->minimumSizeHint());
        const QSize room = size() - QSize(80, 80);
        QSize size(std::clamp(hint.width(), std::min(280, room.width()), std::max(room.width(), 1)),
            std::clamp(hint.height(), 1, std::max(room.height(), 1)));
        if (frame_.maximum)
            size = size.boundedTo(*frame_.maximum);
        const double at = (frame_.alignY + 1) / 2;
        const QRect placed(QPoint((width() - size.width()) / 2, int((height() - size.height()) * at)), size);
        if (placed == card->geometry())
            return;
        card->setGeometry(placed);
        // The shadow reaches beyond the card, where moving the card repaints nothing: a
        // shorter palette would leave the old shadow's outline around where it was.
        if (frame_.floating)
            update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, frame_.barrierAlpha));
        if (frame_.floating && card) {
            // A soft shadow under the floating panel, lower than it is wide.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (int step = 12; step > 0; step -= 2) {
                painter.setBrush(QColor(0, 0, 0, 5));
                painter.drawRoundedRect(QRectF(card->geometry()).adjusted(-step, -step / 2.0, step, step * 1.5),
                    8 + step, 8 + step);
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (card && !card->geometry().contains(event->position().toPoint()))
            card->requestDismiss();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == parentWidget() && event->type() == QEvent::Resize)
            || (watched == card && event->type() == QEvent::LayoutRequest)) {
            place();
            return false;
        }
        // A closed dialog's barrier, hidden until it goes, holds back nothing.
        if (barriers().back() != this || !isVisible())
            return false;
        if (event->type() == QEvent::Shortcut || event->type() == QEvent::ShortcutOverride) {
            QWidget* owner = qobject_cast<QWidget*>(watched);
            if (!owner && watched)
                owner = qobject_cast<QWidget*>(watched->parent());
            if (owner && owner->window() == window() && !isAncestorOf(owner) && !standsAbove(owner))
                return true;
        }
        if (event->type() == QEvent::FocusIn && card) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window() && !isAncestorOf(widget) && widget != this && !standsAbove(widget))
                QMetaObject::invokeMethod(card, [c = QPointer<OfficeDialog>(card)] {
                    if (c)
                        c->setFocus(Qt::OtherFocusReason);
                }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Whether the widget lies in a view laid over the window above this barrier (the page
    // that asks to sign in again when the session ended): that view keeps its focus and keys.
    bool standsAbove(const QWidget* widget) const
    {
        const QWidget* layer = widget;
        while (layer && layer->parentWidget() != parentWidget())
            layer = layer->parentWidget();
        if (!layer || layer == this)
            return false;
        const QObjectList& order = parentWidget()->children();
        return order.indexOf(const_cast<QWidget*>(layer)) > order.indexOf(const_cast<DialogBarrier*>(this));
    }

    OfficeDialogFrame frame_;
    static std::vector<DialogBarrier*>& barriers()
    {
        static std::vector<DialogBarrier*> open;
        return open;
    }
};

// The outcome of one dialog, told once.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    std::any value;
    bool done = false;
    void finish(const std::any& v)
    {
        if (done)
            return;
        done = true;
        value = v;
        emit ended();
    }
signals:
    void ended();
};

} // namespace

OfficeDialog::OfficeDialog(QWidget* barrier, bool floating)
    : QWidget(barrier)
    , floating_(floating)
{
    setFocusPolicy(Qt::StrongFocus);
}

void OfficeDialog::finish(std::any value)
{
    if (finished_)
        return;
    finished_ = true;
    emit finished(value);
}

void OfficeDialog::requestDismiss()
{
    if (dismissRequest_)
        dismissRequest_();
    else
        dismiss();
}

void OfficeDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        requestDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OfficeDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a dark window the shadow is lost: a hairline shows where a floating panel ends.
    const bool outlined = floating_ && themeIsDark(this);
    painter.setPen(outlined ? QPen(themeLine(this), 1) : QPen(Qt::NoPen));
    painter.setBrush(floating_ ? themePaper(this) : themeSurface(this));
    const double inset = outlined ? 0.5 : 0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
}

QCoro::Task<std::any> showOfficeDialogAny(QWidget* context, OfficeDialogBuilder builder, OfficeDialogFrame frame)
{
    // A popup still open (the panel whose item opened this dialog) would take every key
    // typed into the dialog: the application gives the keys to the open popup.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    QWidget* window = context->window();
    const OfficeTheme theme = officeTheme(themeAt(context));
    QPointer<DialogBarrier> barrier = new DialogBarrier(window, frame);
    auto* card = new OfficeDialog(barrier, frame.floating);
    barrier->card = card;
    applyOfficeTheme(card, theme);
    card->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(frame.margins);
    if (QWidget* content = builder(*card))
        layout->addWidget(content);
    barrier->place();
    barrier->show();
    barrier->raise();
    card->setFocus(Qt::OtherFocusReason);
    if (QWidget* first = card->nextInFocusChain(); first && card->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);

    // The end outlives the widgets: when the window goes with the dialog still open,
    // the barrier's end dismisses the dialog after the window is gone.
    auto end = std::make_unique<DialogEnd>();
    QObject::connect(card, &OfficeDialog::finished, end.get(), &DialogEnd::finish);
    QObject::connect(barrier.data(), &QObject::destroyed, end.get(), [e = end.get()] {
        QMetaObject::invokeMethod(e, [e] { e->finish(std::any()); }, Qt::QueuedConnection);
    });
    auto ended = qCoro(end.get(), &DialogEnd::ended);
    co_await std::move(ended);
    if (barrier) {
        barrier->hide();
        barrier->deleteLater();
    }
    std::any value = std::move(end->value);
    co_return value;
}

} // namespace kit

#include "office_dialog.moc"
