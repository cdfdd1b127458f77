#pragma once
// A geology unit of a project, as the project document's "geology_units" stores it.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct GeologyUnit {
    QString code;
    std::optional<QString> name;
    std::optional<QString> colour;
    std::optional<QString> notes;

    // The project's units in document order; entries that are not objects or whose
    // code is blank are skipped. Throws kit::JsonFormatError when "geology_units" is
    // present but not a list.
    static std::vector<GeologyUnit> of(const kit::Json& projectDocument);
    // Every value trimmed; blank optional values are absent.
    static GeologyUnit fromJson(const kit::Json& map);

    // "code" always, the others when present.
    kit::Json toJson() const;
};

} // namespace drelk
