#include "app/desktop/commands/full_page.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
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
    // The window itself stays shown, or the page would go with it.
    if (covered != window) {
        covered_ = covered;
        covered->hide();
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
}

bool FullPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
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
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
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
