#pragma once
// One row of "mutations": a local change of a synced row waiting for the server's verdict.

#include "core/src/db/table.h"

#include <QDateTime>
#include <optional>

namespace kit {

// The columns of "mutations"; its primary key is the client operation id.
const TableInfo& mutationsTable();

struct Mutation {
    QString clientOperationId{};             // UUID v4 made on insert; verdicts refer to it
    QString subjectType{};                   // "projects", "desktop_sections", "geo_subsurface_..."
    QString operation{};                     // "create", "update" or "delete"
    QString uuid{};                          // the changed row
    std::optional<QString> parentUuid{};     // the row it belongs to
    std::optional<long long> baseVersion{};  // server version the change was made against
    QString attributes{};                    // JSON object text; "{}" for a delete
    QString status{};                        // "pending" until a verdict is recorded
    std::optional<QString> result{};         // JSON object text of the last verdict
    long long attempts = 0;                // verdicts recorded on the row
    QDateTime createdAt{};                   // whole seconds
    bool unanswered = false;                 // sent in a push whose answer never came

    static Mutation read(const SqlRow& row);
    // Fields under their row names; "createdAt" in milliseconds since the epoch.
    Json toJson() const;
    QString toString() const;
    bool operator==(const Mutation&) const = default;
};

struct MutationsCompanion {
    Field<QString> clientOperationId{};
    Field<QString> subjectType{};
    Field<QString> operation{};
    Field<QString> uuid{};
    Field<QString> parentUuid{};
    Field<long long> baseVersion{};
    Field<QString> attributes{};
    Field<QString> status{};
    Field<QString> result{};
    Field<long long> attempts{};
    Field<QDateTime> createdAt{};
    Field<bool> unanswered{};
    std::optional<long long> rowid{};

    Assignments assignments() const;
};

} // namespace kit
