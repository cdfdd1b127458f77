#pragma once
// Matching of what is typed in a project form against what is known: the key a name is
// compared by, the workspace's client of a typed name, and the projects on this
// computer that look like the one being typed.

#include "app/data/rows_on_device.h"
#include "app/log/reference.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

// The text lower-cased, with everything but the ASCII letters and digits removed.
QString nameKey(const QString& text);

// The first client whose name has the key of `name`; none for an empty key.
std::optional<ClientRef> existingClient(const std::vector<ClientRef>& clients, const QString& name);

struct SimilarProject {
    ProjectOnDevice project;
    double score = 0;
};

// The projects (with a row) that score 0.5 or more against the typed site and name, best
// first (equal scores in the given order), at most 5.
std::vector<SimilarProject> similarProjects(const std::vector<ProjectOnDevice>& projects, const QString& site,
    const QString& name);

} // namespace drelk
