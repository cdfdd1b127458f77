#pragma once
// What each of the five project types hides, as the project types dialog edits it: made
// once from the reference data's types (the workspace's or the built-ins), changed box
// by box, and written as the body the server takes.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace drelk {

// A command a project type may hide.
struct ProjectTypeTool {
    QString id;
    QString label;
};

class ProjectTypesModel {
public:
    enum class Set { tables, tests, tools };
    struct Hidden {
        QStringList tables;
        QStringList tests;
        QStringList tools;
    };

    // `projectTypes` is the reference data's "project_types" entry (any value).
    explicit ProjectTypesModel(const kit::Json& projectTypes);

    // Type key and built-in label, in the program's order.
    const std::vector<std::pair<QString, QString>>& types() const { return labels_; }
    // A box is ticked when its key is not hidden.
    bool shown(const QString& type, Set set, const QString& key) const;
    // Ticking removes the key; unticking adds it at the end of its set.
    void setShown(const QString& type, Set set, const QString& key, bool shown);
    const Hidden& hidden(const QString& type) const;

    // {"types": every type's three sets} or, with `defaults`, {"types": null}.
    kit::Json body(bool defaults) const;

private:
    QStringList& list(const QString& type, Set set);
    std::vector<std::pair<QString, QString>> labels_;
    std::vector<std::pair<QString, Hidden>> chosen_;
};

} // namespace drelk
