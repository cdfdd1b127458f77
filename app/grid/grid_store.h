#pragma once
// Where a grid's rows are saved and deleted. Failures are exceptions that reach the
// caller; refusals with a sentence for the user are std::logic_error.

#include "core/src/db/subscription.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace drelk {

// A refusal that the user has already been shown as a notice: the delete did not happen.
class NoticedRefusal : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class GridStore {
public:
    virtual ~GridStore() = default;

    // Writes the changed attributes and gives the uuid of the record written: with a
    // uuid, that record is changed, or made under that uuid when there is none; without,
    // a record is made under a new uuid.
    virtual QCoro::Task<QString> save(kit::Json changes, std::optional<QString> uuid) = 0;
    // The store's "delete" (a keyword in C++).
    virtual QCoro::Task<void> deleteRecord(QString uuid) = 0;
    // Until the returned handle goes, the streams that bring this store's rows back hold
    // their updates, then update once: for a run of writes taken as one change.
    virtual kit::Subscription holdUpdates() { return {}; }
};

} // namespace drelk
