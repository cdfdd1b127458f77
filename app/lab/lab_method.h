#pragma once
// One test method of a laboratory's catalogue, as the laboratory options list it.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

struct LabMethod {
    QString id{};
    QString label{};
    std::optional<QString> test{};

    // "id" as text, "label" as text (empty when absent), "test" when it is text.
    static LabMethod fromJson(const kit::Json& map);
    // Shown for the search text: a blank query, or the lower-case label or test holds
    // the trimmed, lower-case query.
    bool matches(const QString& query) const;

    bool operator==(const LabMethod&) const = default;
};

} // namespace drelk
