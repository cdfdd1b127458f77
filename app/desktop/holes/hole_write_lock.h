#pragma once
// Why a hole may not be written from a dialog: locked in the office, or held by another
// device's live claim. The dialogs that write to a hole read it afresh on opening and
// again just before they write.

#include <QCoroTask>
#include <QString>
#include <optional>

namespace drelk {

class Repository;
struct LocationOnDevice;

// "Read-only: locked in the office", "Read-only: being logged on " and the other
// device's name ("another computer" without one), or none when the hole may be written.
std::optional<QString> holeWriteLock(const LocationOnDevice& hole);

// The lock of the hole as stored now; "This hole is no longer on this computer." when
// it is gone.
QCoro::Task<std::optional<QString>> storedWriteLock(Repository& repository, QString holeUuid);

} // namespace drelk
