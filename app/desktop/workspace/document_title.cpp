/*
 * Turns a document into the text and icon of its tab, switching on the document's kind and keeping
 * no state. tabTitle() is the entry for the strip: it finds the hole row and passes hole documents
 * on to documentTitle(), and names the other kinds itself. Both take table labels from
 * tableLabel(). Names not found give way to placeholders, so a title can be built before any row
 * has arrived.
 */
#include "app/desktop/workspace/document_title.h"

#include "app/data/rows_on_device.h"
#include "app/desktop/project_explorer/build_tree.h"
#include "app/log/record_kind.h"
#include "app/log/reference.h"
#include "core/src/office/office_icons.h"

namespace drelk {

// The kind's own word comes first and the hole's name after it, except for details, where the name
// leads: a hole named BH1 gives "BH1 details" but "Photos · BH1".
QString documentTitle(const DesktopDocument& document, const LocationOnDevice* hole, const Reference* reference)
{
    const QString name = hole ? hole->identifier() : QStringLiteral("…");
    switch (document.kind) {
    case DocumentKind::details:
        return name + QStringLiteral(" details");
    case DocumentKind::table:
        return tableLabel(document, reference) + QStringLiteral(" · ") + name;
    case DocumentKind::photos:
        return QStringLiteral("Photos · ") + name;
    case DocumentKind::dcp:
        return QStringLiteral("DCP · ") + name;
    // The page and visualLog kinds both land here and share one title.
    default:
        return QStringLiteral("Log sheet · ") + name;
    }
}

QString tableLabel(const DesktopDocument& document, const Reference* reference)
{
    const QString key = document.recordType.value_or(QString());
    // Both the reference and its schema may be null; either way the search goes on among the
    // built-in record kinds below.
    if (const RecordTypePtr type = reference && reference->schema ? reference->schema->type(key) : nullptr) {
        // A view value the type does not list falls through to the type's plain label.
        if (document.view) {
            for (const SchemaView& view : type->views)
                if (view.value == *document.view)
                    return viewLabel(*type, view);
        }
        return type->label;
    }
    for (const RecordKind& kind : RecordKind::all())
        if (kind.key == key)
            return kind.plural;
    return key;
}

// Two empty optionals compare equal, so asking with no uuid finds the entry of the investigations
// without a project. The first match wins.
std::optional<QString> TabNames::project(const std::optional<QString>& uuid) const
{
    for (const auto& [key, name] : projects)
        if (key == uuid)
            return name;
    return std::nullopt;
}

QString tabTitle(const DesktopDocument& document, const TabNames& names, const Reference* reference)
{
    if (document.isHole()) {
        const auto hole = names.holes.find(document.locationUuid);
        return documentTitle(document, hole == names.holes.end() ? nullptr : &hole->second, reference);
    }
    // The lower-case fallback is for use after a prefix, as in "Holes · project"; a project's own
    // tab falls back to the capitalised word instead.
    const QString project = names.project(document.projectUuid).value_or(QStringLiteral("project"));
    // Section and fence documents carry their section's uuid in recordType, the field that holds a
    // type key for tables.
    const auto section = [&]() -> std::optional<QString> {
        const auto found = names.sections.find(document.recordType.value_or(QString()));
        return found == names.sections.end() ? std::nullopt : std::optional(found->second);
    };
    switch (document.kind) {
    case DocumentKind::projects:
        return QStringLiteral("Projects");
    case DocumentKind::project:
        return names.project(document.projectUuid).value_or(QStringLiteral("Project"));
    case DocumentKind::holes:
        return QStringLiteral("Holes · ") + project;
    case DocumentKind::projectTable:
        return tableLabel(document, reference) + QStringLiteral(" · all holes");
    case DocumentKind::siteMap:
        return QStringLiteral("Site map · ") + project;
    case DocumentKind::charts:
        return QStringLiteral("Charts · ") + project;
    case DocumentKind::summary:
        return QStringLiteral("Summary · ") + project;
    case DocumentKind::site3d:
        return QStringLiteral("3D view · ") + project;
    case DocumentKind::section:
        return QStringLiteral("Section ") + section().value_or(QString());
    case DocumentKind::fence:
        return section().value_or(QStringLiteral("Fence"));
    default:
        return QStringLiteral("Material Symbols");
    }
}

// The switch has no default, so a compiler can warn when a new kind lacks a case; the return after
// it serves values without one.
kit::IconData tabIcon(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::details:
        return kit::icons::mapPin();
    case DocumentKind::table:
    case DocumentKind::holes:
    case DocumentKind::projectTable:
    case DocumentKind::dcp:
        return kit::icons::table();
    case DocumentKind::photos:
        return kit::icons::photo();
    case DocumentKind::page:
    case DocumentKind::visualLog:
        return kit::icons::stack2();
    case DocumentKind::siteMap:
        return kit::icons::map();
    case DocumentKind::charts:
        return kit::icons::chartLine();
    case DocumentKind::summary:
        return kit::icons::fileCheck();
    case DocumentKind::site3d:
    case DocumentKind::fence:
        return kit::icons::box();
    case DocumentKind::section:
        return kit::icons::chartAreaLine();
    case DocumentKind::projects:
        return kit::icons::folders();
    case DocumentKind::project:
        return kit::icons::folderOpen();
    case DocumentKind::materialSymbols:
        return kit::icons::texture();
    }
    return kit::icons::file();
}

} // namespace drelk
