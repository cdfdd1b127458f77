/*
 * Keeps laboratory results per hole in memory and brings them up to date in two steps. A refresh
 * first merges the stored copy into the cache when the hole has no entry yet, then replaces the
 * entry with the server's answer and stores that answer as JSON text. `put` and `refresh` both
 * write the cache through `keep`, which is silent, so each of them has to emit `changed` itself.
 */
#include "app/data/lab_results_service.h"

#include "app/db/app_database.h"
#include "core/src/api_exception.h"
#include "core/src/db/core_tables.h"
#include "core/src/json_values.h"

#include <QPointer>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

QString metaKey(const QString& holeUuid) { return QString::fromUtf8("lab_results:") + holeUuid; }

} // namespace

LabResultsService::LabResultsService(AppDatabase& database, ServerRequest request)
    : database_(database), request_(std::move(request))
{
}

LabResults LabResultsService::of(const QString& holeUuid) const
{
    for (const auto& [hole, results] : cache_)
        if (hole == holeUuid)
            return results;
    return {};
}

void LabResultsService::put(const QString& holeUuid, const LabResults& results)
{
    keep(holeUuid, of(holeUuid).merge(results));
    emit changed();
}

// Replaces the hole's whole entry or appends a new one, so a hole has at most one entry and `of`
// can stop at its first match.
void LabResultsService::keep(const QString& holeUuid, LabResults results)
{
    auto entry = std::find_if(cache_.begin(), cache_.end(), [&](const auto& e) { return e.first == holeUuid; });
    if (entry == cache_.end())
        cache_.emplace_back(holeUuid, std::move(results));
    else
        entry->second = std::move(results);
}

QCoro::Task<void> LabResultsService::refresh(QString holeUuid)
{
    // The service goes with the window's grids, which may close while the server is asked:
    // nothing of it is touched after a wait once it has gone.
    QPointer<LabResultsService> self(this);
    AppDatabase& database = database_;
    const bool cached = std::any_of(cache_.begin(), cache_.end(), [&](const auto& e) { return e.first == holeUuid; });
    if (!cached) {
        auto step0 = stored(database, holeUuid);
        std::optional<LabResults> copy = co_await std::move(step0);
        if (!self)
            co_return;
        // Merged rather than set, because `put` may have filled the entry while the stored copy
        // was being read.
        if (copy)
            put(holeUuid, *copy);
    }
    const QString path = QString::fromUtf8("/locations/") + holeUuid + QString::fromUtf8("/lab-results");
    kit::Json answer;
    try {
        auto request = request_(path, kit::ApiRequest());
        answer = co_await std::move(request);
    } catch (const kit::ApiException&) {
        co_return;
    }
    if (!self)
        co_return;
    // The answer replaces the entry instead of merging, so results that it lacks leave the cache,
    // even those just loaded from the stored copy.
    keep(holeUuid, LabResults::fromJson(answer));
    const QString key = metaKey(holeUuid), text = kit::toQString(answer.dump());
    auto step1 = kit::writeMeta(database, key, text);
    co_await std::move(step1);
    if (self)
        emit self->changed();
}

QCoro::Task<std::optional<LabResults>> LabResultsService::stored(AppDatabase& database, QString holeUuid)
{
    const QString key = metaKey(holeUuid);
    auto step2 = kit::readMeta(database, key);
    const std::optional<QString> text = co_await std::move(step2);
    if (!text)
        co_return std::nullopt;
    kit::Json document;
    try {
        document = kit::parseJson(kit::toStdString(*text));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // Outside the try block: text that is not JSON gives nothing, but an exception from `fromJson`
    // reaches the caller.
    co_return LabResults::fromJson(document);
}

} // namespace drelk
