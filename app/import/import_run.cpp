/*
 * Carries out an import plan against a log. runImport first refuses a log that is missing or
 * final, then walks the plan, claiming each existing hole at its first change and collecting row
 * writes. The writes go to the repository in one call at the end, so a stop or failure before that
 * leaves the rows untouched. Afterwards the claims are set to be released and a sync is scheduled,
 * whether or not the writing succeeded. ImportRunOutcome::message turns the result into text for
 * the user.
 */
#include "app/import/import_run.h"

#include "app/data/repository.h"
#include "app/data/row_write.h"
#include "app/import/existing_holes.h"
#include "app/import/first_value.h"
#include "app/sync/claim_keeper.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace drelk {

namespace {

// The row is set only when the hole is held, and is kept so that its claim can be released at the
// end.
struct HoleState {
    QString uuid;
    bool held = false;
    std::optional<Location> row{};
};

QString identifierOf(const QHash<QString, ExistingHole>& existing, const QString& uuid)
{
    // The map is keyed by hole key and not by uuid, so this searches its values; the uuid itself
    // stands in when nothing matches.
    for (const ExistingHole& hole : existing)
        if (hole.uuid == uuid)
            return kit::textOr(hole.header, "identifier", uuid);
    return uuid;
}

const QString logNotHere = QStringLiteral("The log to import into is not on this computer.");

} // namespace

QString ImportRunOutcome::message() const
{
    // Cancelling is tested first because a cancelled run has its failure set as well.
    if (cancelled)
        return importCancelled;
    // Refused before anything was tried.
    if (failure && (*failure == importIntoFinalRefused || *failure == logNotHere))
        return *failure;
    QString text = failure ? QStringLiteral("The import stopped and wrote nothing: ") + *failure
                           : QStringLiteral("%1 changes made. They are on this computer now and go to the server with "
                                            "the next sync.")
                                 .arg(made);
    // Holes left alone are listed after a success and after a failure alike.
    for (const QString& hole : leftAlone)
        text += QStringLiteral(" ") + hole;
    return text;
}

QCoro::Task<ImportRunOutcome> runImport(ImportRunParts parts, QString investigationUuid, ImportPlan plan,
                                        QHash<QString, ExistingHole> existing)
{
    ImportRunOutcome outcome;
    auto reading = parts.repository.investigation(investigationUuid);
    const std::optional<Investigation> investigation = co_await std::move(reading);
    if (!investigation) {
        outcome.failure = logNotHere;
        co_return outcome;
    }
    if (kit::textOr(kit::decodeDocument(investigation->data), "status") == QLatin1String("final")) {
        outcome.failure = importIntoFinalRefused;
        co_return outcome;
    }
    // A control of its own is made when the caller passes none, so the code below can use it
    // without a null check.
    const std::shared_ptr<ImportRunControl> control = parts.control ? parts.control : std::make_shared<ImportRunControl>();
    const auto stopped = [&control] { return control->cancelled.load(); };

    // Leads from a hole key to its uuid, starting with the existing holes and growing as the plan
    // creates new ones.
    QHash<QString, QString> holeOfKey;
    for (auto it = existing.begin(); it != existing.end(); ++it)
        holeOfKey.insert(it.key(), it->uuid);
    // Existing holes in the order first touched.
    std::vector<HoleState> touched;
    QHash<QString, bool> heldHoles;

    // Claims an existing hole and checks it is still open here.
    auto holdHole = [&](QString uuid) -> QCoro::Task<bool> {
        HoleState state { .uuid = uuid };
        auto before = firstLocation(parts.repository, uuid);
        std::optional<LocationOnDevice> hole = co_await std::move(before);
        std::optional<QString> reason = hole ? lockReason(*hole) : QStringLiteral("It is no longer on this computer.");
        // The hole is checked, claimed, then read and checked again, because its state can change
        // while the claim is being taken. Only the second reading shows whether it is still open
        // here.
        if (!reason) {
            auto claiming = parts.claims.take(hole->location);
            co_await std::move(claiming);
            auto after = firstLocation(parts.repository, uuid);
            hole = co_await std::move(after);
            reason = hole ? lockReason(*hole) : QStringLiteral("It is no longer on this computer.");
        }
        if (reason)
            outcome.leftAlone << identifierOf(existing, uuid) + QStringLiteral(" was left alone: ") + *reason;
        else
            state.row = hole->location;
        state.held = !reason;
        touched.push_back(state);
        co_return state.held;
    };

    std::vector<RowWrite> writes;
    writes.reserve(plan.changes.size());
    try {
        for (const ImportChange& change : plan.changes) {
            if (stopped())
                break;
            // The new uuid is recorded at once so that later changes can find it by key. A plan
            // must therefore create a hole before adding records to it; otherwise the lookup below
            // comes back empty and the import fails.
            if (change.op == QLatin1String("create_hole")) {
                const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
                holeOfKey.insert(change.holeKey, made);
                writes.push_back({ .op = RowWrite::Op::createHole, .hole = made, .attributes = change.attributes });
                continue;
            }
            const bool existingHole = change.op == QLatin1String("update_hole") || existing.contains(change.holeKey);
            // An update names its hole by uuid, while the other changes name it by hole key.
            const QString hole = change.op == QLatin1String("update_hole") ? change.uuid.value_or(QString())
                                                                           : holeOfKey.value(change.holeKey);
            if (hole.isEmpty())
                throw std::invalid_argument("The plan names a hole it does not make.");
            if (existingHole) {
                // The answer is remembered per hole, so ten changes to one hole make a single
                // claim and at most one "was left alone" note.
                if (!heldHoles.contains(hole)) {
                    auto holding = holdHole(hole);
                    heldHoles.insert(hole, co_await std::move(holding));
                }
                // Changes to a hole that could not be held are skipped, and the rest of the plan
                // goes on.
                if (!heldHoles.value(hole))
                    continue;
            }
            if (change.op == QLatin1String("update_hole"))
                writes.push_back({ .op = RowWrite::Op::updateHole, .hole = hole, .attributes = change.attributes });
            else if (change.op == QLatin1String("delete"))
                writes.push_back({ .op = RowWrite::Op::deleteRecord, .hole = hole, .uuid = change.uuid });
            else
                writes.push_back({ .op = RowWrite::Op::saveRecord, .hole = hole, .recordType = change.recordType,
                                   .uuid = change.uuid, .attributes = change.attributes });
        }
        // Leaving the loop early arrives here, and the exception sends it through the same handler
        // as a cancellation during the writing.
        if (stopped())
            throw RowWritesCancelled();
        // The count is taken before the vector is moved away. Skipped changes are not in it: five
        // changes, two of them to a hole left alone, give 3.
        const auto count = int(writes.size());
        // These pointers share ownership of the whole control while pointing at one of its
        // members, so the flag and the counter stay valid as long as the writer holds them.
        auto writing = parts.repository.writeRows(investigationUuid, std::move(writes),
                                                  std::shared_ptr<std::atomic<bool>>(control, &control->cancelled),
                                                  std::shared_ptr<std::atomic<int>>(control, &control->written));
        co_await std::move(writing);
        outcome.made = count;
    } catch (const RowWritesCancelled&) {
        outcome.cancelled = true;
        outcome.failure = importCancelled;
    } catch (const std::exception& failure) {
        outcome.failure = kit::failureText(failure);
    }

    // This runs after success, failure and cancellation alike, so that claims taken on the way are
    // not kept. Holes without a server id are passed over.
    for (const HoleState& state : touched)
        if (state.held && state.row && state.row->serverId)
            parts.claims.releaseWhenSynced(*state.row);
    if (parts.scheduleSync)
        parts.scheduleSync();
    co_return outcome;
}

} // namespace drelk
