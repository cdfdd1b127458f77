#pragma once
// The field models over a real database: the repository fixture with a sync engine whose
// timer runs on the fake clock (so a requested sync shows as a pending timer and never
// runs), a reference store, and helpers for holes, records and rows.

#include "app/field/field_control.h"
#include "app/field/field_services.h"
#include "app/log/reference_store.h"
#include "core/src/api.h"
#include "core/src/sync/sync_engine.h"
#include "tests/app/data/repository_fixture.h"

namespace drelk_testing {

// An adapter that is never asked for anything: the tests never let a run start.
class IdleAdapter final : public kit::SyncAdapter {
public:
    void applyPull(kit::Connection&, const Json&, bool, kit::SyncOutcome&) override {}
    void applied(kit::Connection&, const kit::Mutation&, std::optional<long long>, bool, std::optional<long long>) override {}
    bool resolveConflict(kit::Connection&, const kit::Mutation&, const Json&) override { return false; }
    QCoro::Task<int> uploadPending() override { co_return 0; }
    void clearPulledData(kit::Connection&) override {}
};

class FieldTest : public RepositoryTest {
protected:
    kit::Api api{QStringLiteral("https://127.0.0.1:1")};
    IdleAdapter adapter;
    kit::SyncEngine engine{db, api, adapter, clock};
    drelk::ReferenceStore reference;
    drelk::FieldServices services{repo, engine, reference};

    // A sync was asked for (its timer waits on the fake clock).
    bool syncAsked() const { return clock.pending() > 0; }

    drelk::LocationOnDevice hole(const QString& uuid, Json document = Json::object(),
                                 std::optional<drelk::Claim> claim = std::nullopt)
    {
        if (!row(db.locations(), uuid))
            addHole(uuid, "inv-1", document, 7);
        return {*row(db.locations(), uuid), claim, "device-1", clock.now()};
    }
    // A stored record of the hole, as the hole editor hands it over (with "uuid").
    Json storedRecord(const QString& holeUuid, const QString& type, Json attributes)
    {
        const QString uuid = awaitTask(repo.saveRecord(attributes, holeUuid, type, std::nullopt, false));
        // As if the server had taken it: version 1, nothing queued.
        exec("UPDATE log_records SET version = 1, dirty = 0 WHERE uuid = ?", {uuid});
        exec("DELETE FROM mutations");
        return recordDocument(uuid);
    }
    Json recordDocument(const QString& uuid)
    {
        auto stored = row(db.logRecords(), uuid);
        if (!stored)
            return nullptr;
        Json document = kit::decodeDocument(stored->data);
        document["uuid"] = kit::toStdString(uuid);
        return document;
    }
    void useReference(Json document) { reference.replace(document); }
};

// The first control with this label (or key, for unlabelled cells) in the rows.
inline drelk::FieldControl* control(std::vector<drelk::FieldRow>& rows, const QString& labelOrKey)
{
    for (drelk::FieldRow& row : rows) {
        for (drelk::FieldControl& c : row.controls)
            if (c.label == labelOrKey || (c.label.isEmpty() && c.key == labelOrKey))
                return &c;
        for (drelk::FieldLine& line : row.lines)
            for (drelk::FieldControl& c : line.cells)
                if (c.key == labelOrKey)
                    return &c;
    }
    return nullptr;
}

inline drelk::FieldRow* compositeRow(std::vector<drelk::FieldRow>& rows, const QString& label)
{
    for (drelk::FieldRow& row : rows)
        if (row.composite() && row.label == label)
            return &row;
    return nullptr;
}

inline QStringList labels(const std::vector<drelk::FieldRow>& rows)
{
    QStringList out;
    for (const drelk::FieldRow& row : rows) {
        if (row.composite())
            out << row.label;
        for (const drelk::FieldControl& c : row.controls)
            out << c.label;
    }
    return out;
}

} // namespace drelk_testing
