/*
 * Adapts the record table to samples by rewriting the layout it inherits: the laboratory standard
 * becomes a choice built from the reference data, and a column of results is added at the end. The
 * layout is kept until the schema or the standards change. readOnly and isOverride add the rules
 * for those two columns, and the rest comes from the base table.
 */
#include "app/grid/tables/sample_table.h"
#include "app/log/lab_spec_keys.h"

#include "app/grid/grid_row.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

RecordTypePtr withLabSpecs(const RecordTypeSchema& source, const Json& specs)
{
    Json map = source.json;
    Json fields = Json::array();
    for (const Json& field : kit::listAt(map, "fields")) {
        if (!field.is_object() || kit::textOr(field, "key") != labSpecField) {
            fields.push_back(field);
            continue;
        }
        const std::vector<const Json*> entries = kit::objectsIn(specs);
        // Skipping the field without adding it is what removes the column when there are no
        // standards to choose from.
        if (entries.empty())
            continue;
        Json choice = field;
        choice["kind"] = "choice";
        Json options = Json::array();
        // The option stores the standard's uuid and shows its name, so renaming a standard leaves
        // the samples' values valid.
        for (const Json* entry : entries)
            options.push_back({{"value", kit::toStdString(textOfValue(valueAtPath(*entry, QStringLiteral("uuid"))))},
                               {"label", kit::toStdString(textOfValue(valueAtPath(*entry, QStringLiteral("name"))))}});
        choice["options"] = std::move(options);
        fields.push_back(std::move(choice));
    }
    fields.push_back({{"key", "lab_results"}, {"label", "Lab results"}, {"kind", "text"}, {"derived", true}, {"width", 260}});
    map["fields"] = std::move(fields);
    return std::make_shared<const RecordTypeSchema>(RecordTypeSchema::fromJson(map));
}

} // namespace

SampleTable::SampleTable(FinalDepth finalDepth, const kit::Clock& clock)
    : RecordTable(QStringLiteral("samples"), Json::object(), std::move(finalDepth), {}, {}, clock)
{
}

RecordTypePtr SampleTable::layout(const Reference& reference) const
{
    RecordTypePtr source = RecordTable::layout(reference);
    if (!source)
        return nullptr;
    const Json& specs = kit::listAt(reference.json, labSpecList);
    // The schema is compared by pointer but the standards by value, because the standards can
    // change while the schema object stays the same.
    if (!made_ || made_->source != source || made_->labSpecs != specs)
        made_ = Made{source, specs, withLabSpecs(*source, specs)};
    return made_->layout;
}

bool SampleTable::readOnly(const FieldSpec& field, const Json& working, const Json* stored) const
{
    return field.key == QLatin1String("lab_results") || RecordTable::readOnly(field, working, stored);
}

bool SampleTable::isOverride(const FieldSpec& field, const Json& working) const
{
    // Absent, null and empty text all read as empty, so a cleared standard does not count as an
    // override.
    return field.key == labSpecField && !textOfValue(valueAtPath(working, labSpecField)).isEmpty();
}

} // namespace drelk
