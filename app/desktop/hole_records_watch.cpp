/*
 * Keeps one stream of records for a set of holes and starts another only when the sorted, joined
 * uuids differ from the last set. Each answer is stored before the callback runs, so the callback
 * already reads the new records.
 */
#include "app/desktop/hole_records_watch.h"

#include "app/data/repository.h"

#include <nlohmann/json.hpp>

namespace drelk {

HoleRecordsWatch::HoleRecordsWatch(Repository& repository, QStringList tables, std::function<void()> changed)
    : repository_(repository), tables_(std::move(tables)), changed_(std::move(changed)),
      records_(std::make_unique<kit::Json>(kit::Json::object()))
{
}

HoleRecordsWatch::~HoleRecordsWatch() = default;

void HoleRecordsWatch::watch(const QStringList& holeUuids)
{
    QStringList sorted = holeUuids;
    sorted.sort();
    const QString key = sorted.join(u',');
    // The flag lets a first call with no holes through, as its key is empty like the initial one.
    if (watched_ && key == key_)
        return;
    // Remembered before asking: the stream may answer at once, and that answer rebuilds.
    watched_ = true;
    key_ = key;
    ++queries_;
    *records_ = kit::Json::object();
    stream_ = repository_.watchRecordsOf(holeUuids, tables_, [this](const kit::Json& records) {
        *records_ = records;
        changed_();
    });
}

const kit::Json& HoleRecordsWatch::records() const { return *records_; }

} // namespace drelk
