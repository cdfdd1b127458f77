/*
 * Builds the shared, read-only element lists that icons consist of, and finds an element's
 * attribute by linear search, the first match winning.
 */
#include "core/src/office/office_icon_data.h"

namespace kit {

std::optional<QString> IconElement::attribute(const QString& name) const
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

IconData makeIcon(std::vector<IconElement> elements)
{
    return std::make_shared<const std::vector<IconElement>>(std::move(elements));
}

} // namespace kit
