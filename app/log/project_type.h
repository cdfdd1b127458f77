#pragma once
// Project types: which record tables, test types and desktop commands a kind of project
// leaves out. Five built-in types; the workspace may override the hidden sets of each
// (the reference document's "project_types"), but cannot add a type.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

class LogOptions;

struct ProjectType {
    QString key;
    QString label;
    QString description;
    QStringList hiddenTables;
    QStringList hiddenTests;
    QStringList hiddenTools;

    // The five types in built-in order, each replaced by the workspace's override
    // when the override value holds an object under its key.
    static std::vector<ProjectType> all(const kit::Json& overrides);
    // The type the options name; the geotechnical type for none or an unknown key.
    static ProjectType of(const LogOptions& options, const kit::Json& overrides);

    // The override object: "hidden_tables", "hidden_tests", "hidden_tools".
    kit::Json toJson() const;
};

} // namespace drelk
