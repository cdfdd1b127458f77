/*
 * Turns a reference document into live state in two stages. First everything is read and checked
 * into a temporary value, where a bad document throws; then the pointer is swapped, the
 * process-wide settings are written and listeners are told. The bundled schema takes the same
 * path, by replacing the data with the document already held.
 */
#include "app/log/reference_store.h"

#include "app/log/region_dates.h"
#include "app/log/soil_description.h"
#include "core/src/json_values.h"

#include <QFile>

// Stays outside the namespace: Q_INIT_RESOURCE declares an external function, which inside drelk
// would get the wrong name and fail to link.
static void initSchemaResource() { Q_INIT_RESOURCE(record_schema); }

namespace drelk {

// Starts from an empty document, so reference() is not null before the first load.
ReferenceStore::ReferenceStore(QObject* parent)
    : QObject(parent)
    , reference_(std::make_shared<const Reference>(Json::object()))
    , fallbackSchema_(RecordSchema::empty())
{
}

void ReferenceStore::loadBundledSchema()
{
    initSchemaResource();
    QFile file(QStringLiteral(":/assets/record_schema.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    RecordSchemaPtr schema;
    try {
        const Json document = kit::parseJson(file.readAll().toStdString());
        if (!document.is_object())
            return;
        schema = RecordSchema::fromJson(document);
    } catch (const std::exception&) {
        return;
    }
    // Set before the replacement, which hands this member to the new Reference.
    fallbackSchema_ = schema;
    replace(reference_->json);
}

namespace {

// Everything a document sets, read and checked before any of it takes effect.
struct TakenReference {
    std::shared_ptr<const Reference> reference;
    QString dateFormat;
    DateLocale locale;
};

TakenReference take(const Json& document, RecordSchemaPtr fallbackSchema)
{
    const Json doc = document.is_object() ? document : Json::object();
    auto reference = std::make_shared<const Reference>(doc, std::move(fallbackSchema));
    const Json& region = kit::mapAt(doc, "region");
    QString dateFormat = kit::strictString(region, "date_format").value_or(QStringLiteral("d M Y"));
    const DateLocale locale = RegionDates::localeOf(kit::strictString(region, "locale"));
    return {std::move(reference), std::move(dateFormat), locale};
}

} // namespace

void ReferenceStore::replace(const Json& document)
{
    TakenReference next = take(document, fallbackSchema_);
    // `document` may live inside the old Reference (loadBundledSchema passes its json), so it must
    // not be read after this swap.
    reference_ = std::move(next.reference);
    SoilDescription::setStandard(SoilDescription::standardForRegion(reference_->region()));
    RegionDates::setDateFormat(next.dateFormat);
    RegionDates::setLocale(next.locale);
    // Comes last, so listeners read the new data and settings together.
    emit changed();
}

void ReferenceStore::check(const Json& document)
{
    take(document, nullptr);
}

} // namespace drelk
