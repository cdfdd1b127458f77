#include "core/src/sync/mutation_queue.h"

#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_adapter.h"

#include <QUuid>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace kit {

namespace {

constexpr const char* selectPending = R"(SELECT * FROM "mutations" WHERE "status" = 'pending'
                                         ORDER BY "created_at", rowid LIMIT ?)";

// The oldest pending mutation of each row: a row's later one waits for the next batch,
// where it follows the version the first one's verdict gave (sent together, the server
// would find it made on a version the first had already replaced).
constexpr const char* selectFirstPendingOfEachRow = R"(SELECT * FROM "mutations" m WHERE "status" = 'pending'
    AND NOT EXISTS (SELECT 1 FROM "mutations" e WHERE e."uuid" = m."uuid" AND e."status" = 'pending'
                    AND (e."created_at" < m."created_at" OR (e."created_at" = m."created_at" AND e.rowid < m.rowid)))
    ORDER BY "created_at", rowid LIMIT ?)";

std::vector<Mutation> readMutations(Connection& c, std::string_view sql, const SqlValues& values)
{
    std::vector<Mutation> out;
    c.query(sql, values, [&out](const SqlRow& row) { out.push_back(Mutation::read(row)); });
    return out;
}

// Adds `given` over `into`, key by key (a shallow merge).
void mergeInto(Json& into, const Json& given)
{
    for (const auto& [key, value] : given.items())
        into[key] = value;
}

// Lays `given` over the keys `into` already has, leaving the others out.
void mergeOverKnown(Json& into, const Json& given)
{
    for (const auto& [key, value] : given.items())
        if (into.contains(key))
            into[key] = value;
}

QString attributeText(const Json& attributes) { return encodeDocument(attributes); }

} // namespace

struct MutationQueue::InFlight {
    std::mutex mutex;
    std::unordered_set<QString> ids;

    bool contains(const QString& id)
    {
        std::lock_guard lock(mutex);
        return ids.contains(id);
    }
};

MutationQueue::MutationQueue(SyncDatabase& database, Clock& clock)
    : database_(database), clock_(clock), inFlight_(std::make_shared<InFlight>())
{
}

MutationQueue::~MutationQueue() = default;

QCoro::Task<void> MutationQueue::enqueue(QString operation, QString subjectType, QString uuid, Json attributes,
                                         MutationContext context)
{
    auto task = database_.transaction(
        [&](Connection& c) { enqueue(c, operation, subjectType, uuid, attributes, context); });
    co_await std::move(task);
}

void MutationQueue::enqueue(Connection& c, const QString& givenOperation, const QString& subjectType,
                            const QString& uuid, const Json& attributes, const MutationContext& context) const
{
    const QString operation = givenOperation == QLatin1String("create") || givenOperation == QLatin1String("delete")
                                  ? givenOperation
                                  : QStringLiteral("update");
    const bool isDelete = operation == QLatin1String("delete");
    c.transaction([&] {
        const auto rows = readMutations(c, R"(SELECT * FROM "mutations" WHERE "uuid" = ? ORDER BY rowid)", {uuid});

        // Fold the settled ones and the pending one not being sent, oldest first, into a
        // carried map. A mutation being sent is newer than the settled ones queued before
        // it: its values stay over theirs, or the carried older values, sent after it,
        // would overwrite it on the server.
        Json carried = Json::object();
        // A folded create the server never got (refused, or held back unsent), and one it
        // may have applied (sent, and its answer lost).
        bool foldedCreate = false;
        bool foldedCreateMaybeApplied = false;
        const Mutation* target = nullptr;
        const Mutation* sending = nullptr;
        for (const Mutation& m : rows) {
            if (m.status != QLatin1String("pending")) {
                mergeInto(carried, decodeDocument(m.attributes));
                if (m.operation == QLatin1String("create"))
                    (m.unanswered ? foldedCreateMaybeApplied : foldedCreate) = true;
                c.execute(R"(DELETE FROM "mutations" WHERE "client_operation_id" = ?)", {m.clientOperationId});
            } else if (m.unanswered || inFlight_->contains(m.clientOperationId)) {
                sending = sending ? sending : &m;
                mergeOverKnown(carried, decodeDocument(m.attributes));
            } else if (!target) {
                target = &m;
                mergeInto(carried, decodeDocument(m.attributes));
            }
        }

        if (target) {
            if (isDelete && target->operation == QLatin1String("create")) {
                c.execute(R"(DELETE FROM "mutations" WHERE "client_operation_id" = ?)", {target->clientOperationId});
                return;
            }
            const std::optional<long long> base = context.baseVersion ? context.baseVersion : target->baseVersion;
            if (isDelete) {
                c.execute(R"(UPDATE "mutations" SET "operation" = 'delete', "attributes" = '{}', "base_version" = ?
                             WHERE "client_operation_id" = ?)",
                          {base, target->clientOperationId});
                return;
            }
            // A row brought back after a pending delete is changed again on the server,
            // not deleted there.
            const bool wasDelete = target->operation == QLatin1String("delete");
            const bool isCreate = target->operation == QLatin1String("create");
            // The settled changes folded above go with it, each under the changes queued
            // after it: a settled change newer than the target (refused after the target
            // was queued while it was on its way) stays over the target's older values.
            Json merged = wasDelete ? Json::object() : std::move(carried);
            mergeInto(merged, attributes);
            c.execute(R"(UPDATE "mutations" SET "operation" = ?, "attributes" = ?, "base_version" = ?
                         WHERE "client_operation_id" = ?)",
                      {wasDelete ? QStringLiteral("update") : target->operation, attributeText(merged),
                       isCreate ? std::optional<long long>() : base, target->clientOperationId});
            return;
        }

        QString newOperation = operation;
        std::optional<long long> base = context.baseVersion;
        if (sending) {
            // The server gets the mutation in flight first; this change follows it.
            if (!isDelete)
                newOperation = QStringLiteral("update");
            if (!base && sending->operation != QLatin1String("create"))
                base = sending->baseVersion;
        } else if (foldedCreateMaybeApplied) {
            // The server may hold the row: a delete is sent (a row it never had is no
            // refusal), and a change goes as an update that makes the row where it lacks it.
            base = std::nullopt;
        } else if (foldedCreate) {
            if (isDelete)
                return; // The server never had the row.
            newOperation = QStringLiteral("create");
            base = std::nullopt;
        }
        Json merged = std::move(carried);
        mergeInto(merged, attributes);
        c.execute(R"(INSERT INTO "mutations" ("client_operation_id", "subject_type", "operation", "uuid",
                     "parent_uuid", "base_version", "attributes", "created_at") VALUES (?, ?, ?, ?, ?, ?, ?, ?))",
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), subjectType, newOperation, uuid,
                   context.parentUuid, base, isDelete ? QStringLiteral("{}") : attributeText(merged), clock_.now()});
    });
}

QCoro::Task<std::vector<Mutation>> MutationQueue::pending(int limit)
{
    auto task = database_.call(
        [limit](Connection& c) { return readMutations(c, selectPending, {limit}); });
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<Mutation>> MutationQueue::takeForPush(int limit)
{
    auto task = database_.call([limit, inFlight = inFlight_](Connection& c) {
        auto batch = readMutations(c, selectFirstPendingOfEachRow, {limit});
        std::lock_guard lock(inFlight->mutex);
        for (const Mutation& m : batch)
            inFlight->ids.insert(m.clientOperationId);
        return batch;
    });
    co_return co_await std::move(task);
}

void MutationQueue::finishPush(const QStringList& clientOperationIds)
{
    std::lock_guard lock(inFlight_->mutex);
    for (const QString& id : clientOperationIds)
        inFlight_->ids.erase(id);
}

QCoro::Task<void> MutationQueue::keepUnanswered(QStringList clientOperationIds)
{
    auto task = database_.transaction([clientOperationIds](Connection& c) {
        for (const QString& id : clientOperationIds)
            c.execute(R"(UPDATE "mutations" SET "unanswered" = 1 WHERE "client_operation_id" = ?)", {id});
    });
    co_await std::move(task);
}

QCoro::Task<bool> MutationQueue::hasPending(QString uuid)
{
    auto task = database_.call([uuid](Connection& c) { return hasPendingMutation(c, uuid); });
    co_return co_await std::move(task);
}

QCoro::Task<std::vector<Mutation>> MutationQueue::unresolved()
{
    auto task = database_.call([](Connection& c) {
        return readMutations(c, R"(SELECT * FROM "mutations" WHERE "status" <> 'pending' ORDER BY "created_at", rowid)",
                             {});
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> MutationQueue::discard(QString clientOperationId)
{
    auto task = database_.call([clientOperationId](Connection& c) {
        c.execute(R"(DELETE FROM "mutations" WHERE "client_operation_id" = ?)", {clientOperationId});
    });
    co_await std::move(task);
}

namespace {

Subscription watchCount(SyncDatabase& database, const char* sql, std::function<void(long long)> onCount)
{
    return database.watch<long long>(
        {QStringLiteral("mutations")},
        [sql](Connection& c) {
            const auto value = c.queryValue(sql);
            const auto* count = value ? std::get_if<long long>(&value->variant()) : nullptr;
            return count ? *count : 0LL;
        },
        std::move(onCount));
}

} // namespace

Subscription MutationQueue::watchPendingCount(std::function<void(long long)> onCount)
{
    return watchCount(database_, R"(SELECT count(*) FROM "mutations" WHERE "status" = 'pending')", std::move(onCount));
}

Subscription MutationQueue::watchUnresolvedCount(std::function<void(long long)> onCount)
{
    return watchCount(database_, R"(SELECT count(*) FROM "mutations" WHERE "status" <> 'pending')", std::move(onCount));
}

} // namespace kit
