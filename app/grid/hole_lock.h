#pragma once
// Why the rows of a hole may not be changed on this device: the hole is locked in the
// office, or another device holds a live claim on it. None when they may be changed.

#include <QString>
#include <optional>

namespace drelk {

struct LocationOnDevice;

// The identifier followed by " is locked in the office", or by " is held by " and the
// other device's name ("another device" when the claim names none).
std::optional<QString> holeLockReason(const QString& identifier, bool locked, bool heldHere,
                                      const std::optional<QString>& deviceName);
std::optional<QString> holeLockReason(const LocationOnDevice& hole);

} // namespace drelk
