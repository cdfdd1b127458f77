#pragma once
// Signing out after asking first: the question names the changes of this device that have
// not been sent yet (the queue's pending count), which stay queued for the next sign-in.

#include <QCoroTask>

class QWidget;

namespace kit {
class Session;
class SyncEngine;
}

namespace drelk {

// The question's text for a number of changes not yet sent.
QString signOutQuestion(long long pending);

// Asks over the context's window; signs the session out when confirmed. Completes when
// the question is answered (and the sign-out has ended).
QCoro::Task<> signOutWithCare(QWidget* context, kit::Session& session, kit::SyncEngine& engine);

} // namespace drelk
