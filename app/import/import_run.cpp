#include "app/import/import_run.h"

#include "app/data/repository.h"
#include "app/import/existing_holes.h"
#include "app/import/first_value.h"
#include "app/sync/claim_keeper.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

struct HoleState {
    QString uuid;
    bool held = false;
    std::optional<Location> row{};
};

QString identifierOf(const QHash<QString, ExistingHole>& existing, const QString& uuid)
{
    for (const ExistingHole& hole : existing)
        if (hole.uuid == uuid)
            return kit::textOr(hole.header, "identifier", uuid);
    return uuid;
}

} // namespace

QString ImportRunOutcome::message() const
{
    QString text;
    if (failure && made == 0 && leftAlone.isEmpty())
        return *failure;
    if (failure)
        text = QStringLiteral("The import stopped after %1 changes: %2 The changes made are on this computer and go "
                              "to the server with the next sync.")
                   .arg(made)
                   .arg(*failure);
    else
        text = QStringLiteral("%1 changes made. They are on this computer now and go to the server with the next sync.")
                   .arg(made);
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
        outcome.failure = QStringLiteral("The log to import into is not on this computer.");
        co_return outcome;
    }
    if (kit::textOr(kit::decodeDocument(investigation->data), "status") == QLatin1String("final")) {
        outcome.failure = importIntoFinalRefused;
        co_return outcome;
    }

    QHash<QString, QString> holeOfKey;
    for (auto it = existing.begin(); it != existing.end(); ++it)
        holeOfKey.insert(it.key(), it->uuid);
    // Existing holes in the order first touched.
    std::vector<HoleState> touched;

    // Claims an existing hole before its first write and checks it is still open here.
    auto holdHole = [&](QString uuid) -> QCoro::Task<bool> {
        for (const HoleState& state : touched)
            if (state.uuid == uuid)
                co_return state.held;
        HoleState state { .uuid = uuid };
        auto before = firstLocation(parts.repository, uuid);
        std::optional<LocationOnDevice> hole = co_await std::move(before);
        std::optional<QString> reason = hole ? lockReason(*hole) : QStringLiteral("It is no longer on this computer.");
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

    try {
        for (const ImportChange& change : plan.changes) {
            if (change.op == QLatin1String("create_hole")) {
                auto creating = parts.repository.createLocation(investigationUuid, change.attributes);
                const QString created = co_await std::move(creating);
                holeOfKey.insert(change.holeKey, created);
                ++outcome.made;
                continue;
            }
            const bool existingHole = change.op == QLatin1String("update_hole") || existing.contains(change.holeKey);
            const QString hole = change.op == QLatin1String("update_hole") ? change.uuid.value_or(QString())
                                                                           : holeOfKey.value(change.holeKey);
            if (hole.isEmpty())
                throw std::invalid_argument("The plan names a hole it does not make.");
            if (existingHole) {
                auto holding = holdHole(hole);
                const bool held = co_await std::move(holding);
                if (!held)
                    continue;
            }
            if (change.op == QLatin1String("update_hole")) {
                auto updating = parts.repository.updateLocation(hole, change.attributes);
                co_await std::move(updating);
            } else if (change.op == QLatin1String("delete")) {
                auto deleting = parts.repository.deleteRecord(change.uuid.value_or(QString()));
                co_await std::move(deleting);
            } else {
                auto saving = parts.repository.saveRecord(change.attributes, hole, change.recordType.value_or(QString()),
                                                          change.uuid, false);
                co_await std::move(saving);
            }
            ++outcome.made;
        }
    } catch (const std::exception& failure) {
        outcome.failure = kit::failureText(failure);
    }

    for (const HoleState& state : touched)
        if (state.held && state.row && state.row->serverId)
            parts.claims.releaseWhenSynced(*state.row);
    if (parts.scheduleSync)
        parts.scheduleSync();
    co_return outcome;
}

} // namespace drelk
