/*
 * Keeps the lists of hidden table, test and tool keys of each project type while they are edited.
 * The constructor copies them from the reference data; shown and setShown then read and change one
 * list through the same set selector, and body writes the whole state out. Asking for a type that
 * was not loaded throws std::invalid_argument.
 */
#include "app/desktop/settings/project_types_model.h"

#include "app/log/project_type.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

ProjectTypesModel::ProjectTypesModel(const kit::Json& projectTypes)
{
    for (const ProjectType& type : ProjectType::all(projectTypes)) {
        labels_.emplace_back(type.key, type.label);
        chosen_.emplace_back(type.key, Hidden {type.hiddenTables, type.hiddenTests, type.hiddenTools});
    }
}

const ProjectTypesModel::Hidden& ProjectTypesModel::hidden(const QString& type) const
{
    for (const auto& [key, sets] : chosen_)
        if (key == type)
            return sets;
    throw std::invalid_argument("No such project type.");
}

namespace {

// A template so that one selector serves both the const lists read by shown and the mutable ones
// handed out by list.
template <class Sets> auto& member(Sets& sets, ProjectTypesModel::Set set)
{
    using Set = ProjectTypesModel::Set;
    return set == Set::tables ? sets.tables : set == Set::tests ? sets.tests : sets.tools;
}

} // namespace

QStringList& ProjectTypesModel::list(const QString& type, Set set)
{
    for (auto& [key, sets] : chosen_)
        if (key == type)
            return member(sets, set);
    throw std::invalid_argument("No such project type.");
}

bool ProjectTypesModel::shown(const QString& type, Set set, const QString& key) const
{
    return !member(hidden(type), set).contains(key);
}

void ProjectTypesModel::setShown(const QString& type, Set set, const QString& key, bool shown)
{
    QStringList& keys = list(type, set);
    // Removing first keeps a key in the list at most once: hiding b in {b, c} gives {c, b},
    // however often it is repeated.
    keys.removeAll(key);
    if (!shown)
        keys << key;
}

kit::Json ProjectTypesModel::body(bool defaults) const
{
    if (defaults)
        return kit::Json {{"types", nullptr}};
    const auto array = [](const QStringList& keys) {
        // Starts as an array so that a type hiding nothing sends [] and not null.
        kit::Json out = kit::Json::array();
        for (const QString& key : keys)
            out.push_back(key.toStdString());
        return out;
    };
    kit::Json types = kit::Json::object();
    // Writes the lists as they stand, so loaded keys that setShown never touched go back
    // unchanged.
    for (const auto& [key, sets] : chosen_)
        types[key.toStdString()] = kit::Json {{"hidden_tables", array(sets.tables)}, {"hidden_tests", array(sets.tests)},
                                              {"hidden_tools", array(sets.tools)}};
    return kit::Json {{"types", types}};
}

} // namespace drelk
