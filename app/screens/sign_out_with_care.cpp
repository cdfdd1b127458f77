/*
 * Counts the changes still waiting to be sent, asks whether to sign out, and ends the session only
 * on a yes. signOutWithCare awaits the first pending count, words the question from it and opens a
 * message box over the context's window. It suspends at the count, the answer and the sign-out, so
 * the user interface keeps running and widgets may go away in between.
 */
#include "app/screens/sign_out_with_care.h"

#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

namespace drelk {

namespace {

class Counted : public QObject {
    Q_OBJECT
signals:
    void arrived();
};

// The first answer of the queue's pending count.
QCoro::Task<long long> pendingCount(kit::MutationQueue& queue)
{
    // Declared before the subscription and so destroyed after it: the callback holds a raw pointer
    // to this emitter and a reference to the count.
    auto counted = std::make_unique<Counted>();
    std::optional<long long> count;
    Counted* signal = counted.get();
    kit::Subscription subscription = queue.watchPendingCount([&count, signal](long long value) {
        if (!count) {
            count = value;
            emit signal->arrived();
        }
    });
    // The callback may already have run inside watchPendingCount. Its signal would then have gone
    // out before anyone awaited it and the wait would not end, so it is skipped once a count is
    // there.
    if (!count) {
        auto arrived = qCoro(signal, &Counted::arrived);
        co_await std::move(arrived);
    }
    co_return *count;
}

} // namespace

QString signOutQuestion(long long pending)
{
    if (pending == 0)
        return QStringLiteral("Every change on this device has been sent.");
    const QString changes = pending == 1 ? QStringLiteral("1 change on this device has")
                                         : QStringLiteral("%1 changes on this device have").arg(pending);
    return changes + QStringLiteral(" not been sent yet. They stay on this device and are sent when you sign in again.");
}

QCoro::Task<> signOutWithCare(QWidget* context, kit::Session& session, kit::SyncEngine& engine)
{
    QPointer<QWidget> view(context);
    auto counting = pendingCount(engine.queue());
    const long long pending = co_await std::move(counting);
    // The context may have been destroyed during the count; there is then no window to ask over,
    // and the session stays signed in.
    if (!view)
        co_return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Sign out?"), signOutQuestion(pending),
        QMessageBox::NoButton, view->window());
    box->setObjectName(QStringLiteral("sign-out-question"));
    QPushButton* confirm = box->addButton(QStringLiteral("Sign out"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm-sign-out"));
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->open();
    auto answered = qCoro(static_cast<QDialog*>(box), &QDialog::finished);
    co_await std::move(answered);
    // Escape or closing the box counts as Cancel, so only the confirm button itself leads on to
    // the sign-out.
    const bool confirmed = box->clickedButton() == confirm;
    box->deleteLater();
    if (!confirmed)
        co_return;
    auto signingOut = session.signOut();
    co_await std::move(signingOut);
}

} // namespace drelk

#include "sign_out_with_care.moc"
