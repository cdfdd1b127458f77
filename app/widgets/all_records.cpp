/*
 * Keeps the latest record map of one hole: each answer from the repository replaces it and then
 * emits changed().
 */
#include "app/widgets/all_records.h"

#include "app/data/repository.h"

namespace drelk {

AllRecords::AllRecords(Repository& repository, QObject* parent) : QObject(parent), repository_(repository) {}

void AllRecords::watch(const QString& locationUuid)
{
    // Without watching_, a first watch of an empty uuid would return here.
    if (watching_ && locationUuid == locationUuid_)
        return;
    watching_ = true;
    locationUuid_ = locationUuid;
    records_ = kit::Json::object();
    subscription_ = repository_.watchAllRecords(locationUuid, [this](const kit::Json& records) {
        records_ = records;
        emit changed();
    });
}

} // namespace drelk
