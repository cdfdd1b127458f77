/*
 * Runs the exchange with the server: a run pushes the queued mutations, pulls rows, refreshes the
 * reference document and lets the adapter upload its files, in that order. `sync` keeps a single
 * run loop going; a caller that arrives meanwhile asks for another pass and waits for the same
 * loop. Verdicts and pulled rows are written in database transactions together with the position
 * and cursor they belong to. The flags and times held in memory are changed around those awaits
 * and announced with `changed`.
 */
#include "core/src/sync/sync_engine.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/db/connection.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation.h"

#include <QNetworkInformation>
#include <QUuid>
#include <QUrl>
#include <coroutine>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kit {

namespace {

const QString cursorKey = QStringLiteral("sync.cursor");
const QString lastSyncedKey = QStringLiteral("sync.last_synced_at");
const QString bootstrapKey = QStringLiteral("sync.bootstrap");
const QString bootstrapTagKey = QStringLiteral("sync.bootstrap_etag");
// Where the server's data stood at the last answer ("<lineage>:<change>"): sent with each
// push and pull, so that a server put back from a backup says it is behind this device.
const QString positionKey = QStringLiteral("sync.position");

// A missing, empty or non-text position gives nothing, and the callers then leave the stored one
// as it is.
std::optional<QString> positionOf(const Json& answer)
{
    auto it = answer.find("position");
    if (it == answer.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

bool saysBehind(const Json& answer)
{
    auto it = answer.find("behind");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// Null, a text or a fraction counts as absent: 7 gives 7, while "7" and 7.5 give nothing. The
// adapter can thus tell "not given" from a real number.
std::optional<long long> optionalInteger(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<long long>();
}

// The parent and the base version are left out when unset, not sent as null. The attributes are
// stored as text and parsed here, so that they travel as a nested object; a parsed value of
// another kind is replaced by an empty object.
Json operationOf(const Mutation& mutation)
{
    Json operation = Json::object();
    operation["client_operation_id"] = toStdString(mutation.clientOperationId);
    operation["subject_type"] = toStdString(mutation.subjectType);
    operation["operation"] = toStdString(mutation.operation);
    operation["uuid"] = toStdString(mutation.uuid);
    if (mutation.parentUuid)
        operation["parent_uuid"] = toStdString(*mutation.parentUuid);
    if (mutation.baseVersion)
        operation["base_version"] = *mutation.baseVersion;
    Json attributes = parseJson(toStdString(mutation.attributes));
    operation["attributes"] = attributes.is_object() ? std::move(attributes) : Json::object();
    return operation;
}

void deleteMutation(Connection& connection, const QString& clientOperationId)
{
    connection.execute("DELETE FROM \"mutations\" WHERE \"client_operation_id\" = ?", {clientOperationId});
}

// Applies one verdict to its mutation, on the worker inside the batch's transaction.
void applyVerdict(Connection& connection, SyncAdapter& adapter, const Mutation& mutation, const Json& verdict,
                  SyncOutcome& outcome)
{
    auto statusIt = verdict.find("status");
    // A verdict without a status text counts as a refusal, so its mutation leaves "pending" and
    // the next batch does not take it again.
    const QString status = statusIt != verdict.end() && statusIt->is_string()
                               ? toQString(statusIt->get<std::string>())
                               : QStringLiteral("rejected_validation");
    // A conflict the adapter does not settle falls through to the last update below, which stores
    // the verdict and counts it as a conflict there.
    if (status == QLatin1String("conflict") && adapter.resolveConflict(connection, mutation, verdict)) {
        deleteMutation(connection, mutation.clientOperationId);
        ++outcome.conflicts;
        return;
    }
    if (status == QLatin1String("applied")) {
        // The deletion comes before `hasPendingMutation` is asked below; otherwise the mutation
        // would find itself and the row would stay dirty. The base version is compared with `IS`
        // because that also matches null: after an update made on 5 is applied as 6, a queued
        // change on 5 moves to 6, and a change without a base queued behind a create takes the
        // created row's version.
        deleteMutation(connection, mutation.clientOperationId);
        ++outcome.applied;
        // A change queued behind this one was made on top of it: it follows the version
        // the server has now, instead of conflicting with this change.
        if (const auto version = optionalInteger(verdict, "version"); version && mutation.operation != QLatin1String("delete"))
            connection.execute("UPDATE \"mutations\" SET \"base_version\" = ? WHERE \"uuid\" = ? AND \"status\" = 'pending' "
                               "AND \"base_version\" IS ?",
                               {*version, mutation.uuid, mutation.baseVersion});
        if (mutation.operation != QLatin1String("delete"))
            adapter.applied(connection, mutation, optionalInteger(verdict, "id"),
                            hasPendingMutation(connection, mutation.uuid), optionalInteger(verdict, "version"));
        // The changes of the rows under a row just made that waited for it go now, those
        // refused because the server did not hold it among them. Each goes under a new id:
        // the server answers an id it has seen with its first verdict.
        if (mutation.operation == QLatin1String("create")) {
            // The ids are gathered first and changed afterwards, so the query is finished before
            // the rows it selects by status are rewritten.
            QStringList waited;
            connection.query("SELECT \"client_operation_id\" FROM \"mutations\" WHERE \"parent_uuid\" = ? AND "
                             "(\"status\" = 'waiting' OR (\"status\" = 'rejected_validation' AND "
                             "json_extract(\"result\", '$.errors.parent_uuid') IS NOT NULL))",
                             {mutation.uuid}, [&waited](const SqlRow& row) { waited << row.text("client_operation_id"); });
            for (const QString& id : waited)
                connection.execute("UPDATE \"mutations\" SET \"client_operation_id\" = ?, \"status\" = 'pending', "
                                   "\"result\" = NULL WHERE \"client_operation_id\" = ?",
                                   {QUuid::createUuid().toString(QUuid::WithoutBraces), id});
        }
        return;
    }
    // A refused change of a row whose parent the server does not take yet (the parent's
    // creation refused, or sent after it) is not judged on its own: it waits for the parent
    // and goes again once the parent is taken.
    if (status == QLatin1String("rejected_validation") && mutation.parentUuid
        && connection.queryValue("SELECT 1 FROM \"mutations\" WHERE \"uuid\" = ? AND \"operation\" = 'create'",
                                 {*mutation.parentUuid})) {
        // The query above looks at no status, so a parent's create counts whether it is still
        // pending or already refused. The server's verdict is kept with only its status and reason
        // replaced, so details such as its errors remain readable.
        Json waiting = verdict;
        waiting["status"] = "waiting";
        waiting["reason"] = "waits_for_parent";
        connection.execute("UPDATE \"mutations\" SET \"status\" = 'waiting', \"result\" = ?, \"attempts\" = \"attempts\" + 1 "
                           "WHERE \"client_operation_id\" = ?",
                           {toQString(dumpJson(waiting)), mutation.clientOperationId});
        ++outcome.rejected;
        return;
    }
    // The status is stored as the server wrote it, unfamiliar ones included; all but "conflict"
    // are counted as rejected.
    connection.execute("UPDATE \"mutations\" SET \"status\" = ?, \"result\" = ?, \"attempts\" = \"attempts\" + 1 "
                       "WHERE \"client_operation_id\" = ?",
                       {status, toQString(dumpJson(verdict)), mutation.clientOperationId});
    if (status == QLatin1String("conflict"))
        ++outcome.conflicts;
    else
        ++outcome.rejected;
}

// The rows of every table that `clearPulledData` keeps: those named by a queued change
// (as its row or its parent), those whose file has not been uploaded yet (an "uploaded"
// column of 0: a photo taken here is sent by the uploader, not by the queue) and, above
// them, the rows that those name by a uuid column.
void clearKeepingQueued(Connection& connection, const std::vector<const TableInfo*>& tables)
{
    // A temporary table lives as long as its connection, so it may be left from an earlier call
    // and is emptied before use. `OR IGNORE` lets one uuid be named by several mutations or
    // tables.
    connection.executeScript("CREATE TEMP TABLE IF NOT EXISTS sync_kept (uuid TEXT PRIMARY KEY);"
                             "DELETE FROM sync_kept;"
                             "INSERT OR IGNORE INTO sync_kept SELECT \"uuid\" FROM \"mutations\";"
                             "INSERT OR IGNORE INTO sync_kept SELECT \"parent_uuid\" FROM \"mutations\" "
                             "WHERE \"parent_uuid\" IS NOT NULL;");
    for (const TableInfo* table : tables) {
        if (table->column("uuid") && table->column("uploaded"))
            connection.execute(std::string("INSERT OR IGNORE INTO sync_kept SELECT \"uuid\" FROM \"") + table->name
                               + "\" WHERE \"uploaded\" = 0");
    }
    // Parents of kept rows (a hole's investigation, an investigation's project), a few levels up.
    for (int level = 0; level < 4; ++level) {
        // Each pass starts from all the uuids found so far. A kept hole adds its investigation in
        // one pass, and that investigation adds its project in the same pass or the next,
        // depending on the order of the tables. Parents further up than the four passes reach are
        // not kept.
        for (const TableInfo* table : tables) {
            if (!table->column("uuid"))
                continue;
            for (const ColumnInfo& column : table->columns) {
                const std::string name = column.name;
                // The length is tested before the subtraction, which is unsigned and would wrap on
                // a short name. "project_uuid" passes as a reference to another row; "uuid" is the
                // row's own key and is skipped.
                if (name == "uuid" || name.size() < 5 || name.compare(name.size() - 5, 5, "_uuid") != 0)
                    continue;
                connection.execute("INSERT OR IGNORE INTO sync_kept SELECT \"" + name + "\" FROM \"" + table->name
                                   + "\" WHERE \"uuid\" IN (SELECT uuid FROM sync_kept) AND \"" + name
                                   + "\" IS NOT NULL");
            }
        }
    }
    for (const TableInfo* table : tables) {
        const std::string name = table->name;
        if (name == "mutations" || name == "photo_files")
            continue;
        // The `IS NOT NULL` filters above matter here: SQLite accepts NULL in a text primary key,
        // and with one NULL in the list `NOT IN` would be true for no row, so nothing would be
        // deleted. A table lacking either column has no rows to match against the list and is
        // emptied.
        if (table->column("uuid") && table->column("dirty"))
            connection.execute("DELETE FROM \"" + name + "\" WHERE \"uuid\" NOT IN (SELECT uuid FROM sync_kept)");
        else
            connection.execute("DELETE FROM \"" + name + "\"");
    }
    connection.executeScript("DELETE FROM sync_kept;");
}

} // namespace

// One run loop and the callers waiting for it.
struct SyncEngine::Loop {
    bool finished = false;
    // Set before `finish` and rethrown to each waiter, so that all callers of one loop learn of
    // the same failure.
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        Loop& loop;
        // A loop that has already finished does not suspend its caller; nobody would be left to
        // resume it.
        bool await_ready() const noexcept { return loop.finished; }
        void await_suspend(std::coroutine_handle<> handle) { loop.waiters.push_back(handle); }
        void await_resume() const
        {
            if (loop.failure)
                std::rethrow_exception(loop.failure);
        }
    };
    Awaiter done() { return Awaiter{*this}; }
    void finish()
    {
        // The flag is set and the list moved out before anyone is resumed: a resumed coroutine
        // runs at once inside this loop, and must neither wait on a finished loop nor change the
        // list being walked.
        finished = true;
        auto waiting = std::move(waiters);
        for (auto handle : waiting)
            handle.resume();
    }
};

SyncEngine::SyncEngine(SyncDatabase& database, Api& api, SyncAdapter& adapter, Clock& clock, QObject* parent)
    : QObject(parent), database_(database), api_(api), adapter_(adapter), clock_(clock), queue_(database, clock)
{
}

SyncEngine::~SyncEngine()
{
    dispose();
    // A push's verdicts may still be being written on the database's worker through the
    // adapter, which goes right after the engine.
    database_.waitForQueuedWork();
}

QCoro::Task<> SyncEngine::restore()
{
    auto step0 = readMeta(database_, lastSyncedKey);
    const auto stored = co_await std::move(step0);
    lastSyncedAt_.reset();
    if (stored) {
        // `run` stores local time without an offset, which Qt reads back as local time. A text
        // that does not parse leaves the engine as if it had never synced, so the next
        // `syncIfStale` starts a run.
        const QDateTime time = QDateTime::fromString(*stored, Qt::ISODateWithMs);
        if (time.isValid())
            lastSyncedAt_ = time;
    }
    emit changed();
}

void SyncEngine::watchConnectivity()
{
    // Dropping the earlier connection first keeps a second call from reporting each change twice.
    QObject::disconnect(connectivity_);
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    auto* information = QNetworkInformation::instance();
    connectivity_ = connect(information, &QNetworkInformation::reachabilityChanged, this,
                            [this](QNetworkInformation::Reachability reachability) {
                                // Every state but `Disconnected` is reported as a connection, an
                                // unknown one included.
                                connectivityChanged({reachability == QNetworkInformation::Reachability::Disconnected
                                                         ? QStringLiteral("none")
                                                         : QStringLiteral("other")});
                            });
}

void SyncEngine::connectivityChanged(const QStringList& kinds)
{
    // An empty list counts as not connected. A connection starts a run only if the last attempt
    // found no server or no sync is on record; otherwise a mere change of network causes none.
    const bool connected = std::any_of(kinds.begin(), kinds.end(), [](const QString& k) { return k != "none"; });
    if (connected && (offline_ || !lastSyncedAt_))
        scheduleSync(std::chrono::milliseconds(1000));
}

void SyncEngine::scheduleSync(std::chrono::milliseconds delay)
{
    scheduled_ = true;
    timer_ = clock_.after(delay, [this] { startScheduled(); });
}

void SyncEngine::startScheduled()
{
    scheduled_ = false;
    // Nobody waits for a scheduled run; a failure that is not the server's is logged.
    [](SyncEngine* engine) -> QCoro::Task<> {
        try {
            auto syncing = engine->sync();
            co_await std::move(syncing);
        } catch (const std::exception& failure) {
            qWarning("Sync run failed: %s", failure.what());
        }
    }(this);
}

QCoro::Task<> SyncEngine::sync()
{
    if (loop_) {
        // The pass under way may already have taken its batch, so a change queued since then needs
        // another. Several calls during one pass set the same flag and add a single pass.
        again_ = true;
        // The copy keeps the loop alive while this caller waits, since `runLoop` lets go of
        // `loop_` before it resumes the waiters.
        auto loop = loop_;
        co_await loop->done();
        co_return;
    }
    auto loop = std::make_shared<Loop>();
    loop_ = loop;
    auto step3 = runLoop(loop);
    co_await std::move(step3);
    // `runLoop` stores a failure instead of throwing it. The loop is finished by now, so this does
    // not suspend and only rethrows the failure to the caller that started it.
    co_await loop->done();
}

QCoro::Task<> SyncEngine::runLoop(std::shared_ptr<Loop> loop)
{
    try {
        do {
            // Cleared before the pass, not after it, so that a request made during the pass
            // survives until the loop's condition is read.
            again_ = false;
            auto running = run();
            co_await std::move(running);
        } while (again_);
    } catch (...) {
        loop->failure = std::current_exception();
    }
    again_ = false;
    // Released before the waiters resume: one that calls `sync` again then starts a new loop
    // instead of joining a finished one.
    if (loop_ == loop)
        loop_.reset();
    loop->finish();
}

QCoro::Task<> SyncEngine::syncIfStale()
{
    if (syncing_)
        co_return;
    // A sync 120 s ago is still fresh and one 121 s ago is stale; with no sync on record a run
    // always starts.
    if (lastSyncedAt_ && lastSyncedAt_->secsTo(clock_.now()) <= 120)
        co_return;
    auto syncing = sync();
    co_await std::move(syncing);
}

QCoro::Task<> SyncEngine::resync()
{
    // Without a cursor the next pull asks for everything. If a run is under way, `sync` asks it
    // for one more pass, and `pull` takes care not to write the cursor back over this removal.
    auto forgotten = writeMeta(database_, cursorKey, std::nullopt);
    co_await std::move(forgotten);
    auto syncing = sync();
    co_await std::move(syncing);
}

QCoro::Task<std::optional<Json>> SyncEngine::reference()
{
    auto step8 = readMeta(database_, bootstrapKey);
    const auto stored = co_await std::move(step8);
    if (!stored)
        co_return std::nullopt;
    Json document = parseJson(toStdString(*stored));
    // Nothing stored is an ordinary result, whereas stored text of another kind is an error and
    // throws.
    if (!document.is_object())
        throw std::runtime_error("The stored reference data is not a JSON object");
    co_return document;
}

QCoro::Task<> SyncEngine::orphan(QString uuid)
{
    auto orphaned = database_.call([uuid](Connection& c) { orphanMutations(c, uuid); });
    co_await std::move(orphaned);
}

QCoro::Task<> SyncEngine::clearPulledData()
{
    const auto& tables = database_.allTables();
    // The adapter's clearing and the general one commit together, and the adapter goes first,
    // while the queue and the other tables still hold their rows.
    auto cleared = database_.transaction([this, &tables](Connection& c) {
        adapter_.clearPulledData(c);
        clearKeepingQueued(c, tables);
    });
    co_await std::move(cleared);
    // Reached only after the commit, so a transaction that throws leaves the time as it was.
    // Without a time, `syncIfStale` and a reported connection both start a run.
    lastSyncedAt_.reset();
    emit changed();
}

QCoro::Task<> SyncEngine::forgetEverything()
{
    const auto& tables = database_.allTables();
    // Unlike `clearPulledData`, this spares no queued change: mutations not yet sent are deleted
    // with the rest, in one transaction.
    auto cleared = database_.transaction([&tables](Connection& c) {
        for (const TableInfo* table : tables)
            c.execute(std::string("DELETE FROM \"") + table->name + "\"");
    });
    co_await std::move(cleared);
    lastSyncedAt_.reset();
    emit changed();
}

void SyncEngine::dispose()
{
    // Removes what would start a run later; a run already under way is not cancelled.
    QObject::disconnect(connectivity_);
    timer_.reset();
    scheduled_ = false;
}

std::optional<QDateTime> SyncEngine::instant(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = toQString(value.get<std::string>());
    // Text with milliseconds is tried first, then plain ISO text. An offset is taken into account:
    // "2024-05-01T10:00:00+02:00" becomes 08:00 UTC, while text without one is read as local time.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

const Json& SyncEngine::list(const Json& value)
{
    // Static, because a reference to it is returned. For an array the result refers to the
    // argument itself and lives no longer than that does.
    static const Json empty = Json::array();
    return value.is_array() ? value : empty;
}

QCoro::Task<> SyncEngine::run()
{
    syncing_ = true;
    lastError_.reset();
    emit changed();
    SyncOutcome outcome;
    std::exception_ptr failure;
    try {
        // An unreachable server ends the run, since the later steps need it too. A refused push is
        // only noted in `lastError_`, and the pull still goes ahead; the note stays even if the
        // rest succeeds.
        try {
            auto step9 = push(outcome);
            co_await std::move(step9);
        } catch (const OfflineException&) {
            throw;
        } catch (const ApiException& refusal) {
            lastError_ = refusal.message;
        }
        auto step10 = pull(outcome);
        co_await std::move(step10);
        auto step11 = refreshReference(outcome);
        co_await std::move(step11);
        auto uploading = adapter_.uploadPending();
        outcome.photosUploaded = co_await std::move(uploading);
        // Reached only when all four steps have returned, so a run cut short leaves the earlier
        // time in place. The member follows the stored value, once that is written.
        const QDateTime now = clock_.now().toLocalTime();
        auto noted = writeMeta(database_, lastSyncedKey, now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        co_await std::move(noted);
        offline_ = false;
        untrusted_ = false;
        lastSyncedAt_ = now;
    } catch (const UntrustedServerException& refused) {
        // The server answered: what stops the sync is this device's trust in it.
        offline_ = false;
        untrusted_ = true;
        lastError_ = refused.message;
    } catch (const OfflineException& unreachable) {
        offline_ = true;
        lastError_ = unreachable.message;
    } catch (const ApiException& refusal) {
        lastError_ = refusal.message;
    } catch (...) {
        // Held back until the state below is settled: thrown from here, it would leave `syncing_`
        // set, and `syncIfStale` would return at once from then on.
        failure = std::current_exception();
    }
    syncing_ = false;
    lastOutcome_ = outcome;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SyncEngine::push(SyncOutcome& outcome)
{
    auto readingPosition = readMeta(database_, positionKey);
    const std::optional<QString> known = co_await std::move(readingPosition);
    for (;;) {
        // A batch holds at most one mutation of a row, so two queued changes of the same row take
        // two rounds, the second on the version the first verdict gave.
        auto step13 = queue_.takeForPush(batchSize);
        std::vector<Mutation> batch = co_await std::move(step13);
        if (batch.empty())
            co_return;
        QStringList ids;
        Json operations = Json::array();
        for (const Mutation& mutation : batch) {
            ids << mutation.clientOperationId;
            operations.push_back(operationOf(mutation));
        }
        // The in-flight mark ends however this batch ends.
        struct FinishPush {
            MutationQueue& queue;
            QStringList ids;
            ~FinishPush() { queue.finishPush(ids); }
        } finish{queue_, ids};

        Json body = Json::object();
        body["operations"] = std::move(operations);
        if (known)
            body["known_position"] = toStdString(*known);
        Json answer;
        // C++ allows no `co_await` inside a catch handler, so the exception is carried out of it
        // and the mark is stored below.
        std::exception_ptr unanswered;
        try {
            auto sent = api_.request(QStringLiteral("/sync/push"), jsonRequest("POST", body));
            answer = co_await std::move(sent);
        } catch (...) {
            unanswered = std::current_exception();
        }
        if (unanswered) {
            // The stored mark is written while the in-flight mark still holds, as `finish` drops
            // that one only when the exception leaves the block. A change queued in between finds
            // at least one of them and is not merged into a mutation the server may have.
            auto marked = queue_.keepUnanswered(ids);
            co_await std::move(marked);
            std::rethrow_exception(unanswered);
        }
        // Nothing was applied: the pull that follows finds what the server lacks.
        if (saysBehind(answer))
            co_return;
        auto resultsIt = answer.find("results");
        if (resultsIt == answer.end() || !resultsIt->is_array())
            throw std::runtime_error("The server's answer to a push has no \"results\" list");
        // These pointers lead into `answer`, and those in `answered` also into `batch`; both must
        // stay unchanged until the transaction below has ended. If an id comes twice, its later
        // verdict counts.
        std::unordered_map<std::string, const Json*> verdicts;
        for (const Json& verdict : *resultsIt) {
            auto idIt = verdict.is_object() ? verdict.find("client_operation_id") : verdict.end();
            if (!verdict.is_object() || idIt == verdict.end() || !idIt->is_string())
                throw std::runtime_error("A verdict of the server's answer to a push has no \"client_operation_id\"");
            verdicts[idIt->get<std::string>()] = &verdict;
        }
        // An empty list ends the push without an error and leaves the batch pending for a later
        // run.
        if (verdicts.empty())
            co_return;

        std::vector<std::pair<const Mutation*, const Json*>> answered;
        for (const Mutation& mutation : batch) {
            auto it = verdicts.find(toStdString(mutation.clientOperationId));
            if (it != verdicts.end())
                answered.emplace_back(&mutation, it->second);
        }
        // Verdicts only for operations that were not sent: resending would get the same
        // answer again without end.
        if (answered.empty())
            throw std::runtime_error("The server answered none of the changes sent");

        // Counted on a copy: if three were applied earlier and this batch's transaction throws,
        // the outcome still says three.
        SyncOutcome counted = outcome;
        const std::optional<QString> position = positionOf(answer);
        auto applied = database_.transaction([this, &answered, &counted, &position](Connection& c) {
            for (const auto& [mutation, verdict] : answered)
                applyVerdict(c, adapter_, *mutation, *verdict, counted);
            if (position)
                writeMeta(c, positionKey, *position);
        });
        co_await std::move(applied);
        outcome = counted;
        // A full batch, or one with some mutations left unanswered, goes round again; three sent
        // and two answered means the third is taken once more.
        if (answered.size() == batch.size() && batch.size() < static_cast<size_t>(batchSize)) {
            // A short batch is the last one, unless a row's later change waited for it.
            auto waiting = queue_.pending(1);
            if ((co_await std::move(waiting)).empty())
                co_return;
        }
    }
}

QCoro::Task<> SyncEngine::pull(SyncOutcome& outcome)
{
    auto step15 = readMeta(database_, cursorKey);
    const auto cursor = co_await std::move(step15);
    auto readingPosition = readMeta(database_, positionKey);
    const auto known = co_await std::move(readingPosition);
    // Spaces are spared from percent-encoding and then turned into "+", while a real "+" has
    // already become "%2B", so the two stay apart: "a b+c" gives "a+b%2Bc".
    const auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
    };
    QString path = QStringLiteral("/sync/pull");
    if (cursor)
        path += QStringLiteral("?since=") + encoded(*cursor);
    if (known)
        path += (cursor ? QStringLiteral("&known=") : QStringLiteral("?known=")) + encoded(*known);
    auto fetched = api_.request(path);
    const Json answer = co_await std::move(fetched);
    auto timeIt = answer.find("server_time");
    if (timeIt == answer.end() || !timeIt->is_string())
        throw std::runtime_error("The server's answer to a pull has no \"server_time\" text");
    // The next cursor comes from the server's clock, so a wrong clock on this device does not
    // shift what the next pull asks for.
    const QString serverTime = toQString(timeIt->get<std::string>());
    // A server behind this device sent everything it holds: what it lacks is queued again
    // before the pull is applied, and a further run sends it.
    const bool behind = saysBehind(answer);
    const bool incremental = cursor.has_value() && !behind;
    const std::optional<QString> position = positionOf(answer);
    SyncOutcome counted = outcome;
    auto applied = database_.transaction([this, &answer, &counted, incremental, behind, &serverTime, &position, &cursor](Connection& c) {
        if (behind)
            adapter_.resendLost(c, answer);
        adapter_.applyPull(c, answer, incremental, counted);
        // A cursor dropped while this pull was under way (a discarded change) asks for a full
        // pull: an incremental one does not answer that, so the cursor stays dropped.
        if (!incremental || readMeta(c, cursorKey) == cursor)
            writeMeta(c, cursorKey, serverTime);
        if (position)
            writeMeta(c, positionKey, *position);
    });
    co_await std::move(applied);
    outcome = counted;
    if (behind) {
        qWarning("The server lacks changes this device had sent or pulled (it was put back from a backup): "
                 "they are sent again.");
        // Set after the commit, when the lost rows are queued; `runLoop` reads it once this run
        // returns.
        again_ = true;
    }
}

QCoro::Task<> SyncEngine::refreshReference(SyncOutcome& outcome)
{
    auto step17 = readMeta(database_, bootstrapTagKey);
    const auto tag = co_await std::move(step17);
    ApiRequest request;
    if (tag)
        request.headers.append({"If-None-Match", tag->toUtf8()});
    auto fetched = api_.send(QStringLiteral("/sync/bootstrap"), request);
    const ApiResponse response = co_await std::move(fetched);
    // The stored document is still current, so it, its tag and `referenceRefreshed` stay
    // untouched.
    if (response.status == 304)
        co_return;
    // A document that does not parse, or that the program cannot read, is never stored:
    // the last good copy and its tag stay in use.
    const Json document = Json::parse(response.body.begin(), response.body.end(), nullptr, false);
    // Parsing is told not to throw; text that is no JSON gives a discarded value, which is not an
    // object and reaches the adapter as null.
    if (!adapter_.acceptReference(document.is_object() ? &document : nullptr))
        co_return;
    const QByteArray etag = response.header("etag");
    const QString body = QString::fromUtf8(response.body);
    // An answer without a tag clears the stored one. Left beside the new body, the old tag could
    // bring a 304 for a document no longer held here. Body and tag are written in one transaction
    // for the same reason.
    const std::optional<QString> storedTag =
        etag.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(etag));
    auto stored = database_.transaction([&body, &storedTag](Connection& c) {
        writeMeta(c, bootstrapKey, body);
        writeMeta(c, bootstrapTagKey, storedTag);
    });
    co_await std::move(stored);
    outcome.referenceRefreshed = true;
}

} // namespace kit
