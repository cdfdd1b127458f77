#pragma once
// The names of documents: the title of a hole document (its tab and its table's header)
// and the label of a table document's record type.

#include "app/desktop/desktop_document.h"

#include <QString>

namespace drelk {

struct LocationOnDevice;
class Reference;

// The title of a document of a hole kind (details, table, photos, dcp, page, visualLog);
// the hole's name is its identifier, "…" when `hole` is null.
QString documentTitle(const DesktopDocument& document, const LocationOnDevice* hole, const Reference* reference);

// The label of a table document's record type: the preset name of its view when it has
// one the schema knows, else the record type's label; for a type the schema lacks, the
// record kind's plural; for a type no one knows, the type key itself.
QString tableLabel(const DesktopDocument& document, const Reference* reference);

} // namespace drelk
