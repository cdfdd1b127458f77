#pragma once
// One open tab of the desktop window: what it shows (a hole's table, a project's site
// map, the projects list, ...). Two documents are the same tab exactly when their ids
// are equal, so a document made anew for the same thing finds the open tab.

#include "core/src/json_fwd.h"

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace drelk {

// The stored name of a kind is its enumerator's name.
enum class DocumentKind {
    details,
    table,
    photos,
    dcp,
    projects,
    project,
    holes,
    page,
    visualLog,
    siteMap,
    charts,
    summary,
    site3d,
    section,
    fence,
    materialSymbols,
    projectTable,
};

QString documentKindName(DocumentKind kind);
std::optional<DocumentKind> documentKindNamed(const QString& name);

struct DesktopDocument {
    DocumentKind kind = DocumentKind::projects;
    // Empty for documents of no hole.
    QString locationUuid{};
    // The record type of a table or project table; the uuid of a section or fence.
    std::optional<QString> recordType{};
    std::optional<QString> projectUuid{};
    // A view of the record type, for tables and project tables.
    std::optional<QString> view{};

    // location "/" kind "/" record type "/" project, then "/" view only when set:
    // "H/table/strata/", "/siteMap//P", "H/table/strata//V".
    QString id() const;
    // details, table, photos, dcp, page and visualLog.
    bool isHole() const;

    bool operator==(const DesktopDocument& other) const { return id() == other.id(); }

    // "kind", "location_uuid", then "record_type", "project_uuid" and "view" when set.
    kit::Json toJson() const;
    // None unless a map whose "kind" names a kind and whose optional fields are texts
    // (or absent, or null); "location_uuid" is read as text, empty when absent.
    static std::optional<DesktopDocument> fromJson(const kit::Json& value);
};

inline size_t qHash(const DesktopDocument& document, size_t seed = 0) { return qHash(document.id(), seed); }

} // namespace drelk

template <>
struct std::hash<drelk::DesktopDocument> {
    size_t operator()(const drelk::DesktopDocument& document) const { return qHash(document.id()); }
};
