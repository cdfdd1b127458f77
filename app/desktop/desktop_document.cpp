/*
 * Gives a tab its identity and its stored form. Kinds are translated to and from names through one
 * table, which both the id and the JSON rely on. Reading is strict about the kind and the optional
 * texts and gives up the whole entry on a mismatch, so a caller gets either a complete document or
 * none.
 */
#include "app/desktop/desktop_document.h"

#include "core/src/json_values.h"

#include <array>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Indexed by the enumerator's value, so the order must match DocumentKind exactly: table is 1 and
// finds "table" here. A new kind needs its name at the same position and a larger array size.
// Renaming an entry makes stored tabs of that kind unreadable.
constexpr std::array<const char*, 17> kindNames = {"details", "table", "photos", "dcp", "projects", "project", "holes",
    "page", "visualLog", "siteMap", "charts", "summary", "site3d", "section", "fence", "materialSymbols",
    "projectTable"};

// An optional text field: absent or null gives none; a value of another type makes the
// whole entry unreadable.
bool readOptionalText(const kit::Json& map, const char* key, std::optional<QString>& out)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = kit::toQString(it->get<std::string>());
    return true;
}

} // namespace

QString documentKindName(DocumentKind kind) { return QString::fromLatin1(kindNames[size_t(kind)]); }

std::optional<DocumentKind> documentKindNamed(const QString& name)
{
    // The comparison is exact, including case, so "sitemap" does not find "siteMap".
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (name == QLatin1String(kindNames[i]))
            return DocumentKind(i);
    return std::nullopt;
}

QString DesktopDocument::id() const
{
    // An absent record type or project leaves its slot empty but keeps the slashes, so the
    // positions stay fixed. Absent and empty therefore give the same id for these two.
    QString out = locationUuid + u'/' + documentKindName(kind) + u'/' + recordType.value_or(QString()) + u'/'
        + projectUuid.value_or(QString());
    // Unlike the slots above, an empty view still adds its slash, so it differs from no view at
    // all.
    if (view)
        out += u'/' + *view;
    return out;
}

bool DesktopDocument::isHole() const
{
    switch (kind) {
    case DocumentKind::details:
    case DocumentKind::table:
    case DocumentKind::photos:
    case DocumentKind::dcp:
    case DocumentKind::page:
    case DocumentKind::visualLog:
        return true;
    default:
        return false;
    }
}

kit::Json DesktopDocument::toJson() const
{
    kit::Json out = kit::Json::object();
    out["kind"] = kit::toStdString(documentKindName(kind));
    out["location_uuid"] = kit::toStdString(locationUuid);
    // Unset fields are left out instead of written as null; the reader accepts both.
    if (recordType)
        out["record_type"] = kit::toStdString(*recordType);
    if (projectUuid)
        out["project_uuid"] = kit::toStdString(*projectUuid);
    if (view)
        out["view"] = kit::toStdString(*view);
    return out;
}

std::optional<DesktopDocument> DesktopDocument::fromJson(const kit::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto kindAt = value.find("kind");
    if (kindAt == value.end() || !kindAt->is_string())
        return std::nullopt;
    auto kind = documentKindNamed(kit::toQString(kindAt->get<std::string>()));
    if (!kind)
        return std::nullopt;
    DesktopDocument document{.kind = *kind};
    // More lenient than the optional fields: a value that is not a string is converted to text and
    // does not reject the entry.
    if (auto location = value.find("location_uuid"); location != value.end() && !location->is_null())
        document.locationUuid = location->is_string() ? kit::toQString(location->get<std::string>()) : kit::jsonText(*location);
    if (!readOptionalText(value, "record_type", document.recordType)
        || !readOptionalText(value, "project_uuid", document.projectUuid) || !readOptionalText(value, "view", document.view))
        return std::nullopt;
    return document;
}

} // namespace drelk
