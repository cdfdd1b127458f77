#pragma once
// The one-line text of a position read from a survey photo.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

// "E 4512.123  N 1234.500 (zone 56) · -27.4705123, 153.0260456 · RL 12.346 · bearing 90";
// each part only when its values are there, "Nothing read." for none.
QString surveyPosition(const std::optional<kit::Json>& position);

} // namespace drelk
