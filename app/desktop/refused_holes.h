#pragma once
// The new holes whose creation the server refused (an identifier already taken, a
// validation refusal): they are not on the server until the sync review settles them, so
// the project tree marks them and the summary leaves them out of its totals.

#include "core/src/db/subscription.h"

#include <QSet>
#include <QString>
#include <functional>

namespace drelk {

class Repository;

// Gives the uuids of those holes at once and again whenever the queue changes them.
kit::Subscription watchRefusedHoles(Repository& repository, std::function<void(const QSet<QString>&)> onHoles);

} // namespace drelk
