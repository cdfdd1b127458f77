#pragma once
// Signing out after asking first. Signing out removes the device's copy of the pulled data,
// so it is refused while changes still wait to be sent: the pending changes of the queue
// and the photos not yet uploaded. Changes the server refused (waiting for review) do not
// block it; they stay on the device, with the rows they belong to, for the next sign-in.

#include "app/widgets/screen_services.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace drelk {

class AppDatabase;

// Photos taken on this device that have not reached the server yet.
QCoro::Task<long long> unsentPhotoCount(AppDatabase& database);
// How many things the device holds that the server has not accepted yet: queued changes of
// any status (pending or waiting for review) and photos and field sheets not yet uploaded,
// all of which sign-out keeps, so that the next sign-in of the same account finds them.
QCoro::Task<long long> unsentChangeCount(AppDatabase& database);

// "1 change has not reached the server. Signing out now would lose it. Sync first."
QString stillSendingText(long long unsent);
// "Signed in as ada@example.com. Everything synced stays on the server; …"
QString signOutText(const std::optional<QString>& email);

// Asks over the context's window; true when the caller may sign out. With changes not yet
// sent it says so ("Still sending") and answers false; a context gone while counting gets
// false and no alert.
QCoro::Task<bool> askToSignOut(QWidget* context, ScreenServices services);
// Asks, and signs out when the answer is yes; completes when the sign-out has. A failed
// sign-out reaches the caller.
QCoro::Task<> signOutWithCare(QWidget* context, ScreenServices services);

} // namespace drelk
