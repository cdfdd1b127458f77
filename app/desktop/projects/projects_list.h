#pragma once
// What the projects page lists: the projects that have a row on this computer, each with
// its number (none until the server numbers it), name, client, site and hole count, and
// the search over them.

#include "app/data/rows_on_device.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct ProjectListRow {
    QString uuid;
    // None until the project is on the server.
    std::optional<QString> number;
    QString name;
    QString client;
    QString site;
    long long holes = 0;
};

struct ProjectList {
    std::vector<ProjectListRow> rows;
    // Every project of the page, whatever the search.
    int total = 0;
};

using HolesOfInvestigations = std::vector<std::pair<QString, std::vector<LocationOnDevice>>>;

// Projects in the given order; `search` is matched trimmed and lower-cased against the
// number, name, client and site joined by blanks.
ProjectList listProjects(const std::vector<ProjectOnDevice>& projects, const HolesOfInvestigations& holes,
                         const QString& search);

} // namespace drelk
