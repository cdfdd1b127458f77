#pragma once
// Icon data: drawing elements in a 24 × 24 view box, each a tag ("path", "circle",
// "ellipse", "rect", "polygon") and attributes in lower camel case ("d", "cx",
// "strokeWidth", ...; "key" names an element and is not drawn). "currentColor" stands
// for the colour the icon is drawn in. Icons are shared constants, compared by identity.

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit {

struct IconElement {
    QString tag;
    std::vector<std::pair<QString, QString>> attributes;

    std::optional<QString> attribute(const QString& name) const;
};

using IconData = std::shared_ptr<const std::vector<IconElement>>;

IconData makeIcon(std::vector<IconElement> elements);

} // namespace kit
