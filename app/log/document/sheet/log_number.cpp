/*
 * Reads a JSON value as a finite double, giving nullopt for NaN and infinities just as for values
 * that do not read.
 */
#include "app/log/document/sheet/log_number.h"

#include "core/src/json_values.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

std::optional<double> logNumber(const kit::Json& value)
{
    const std::optional<double> number = kit::readNumber(value);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace drelk
