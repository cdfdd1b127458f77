#pragma once
// Short defect and sample codes of logs and AGS files mapped onto the program's type
// keys, and the test for boring methods that core. Codes are trimmed and upper-cased
// before lookup; the caller picks the table by the field ("B" is bedding as a defect
// and bulk as a sample).

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

class TypeCodes {
public:
    TypeCodes() = delete;

    static std::optional<QString> defectType(const QString& code);
    static std::optional<QString> sampleType(const QString& code);
    // True for "RC", the wireline core sizes, or a method name with the whole word
    // "core", "cored" or "coring" in any case. Both values may be of any kind.
    static bool isCoringMethod(const kit::Json& methodCode, const kit::Json& methodName);
};

} // namespace drelk
