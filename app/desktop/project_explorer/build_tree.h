#pragma once
// The project tree as one flat list of rows in display order, built from scratch from the
// device's data, the expanded rows, the recent projects and the search text. Only the
// rows of expanded nodes are made, so a collapsed project costs one row.

#include "app/desktop/project_explorer/tree_node.h"
#include "core/src/json_fwd.h"

#include <QSet>
#include <QString>
#include <utility>
#include <vector>

namespace drelk {

class RecordSchema;
struct RecordTypeSchema;
struct SchemaView;

using HoleCountsByHole = std::vector<std::pair<QString, HoleCounts>>;
using TreeHoles = std::vector<std::pair<QString, std::vector<LocationOnDevice>>>;
using TreeSections = std::vector<std::pair<QString, std::vector<SectionOnDevice>>>;

// `projects` are in the chosen order; `recent` is the "Recent" block (empty for none);
// `projectTypes` is the reference data's "project_types" entry. Holes are read through
// their summaries, so no document of a hole is decoded here.
std::vector<TreeNode> buildTree(const HoleCountsByHole& counts, const QSet<QString>& expanded, const TreeHoles& holes,
                                const kit::Json& projectTypes, const std::vector<ProjectOnDevice>& projects,
                                const std::vector<ProjectOnDevice>& recent, const RecordSchema& schema,
                                const QString& search, const TreeSections& sections);

// The label of a view of a record type: the label of the view's value among the options
// of the type's view field (the test kind of a test), else the view's preset name.
QString viewLabel(const RecordTypeSchema& type, const SchemaView& view);

// The label of a project row: number (only once on the server) and name, joined by " · ".
QString treeProjectLabel(const ProjectOnDevice& project);

} // namespace drelk
