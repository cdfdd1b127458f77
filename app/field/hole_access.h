#pragma once
// Whether this device may change a hole: not locked in the office, and no live claim of
// another device. The message says why not; none when the hole may be changed.

#include <QString>
#include <optional>

namespace drelk {

class Problems;
struct LocationOnDevice;

std::optional<QString> holeLockMessage(const LocationOnDevice& hole);
// A sheet's refusal to write to such a hole: `errors` becomes the message under "_".
// False, with `errors` untouched, when the hole may be changed.
bool refuseLockedHole(const LocationOnDevice& hole, Problems& errors);

} // namespace drelk
