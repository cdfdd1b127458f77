/*
 * Turns one stratum row into what the description form shows. One function hands out a fixed table
 * of part groups that drives the layout of the inputs; the other reads the row's working values
 * and decides which text, caption and hint stand above them. Neither keeps state about a row, so
 * the heading has to be asked for again after each edit.
 */
#include "app/desktop/description_builder/description_form.h"

#include "app/grid/grid_row.h"
#include "app/log/soil_description.h"
#include "core/src/json_values.h"

namespace drelk {

const std::vector<PartGroup>& descriptionPartGroups()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<PartGroup> groups = {
        {"Name",
         {{"classification_code", "Group symbol", 96},
          {"description_parts.qualifier", "Qualifier", 110},
          {"description_parts.soil", "Soil", 130}}},
        {"Plasticity / grading",
         {{"description_parts.plasticity", "Plasticity", 110}, {"description_parts.grading", "Grading", 190}}},
        {"Colour",
         {{"description_parts.colour_shade", "Shade", 96},
          {"description_parts.colour_tint", "Tint", 100},
          {"description_parts.colour_main", "Colour", 100},
          {"description_parts.colour_link", "Link", 90},
          {"description_parts.colour_shade_2", "Shade 2", 96},
          {"description_parts.colour_tint_2", "Tint 2", 100},
          {"description_parts.colour_main_2", "Colour 2", 100}}},
        {"Minor components", {{"description_parts.minor", "with, some, trace…", 420}}},
        {"Structure and origin",
         {{"description_parts.structure", "Structure", 200},
          {"description_parts.additional", "Additional observations", 260},
          {"description_parts.origin", "Origin", 170}}},
    };
    return groups;
}

DescriptionHeading descriptionHeading(const GridRow& row, int index)
{
    const Json& working = row.working();
    const Json& parts = kit::mapAt(working, "description_parts");
    const bool hasParts = SoilDescription::hasParts(parts);
    // The group symbol lies outside the parts map, so it is fetched separately and handed to the
    // composer; a row without one passes a null value.
    const Json* code = valueAtPath(working, QStringLiteral("classification_code"));
    const QString composed = hasParts ? SoilDescription::compose(parts, code ? *code : Json()) : QString();
    const QString description = kit::textOr(working, "description");
    DescriptionHeading heading;
    // The index counts from zero, so index 2 reads "Stratum 3". A blank row gets its number as
    // soon as it is dirty, even before it has a uuid.
    heading.caption = !row.uuid && !row.dirty() ? QStringLiteral("New stratum") : QStringLiteral("Stratum %1").arg(index + 1);
    heading.overridden = kit::flag(working, "description_overridden");
    // Parts that compose to nothing fall back to the stored description, so the heading doesn't go
    // blank over existing text.
    heading.text = heading.overridden || composed.isEmpty() ? description : composed;
    heading.hint = !heading.overridden && !hasParts && !description.trimmed().isEmpty();
    return heading;
}

} // namespace drelk
