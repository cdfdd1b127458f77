#pragma once
// What the description builder shows of a stratum row: the fixed groups of its parts
// form, and the heading (caption, the description as shown, whether it was typed by hand
// and whether the hint over a description without parts applies).

#include <QString>
#include <vector>

namespace drelk {

struct GridRow;

struct PartFieldSpec {
    const char* key;
    const char* label;
    int width;
};

struct PartGroup {
    const char* label;
    std::vector<PartFieldSpec> fields;
};

// Name, Plasticity / grading, Colour, Minor components, Structure and origin.
const std::vector<PartGroup>& descriptionPartGroups();

struct DescriptionHeading {
    // "New stratum" for the untouched blank row, else "Stratum " + its position.
    QString caption;
    // The description when typed by hand or when the parts write nothing, else what the
    // parts write.
    QString text;
    bool overridden = false;
    // Not typed by hand, no parts, and a description that is not blank.
    bool hint = false;

    bool operator==(const DescriptionHeading&) const = default;
};

// The heading of the row at that index of its grid.
DescriptionHeading descriptionHeading(const GridRow& row, int index);

} // namespace drelk
