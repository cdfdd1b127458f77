/*
 * Counts what the device still has to send, turns a sign-out down while queued changes or photos
 * wait, and otherwise asks before signing out. signOutWithCare runs askToSignOut and ends the
 * session only on a yes. askToSignOut adds the queue's pending count to the photo count from the
 * database and then shows one of two alerts. Both counts are awaited, so the widget can go
 * meanwhile and is held through a QPointer.
 */
#include "app/widgets/settings/sign_out_with_care.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/account.h"
#include "core/src/db/connection.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/alert_dialog.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWidget>
#include <memory>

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
    // The signal object and the count are declared before the subscription, whose callback refers
    // to both, so they are destroyed after it.
    auto counted = std::make_unique<Counted>();
    std::optional<long long> count;
    Counted* signal = counted.get();
    kit::Subscription subscription = queue.watchPendingCount([&count, signal](long long value) {
        if (!count) {
            count = value;
            emit signal->arrived();
        }
    });
    // The callback may already have run while subscribing. It emits just once, so waiting for the
    // signal after that would never end.
    if (!count) {
        auto arrived = qCoro(signal, &Counted::arrived);
        co_await std::move(arrived);
    }
    co_return *count;
}

long long countOf(kit::Connection& c, const char* sql)
{
    const std::optional<kit::SqlValue> value = c.queryValue(sql);
    if (!value)
        return 0;
    // A missing answer and a value that is no integer both count as 0.
    const auto* number = std::get_if<long long>(&value->variant());
    return number ? *number : 0;
}

constexpr const char* unsentPhotosSql = "SELECT COUNT(*) FROM photos WHERE uploaded = 0";

} // namespace

QCoro::Task<long long> unsentPhotoCount(AppDatabase& database)
{
    auto counting = database.call([](kit::Connection& c) { return countOf(c, unsentPhotosSql); });
    co_return co_await std::move(counting);
}

QCoro::Task<long long> unsentChangeCount(AppDatabase& database)
{
    // The three counts are taken in one database call and added: 2 queued changes, 1 photo and 1
    // field sheet give 4.
    auto counting = database.call([](kit::Connection& c) {
        return countOf(c, "SELECT COUNT(*) FROM mutations") + countOf(c, unsentPhotosSql)
               + countOf(c, "SELECT COUNT(*) FROM field_sheets WHERE uploaded = 0");
    });
    co_return co_await std::move(counting);
}

QString stillSendingText(long long unsent)
{
    const bool one = unsent == 1;
    return QString::number(unsent) + (one ? QStringLiteral(" change has") : QStringLiteral(" changes have"))
           + QStringLiteral(" not reached the server. Signing out now would lose ")
           + (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(". Sync first.");
}

QString signOutText(const std::optional<QString>& email)
{
    // Without an account, or with an empty email, the text reads "Signed in as this account".
    const QString who = email && !email->isEmpty() ? *email : QStringLiteral("this account");
    return QStringLiteral("Signed in as ") + who
           + QStringLiteral(". Everything synced stays on the server; the copy on this device is removed.");
}

QCoro::Task<bool> askToSignOut(QWidget* context, ScreenServices services)
{
    QPointer<QWidget> view(context);
    auto counting = pendingCount(services.sync.queue());
    long long unsent = co_await std::move(counting);
    auto photos = unsentPhotoCount(services.repository.database);
    unsent += co_await std::move(photos);
    // Time has passed in both counts: a widget destroyed or hidden since then gets no question,
    // and the answer is no.
    if (!view || !view->isVisible())
        co_return false;
    if (unsent > 0) {
        auto telling = kit::showAlert(view, QStringLiteral("Still sending"), stillSendingText(unsent),
            {{.label = QStringLiteral("OK"), .isDefault = true}});
        co_await std::move(telling);
        co_return false;
    }
    // Read after the waits, so the question names the account signed in at that moment.
    const std::optional<kit::Account>& account = services.session.account();
    auto asking = kit::confirmDestructive(view, QStringLiteral("Sign out?"),
        signOutText(account ? std::optional<QString>(account->email) : std::nullopt), QStringLiteral("Sign out"));
    co_return co_await std::move(asking);
}

QCoro::Task<> signOutWithCare(QWidget* context, ScreenServices services)
{
    auto asking = askToSignOut(context, services);
    if (!co_await std::move(asking))
        co_return;
    auto signingOut = services.session.signOut();
    co_await std::move(signingOut);
}

} // namespace drelk

#include "sign_out_with_care.moc"
