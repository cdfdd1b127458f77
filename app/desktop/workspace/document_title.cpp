#include "app/desktop/workspace/document_title.h"

#include "app/data/rows_on_device.h"
#include "app/log/record_kind.h"
#include "app/log/reference.h"

namespace drelk {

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
    default:
        return QStringLiteral("Log sheet · ") + name;
    }
}

QString tableLabel(const DesktopDocument& document, const Reference* reference)
{
    const QString key = document.recordType.value_or(QString());
    if (const RecordTypePtr type = reference && reference->schema ? reference->schema->type(key) : nullptr) {
        if (document.view) {
            for (const SchemaView& view : type->views)
                if (view.value == *document.view)
                    return view.preset;
        }
        return type->label;
    }
    for (const RecordKind& kind : RecordKind::all())
        if (kind.key == key)
            return kind.plural;
    return key;
}

} // namespace drelk
