#pragma once
// The held rows of open grids, kept in the local database's meta table under
// "held_rows:" followed by the grid document's id, as {"document", "rows"}: the document
// in its own JSON form (which the desktop workspace maps to and from its documents) and
// the grid's held-rows snapshot. The key is absent while a grid holds no row.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QString>
#include <vector>

namespace kit {
class SyncDatabase;
}

namespace drelk {

// A grid document that has held rows: its id and its JSON form.
struct HeldDocument {
    QString id{};
    kit::Json document{};
    bool operator==(const HeldDocument&) const = default;
};

class HeldRowsStore {
public:
    explicit HeldRowsStore(kit::SyncDatabase& database);

    static QString keyOf(const QString& documentId);

    // Writes the snapshot of a document's grid; an empty snapshot removes the key.
    QCoro::Task<> write(QString documentId, kit::Json document, kit::Json rows);
    // The stored snapshot; an empty list when there is none or its value is not JSON.
    QCoro::Task<kit::Json> read(QString documentId);
    // Every document with held rows, in key order. A value that is not JSON, or has no
    // document object, is skipped, so one bad value blocks no other document's rows.
    QCoro::Task<std::vector<HeldDocument>> withHeldRows();

private:
    kit::SyncDatabase& database_;
};

} // namespace drelk
