#include "core/src/sync/sync_adapter.h"

#include "core/src/db/connection.h"

namespace kit {

QString SyncOutcome::toString() const
{
    QString text = QStringLiteral("applied %1, conflicts %2, rejected %3, pulled %4")
                       .arg(applied)
                       .arg(conflicts)
                       .arg(rejected)
                       .arg(pulled);
    if (photosUploaded >= 1)
        text += QStringLiteral(", %1 photos uploaded").arg(photosUploaded);
    if (referenceRefreshed)
        text += QStringLiteral(", reference refreshed");
    return text;
}

// The unary plus keeps SQLite on the uuid index: on the status index it would walk every
// pending mutation for each row asked about.
void orphanMutations(Connection& connection, const QString& uuid)
{
    connection.execute("UPDATE \"mutations\" SET \"status\" = 'orphaned' WHERE \"uuid\" = ? AND +\"status\" = 'pending'",
                       {uuid});
}

bool hasPendingMutation(Connection& connection, const QString& uuid)
{
    return connection
        .queryValue("SELECT 1 FROM \"mutations\" WHERE \"uuid\" = ? AND +\"status\" = 'pending' LIMIT 1", {uuid})
        .has_value();
}

} // namespace kit
