// The repository's run of many writes in one transaction (an import).
#include "app/data/repository.h"

#include "app/data/repository_internal.h"
#include "app/data/row_write.h"

#include "core/src/clock.h"

#include <QSet>
#include <stdexcept>

namespace drelk {

using namespace repository_internal;

// Applies a mixed list of hole and record writes, in order, within one transaction, so that an
// exception partway leaves none of them stored. Each entry's `op` picks its branch, and an entry
// sees the rows of those before it, so a hole must be created before it is updated. The caller
// shares a cancel flag, read before each entry, and a counter, raised after each. Once the
// transaction has ended, the holes named by the entries are announced.
QCoro::Task<void> Repository::writeRows(QString investigationUuid, std::vector<RowWrite> writes,
                                        std::shared_ptr<std::atomic<bool>> cancelled,
                                        std::shared_ptr<std::atomic<int>> written)
{
    const QDateTime now = clock_.now();
    const QString parent = investigationUuid;
    // Shared and constant, so the worker's lambda and the loop after the await read the same list
    // without copying it.
    const auto rows = std::make_shared<const std::vector<RowWrite>>(std::move(writes));
    auto writing = database.transaction([this, parent, rows, cancelled, written, now](Connection& c) {
        for (const RowWrite& write : *rows) {
            // Throwing instead of returning is what makes the transaction drop the entries already
            // applied.
            if (cancelled && *cancelled)
                throw RowWritesCancelled();
            switch (write.op) {
            case RowWrite::Op::createHole:
                insertLocation(database, queue, c, write.hole, write.attributes, parent, now);
                break;
            case RowWrite::Op::updateHole: {
                const auto row = database.locations().single(c, byUuid(write.hole));
                if (!row)
                    throw std::invalid_argument("The hole is not on this device.");
                // The row gets the whole merged document, while the queue entry below carries only
                // the changed attributes.
                writeDocument(c, locationsTable(), write.hole, merged(kit::decodeDocument(row->data), write.attributes), now);
                queue.enqueue(c, "update", Subjects::locations, write.hole, write.attributes,
                              {row->investigationUuid, baseVersionOf(row->version)});
                break;
            }
            case RowWrite::Op::saveRecord: {
                std::optional<LogRecord> existing;
                if (write.uuid)
                    existing = database.logRecords().single(c, byUuid(*write.uuid));
                const QString uuid = existing ? existing->uuid : write.uuid.value_or(newUuid());
                const Json previous = existing ? kit::decodeDocument(existing->data) : Json();
                writeRecord(database, queue, c, existing, previous, write.attributes, uuid,
                            write.recordType.value_or(QString()), write.hole, now);
                break;
            }
            case RowWrite::Op::deleteRecord: {
                // With no uuid or no matching row there is nothing to delete. The `break` leaves
                // only the switch, so the entry still counts in `written`.
                const auto row = write.uuid ? database.logRecords().single(c, byUuid(*write.uuid)) : std::nullopt;
                if (!row)
                    break;
                database.logRecords().remove(c, byUuid(row->uuid));
                queue.enqueue(c, "delete", Subjects::record(row->recordType), row->uuid, Json::object(),
                              {row->locationUuid, baseVersionOf(row->version)});
                break;
            }
            }
            if (written)
                ++*written;
        }
    });
    co_await std::move(writing);
    // Holes are announced by `write.hole`, once each: 200 records in one hole give one call.
    // Deletes need that field filled in too, as the deleted row's own hole isn't used here.
    QSet<QString> told;
    for (const RowWrite& write : *rows)
        if (!told.contains(write.hole)) {
            told.insert(write.hole);
            edited(write.hole);
        }
}

} // namespace drelk
