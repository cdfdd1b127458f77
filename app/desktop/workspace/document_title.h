#pragma once
// The names of documents: the title of a hole document (its tab and its table's header)
// and the label of a table document's record type.

#include "app/data/rows_on_device.h"
#include "app/desktop/desktop_document.h"

#include "core/src/office/office_icon_data.h"

#include <QString>
#include <optional>
#include <unordered_map>

namespace drelk {

class Reference;

// The title of a document of a hole kind (details, table, photos, dcp, page, visualLog);
// the hole's name is its identifier, "…" when `hole` is null.
QString documentTitle(const DesktopDocument& document, const LocationOnDevice* hole, const Reference* reference);

// The label of a table document's record type: the preset name of its view when it has
// one the schema knows, else the record type's label; for a type the schema lacks, the
// record kind's plural; for a type no one knows, the type key itself.
QString tableLabel(const DesktopDocument& document, const Reference* reference);

// What the tab strip names documents by: holes by uuid, project names by project uuid
// (the investigations without a project under none), section names by section uuid.
struct TabNames {
    std::unordered_map<QString, LocationOnDevice> holes;
    std::vector<std::pair<std::optional<QString>, QString>> projects;
    std::unordered_map<QString, QString> sections;

    // The project's name; none when the project is not on the device.
    std::optional<QString> project(const std::optional<QString>& uuid) const;
};

// The title of a document's tab.
QString tabTitle(const DesktopDocument& document, const TabNames& names, const Reference* reference);

// The icon of a document's tab; kinds of one family share one.
kit::IconData tabIcon(DocumentKind kind);

} // namespace drelk
