#include "app/desktop/commands/full_page.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace drelk {

namespace {

// Outlives the page: told when it has gone, after the events of its going.
class PageEnd : public QObject {
    Q_OBJECT
public:
    void finish() { emit ended(); }
signals:
    void ended();
};

} // namespace

FullPage::FullPage(QWidget* covered, QWidget* page, const std::function<void(std::function<void()>)>& back)
    : QWidget(covered->window())
{
    QWidget* window = covered->window();
    focusBefore_ = QApplication::focusWidget();
    // The window itself stays shown, or the page would go with it.
    if (covered != window) {
        covered_ = covered;
        coveredName_ = covered->objectName();
        covered->hide();
        connect(covered, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &FullPage::coverAgain); });
    }
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("full-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    if (back)
        back([self = QPointer<FullPage>(this)] {
            if (self)
                self->leave();
        });
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void FullPage::leave()
{
    // After the event that asked for it, as the page's button may be its sender.
    QMetaObject::invokeMethod(this, [self = QPointer<FullPage>(this)] { delete self.data(); }, Qt::QueuedConnection);
}

FullPage::~FullPage()
{
    if (covered_)
        covered_->show();
    // The keys go back to the window before the page's own widgets go.
    QWidget* back = focusBefore_ && focusBefore_->isVisible() ? focusBefore_.data() : covered_.data();
    if (!back)
        back = parentWidget();
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

void FullPage::coverAgain()
{
    QWidget* window = parentWidget();
    if (!window || coveredName_.isEmpty())
        return;
    for (QWidget* view : window->findChildren<QWidget*>(coveredName_)) {
        if (view == this || isAncestorOf(view) || !view->isVisible())
            continue;
        covered_ = view;
        view->hide();
        connect(view, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &FullPage::coverAgain); });
        break;
    }
    raise();
    if (!hasFocus() && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

bool FullPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // With no focus in the window (the widget that had it went, as when a theme change
    // rebuilds the page under it), keys go to the window itself: Escape still leaves.
    if (watched == parentWidget() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        leave();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FullPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showFullPage(QWidget* window, QWidget* page, std::function<void(std::function<void()>)> back)
{
    // After the key or click that asked for it, so that its event does not follow the focus
    // onto the page.
    QPointer<QWidget> covered = window;
    auto waiting = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(waiting);
    if (!covered) {
        delete page;
        co_return;
    }
    auto* shown = new FullPage(covered, page, back);
    auto end = std::make_unique<PageEnd>();
    QObject::connect(shown, &QObject::destroyed, end.get(),
        [e = end.get()] { QMetaObject::invokeMethod(e, &PageEnd::finish, Qt::QueuedConnection); });
    auto gone = qCoro(end.get(), &PageEnd::ended);
    co_await std::move(gone);
}

} // namespace drelk

#include "full_page.moc"
