#include "app/sync/claim_keeper.h"

#include "app/db/app_database.h"
#include "app/log/iso_time.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"

#include <QPointer>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

QString claimPath(const QString& holeUuid) { return QString::fromUtf8("/locations/") + holeUuid + QString::fromUtf8("/claim"); }

kit::ApiRequest requestOf(const char* method)
{
    kit::ApiRequest request;
    request.method = method;
    return request;
}

std::optional<QDateTime> expiryOf(const kit::Json& body)
{
    const std::optional<QString> text = kit::readString(body, "expires_at");
    if (!text)
        return std::nullopt;
    auto moment = parseIsoMoment(*text);
    return moment ? std::optional<QDateTime>(moment->toUTC()) : std::nullopt;
}

void storeClaim(AppDatabase& db, kit::Connection& c, const QString& uuid, long long locationId, const QString& deviceUuid,
                const QString& deviceName, const std::optional<QDateTime>& expiresAt)
{
    ClaimsCompanion row = ClaimsCompanion::insert(uuid, locationId);
    row.deviceUuid = deviceUuid;
    row.deviceName = deviceName;
    row.expiresAt = expiresAt;
    db.claims().insertOnConflictUpdate(c, row);
}

// The changes of hole ?1 and of its records, in SQL over the mutations table.
const std::string changesOfHole = "(uuid IN (SELECT ?1 UNION ALL SELECT uuid FROM log_records WHERE location_uuid = ?1) "
                                  "OR parent_uuid IN (SELECT ?1 UNION ALL SELECT uuid FROM log_records "
                                  "WHERE location_uuid = ?1))";

// Holds back the hole's pending changes, its own and its records', while `holder` holds
// the hole: each takes the verdict the server gives such a change, so it is not sent and
// waits in the review, where the user tries it again once the hold ends or discards it.
// Locking and unlocking the hole go through, as the server lets them.
void holdBackChanges(kit::Connection& c, const QString& holeUuid, const QString& holder)
{
    c.execute("UPDATE mutations SET status = 'rejected_locked', attempts = attempts + 1, result = json_object("
              "'client_operation_id', client_operation_id, 'status', 'rejected_locked', 'reason', 'held_elsewhere', "
              "'held_by_device', ?2, 'message', ?3) WHERE status = 'pending' AND " + changesOfHole +
              " AND NOT (uuid = ?1 AND coalesce(json_type(attributes, '$.is_locked'), '') IN ('true', 'false'))",
              {holeUuid, holder, QString::fromUtf8("This hole is held by ") + holder + QString::fromUtf8(".")});
}

// The changes held back while another device held the hole (here or by the server's
// verdict) may go now that this device holds it.
void sendHeldBackChanges(kit::Connection& c, const QString& holeUuid)
{
    c.execute("UPDATE mutations SET status = 'pending', result = NULL WHERE status = 'rejected_locked' AND "
              "json_extract(result, '$.reason') = 'held_elsewhere' AND " + changesOfHole,
              {holeUuid});
}

// Runs a started task to its end without anyone waiting for it; its failure is logged.
void detach(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception& failure) {
            qWarning("Claim keeper: %s", failure.what());
        }
    }(std::move(task));
}

} // namespace

ClaimKeeper::ClaimKeeper(AppDatabase& database, ServerRequest request, ClaimSyncEngine& engine, QString deviceName_,
                         QString deviceUuid_, kit::Clock& clock)
    : deviceUuid(std::move(deviceUuid_)), deviceName(std::move(deviceName_)), database_(database),
      request_(std::move(request)), engine_(engine), clock_(clock)
{
    engineSubscription_ = engine_.onChanged([this] { detach(afterSync()); });
}

ClaimKeeper::~ClaimKeeper() = default;

QCoro::Task<std::optional<Location>> ClaimKeeper::hole(QString uuid)
{
    auto step0 = database_.call(
        [this, uuid](kit::Connection& c) { return database_.locations().single(c, kit::Condition::equals("uuid", uuid)); });
    co_return co_await std::move(step0);
}

QCoro::Task<void> ClaimKeeper::take(Location hole)
{
    if (!hole.serverId)
        co_return;
    const long long serverId = *hole.serverId;
    releaseAfterSync_.removeAll(hole.uuid);
    QPointer<ClaimKeeper> self(this);
    kit::Json answer;
    std::optional<kit::Json> refusal; // the body of a 409
    try {
        const QString path = claimPath(hole.uuid);
        auto request = request_(path, requestOf("POST"));
        answer = co_await std::move(request);
    } catch (const kit::OfflineException&) {
        co_return;
    } catch (const kit::ApiException& failure) {
        if (failure.statusCode != 409)
            co_return;
        refusal = failure.data ? *failure.data : kit::Json::object();
    }
    if (!self)
        co_return;
    const QString holeUuid = hole.uuid;
    // The queued work takes the database, not the keeper: the database runs what is
    // queued before it goes, and the keeper may go first.
    auto step1 = database_.transaction([=, &database = database_, device = deviceUuid, name = deviceName](
                                           kit::Connection& c) {
        if (!refusal) {
            // This device's claim replaces whatever hold the hole showed before.
            database.claims().remove(c, kit::Condition::equals("location_id", serverId));
            storeClaim(database, c, kit::textOr(answer, "uuid"), serverId, device, name, expiryOf(answer));
            sendHeldBackChanges(c, holeUuid);
            return;
        }
        const QString holder = kit::readString(*refusal, "held_by_device").value_or(QString::fromUtf8("another device"));
        database.claims().remove(c, kit::Condition::equals("location_id", serverId));
        storeClaim(database, c, QString::fromUtf8("held-") + holeUuid, serverId, QString::fromUtf8("another-device"), holder,
                   expiryOf(*refusal));
        // Changes saved before the refusal came back must not override the other device's hold.
        holdBackChanges(c, holeUuid, holder);
    });
    co_await std::move(step1);
    if (refusal && self) {
        // Another device holds the hole: this device is not editing it, and has nothing to give back.
        std::erase_if(editing_, [&](const auto& e) { return e.first == holeUuid; });
        releaseAfterSync_.removeAll(holeUuid);
        emit changed();
    }
}

QCoro::Task<void> ClaimKeeper::edited(QString holeUuid)
{
    // Queued before anything is awaited, so that no push takes the change first.
    auto holding = holdBackIfHeld(holeUuid);
    if (!idleRelease) {
        co_await std::move(holding);
        co_return;
    }
    const bool already = editing(holeUuid);
    // The timer is restarted before anything is awaited, so a burst of edits takes one claim.
    QPointer<ClaimKeeper> self(this);
    auto timer = clock_.after(*idleRelease, [self, holeUuid] {
        if (self)
            detach(self->release(holeUuid));
    });
    auto entry = std::find_if(editing_.begin(), editing_.end(), [&](const auto& e) { return e.first == holeUuid; });
    if (entry == editing_.end())
        editing_.emplace_back(holeUuid, std::move(timer));
    else
        entry->second = std::move(timer);
    releaseAfterSync_.removeAll(holeUuid);
    if (already) {
        co_await std::move(holding);
        co_return;
    }
    emit changed();
    // A hold already known here is not asked for again at every edit: the server would
    // refuse each one. The hole is asked for once a pull shows the hold ended.
    const std::optional<Location> row = co_await std::move(holding);
    if (!self)
        co_return;
    if (!row) {
        std::erase_if(editing_, [&](const auto& e) { return e.first == holeUuid; });
        emit changed();
        co_return;
    }
    auto taking = take(*row);
    co_await std::move(taking);
}

QCoro::Task<std::optional<Location>> ClaimKeeper::holdBackIfHeld(QString holeUuid)
{
    auto step = database_.call([&database = database_, holeUuid, device = deviceUuid, now = clock_.now()](
                                   kit::Connection& c) -> std::optional<Location> {
        auto hole = database.locations().single(c, kit::Condition::equals("uuid", holeUuid));
        if (!hole || !hole->serverId)
            return hole;
        for (const Claim& claim : database.claims().select(c, kit::Condition::equals("location_id", *hole->serverId))) {
            const bool live = !claim.expiresAt || *claim.expiresAt > now;
            if (live && claim.deviceUuid != device) {
                holdBackChanges(c, holeUuid, claim.deviceName.value_or(QString::fromUtf8("another device")));
                return std::nullopt;
            }
        }
        return hole;
    });
    try {
        co_return co_await std::move(step);
    } catch (const std::exception& failure) {
        qWarning("Claim keeper: %s", failure.what());
        co_return std::nullopt;
    }
}

QCoro::Task<void> ClaimKeeper::release(QString holeUuid)
{
    std::erase_if(editing_, [&](const auto& e) { return e.first == holeUuid; });
    emit changed();
    QPointer<ClaimKeeper> self(this);
    auto step6 = hole(holeUuid);
    auto row = co_await std::move(step6);
    if (row && self)
        releaseWhenSynced(*row);
}

void ClaimKeeper::releaseWhenSynced(const Location& hole)
{
    if (!hole.serverId)
        return;
    if (!releaseAfterSync_.contains(hole.uuid))
        releaseAfterSync_ << hole.uuid;
    engine_.scheduleSync(std::chrono::milliseconds(500));
}

void ClaimKeeper::releaseAllEditing()
{
    QStringList holes;
    for (const auto& entry : editing_)
        holes << entry.first;
    for (const QString& uuid : holes)
        detach(release(uuid));
}

QCoro::Task<void> ClaimKeeper::releaseEverything()
{
    QPointer<ClaimKeeper> self(this);
    QStringList holes = releaseAfterSync_;
    for (const auto& entry : editing_)
        if (!holes.contains(entry.first))
            holes << entry.first;
    editing_.clear();
    releaseAfterSync_.clear();
    emit changed();
    // The holes whose claim rows are this device's, though no edit of this run took them.
    auto reading = database_.call([&database = database_, device = deviceUuid](kit::Connection& c) {
        QStringList owned;
        for (const Claim& claim : database.claims().select(c, kit::Condition::equals("device_uuid", device)))
            if (auto row = database.locations().single(c, kit::Condition::equals("server_id", claim.locationId)))
                owned << row->uuid;
        return owned;
    });
    for (const QString& uuid : co_await std::move(reading))
        if (!holes.contains(uuid))
            holes << uuid;
    for (const QString& holeUuid : holes) {
        if (!self)
            co_return;
        auto row = hole(holeUuid);
        const std::optional<Location> found = co_await std::move(row);
        if (!self)
            co_return;
        if (!found || !found->serverId)
            continue;
        try {
            const QString path = claimPath(holeUuid);
            auto request = request_(path, requestOf("DELETE"));
            co_await std::move(request);
        } catch (const kit::ApiException&) {
            // The claim ends with its expiry on the server.
        }
        if (!self)
            co_return;
        const long long serverId = *found->serverId;
        auto removing = database_.call([&database = database_, serverId, device = deviceUuid](kit::Connection& c) {
            database.claims().remove(c, kit::Condition::equals("location_id", serverId)
                && kit::Condition::equals("device_uuid", device));
        });
        co_await std::move(removing);
    }
}

bool ClaimKeeper::editing(const QString& holeUuid) const
{
    return std::any_of(editing_.begin(), editing_.end(), [&](const auto& e) { return e.first == holeUuid; });
}

void ClaimKeeper::dispose()
{
    engineSubscription_.cancel();
    editing_.clear();
}

QCoro::Task<void> ClaimKeeper::afterSync()
{
    if (engine_.syncing() || engine_.offline() || releaseAfterSync_.isEmpty())
        co_return;
    // The keeper may go while a request is on its way (a sign-out, the program closing):
    // nothing after an await touches it unless it is still there.
    QPointer<ClaimKeeper> self(this);
    AppDatabase& database = database_;
    const QStringList holes = releaseAfterSync_;
    for (const QString& holeUuid : holes) {
        struct State {
            long long pending = 0;
            std::optional<Location> hole;
            std::optional<Claim> claim;
        };
        auto step2 = database.call([&database, holeUuid](kit::Connection& c) {
            State out;
            const auto count = c.queryValue("SELECT COUNT(*) FROM mutations WHERE status = 'pending' AND " + changesOfHole,
                                            {holeUuid});
            out.pending = count ? std::get<long long>(count->variant()) : 0;
            out.hole = database.locations().single(c, kit::Condition::equals("uuid", holeUuid));
            if (out.hole && out.hole->serverId) {
                auto claims = database.claims().select(c, kit::Condition::equals("location_id", *out.hole->serverId));
                if (!claims.empty())
                    out.claim = claims.back();
            }
            return out;
        });
        const State state = co_await std::move(step2);
        if (!self)
            co_return;
        if (state.pending > 0)
            continue;
        if (!state.hole || !state.hole->serverId || (state.claim && state.claim->deviceUuid != deviceUuid)) {
            releaseAfterSync_.removeAll(holeUuid);
            continue;
        }
        bool returned = true;
        try {
            const QString path = claimPath(holeUuid);
            auto request = request_(path, requestOf("DELETE"));
            co_await std::move(request);
        } catch (const kit::ApiException&) {
            returned = false; // tried again at the next notification
        }
        if (!self)
            co_return;
        if (!returned)
            continue;
        const long long serverId = *state.hole->serverId;
        auto step3 = database.call(
            [&database, serverId](kit::Connection& c) { database.claims().remove(c, kit::Condition::equals("location_id", serverId)); });
        co_await std::move(step3);
        if (!self)
            co_return;
        releaseAfterSync_.removeAll(holeUuid);
    }
}

} // namespace drelk
