#pragma once
// A small strata table over the bundled "strata" layout with switches for locks,
// read-only, calculated and overridden cells; a store that keeps what it was given; and
// a repository over a fresh database with a sync engine whose timer starts are counted.

#include "app/grid/grid_controller.h"
#include "app/grid/grid_services.h"
#include "app/grid/repository_grid_store.h"
#include "app/log/record_preparation.h"
#include "app/log/reference_store.h"
#include "core/src/api.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_adapter.h"
#include "core/src/sync/sync_engine.h"
#include "tests/app/data/repository_fixture.h"

#include <QCoroTimer>
#include <QSet>
#include <QTimer>
#include <stdexcept>

namespace drelk_testing {

using drelk::FieldMessages;
using drelk::FieldSpec;
using drelk::GridRow;

inline std::shared_ptr<const drelk::Reference> bundledReference()
{
    static const std::shared_ptr<const drelk::Reference> reference = [] {
        drelk::ReferenceStore store;
        store.loadBundledSchema();
        return store.reference();
    }();
    return reference;
}

class StrataTable : public drelk::GridTable {
public:
    QSet<QString> lockedUuids;
    QSet<QString> readOnlyKeys;
    QSet<QString> calculatedKeys;
    QSet<QString> overrideKeys;
    bool withoutLayout = false;
    mutable int validations = 0;

    QString type() const override { return QStringLiteral("strata"); }
    drelk::RecordTypePtr layout(const drelk::Reference& reference) const override
    {
        return withoutLayout ? nullptr : reference.schema->type(QStringLiteral("strata"));
    }
    Json seed(const drelk::RowMaps&) const override { return {{"material_type", "soil"}}; }
    Json seedBelow(const Json*, const drelk::RowMaps& working) const override { return seed(working); }
    Json prepare(const Json& working) const override { return drelk::prepareRecord(QStringLiteral("strata"), working); }
    FieldMessages validate(const Json& prepared, const drelk::Reference&, const drelk::RowMaps&,
                           const std::optional<QString>&) const override
    {
        ++validations;
        FieldMessages messages;
        if (!prepared.contains("top_depth") || !prepared["top_depth"].is_number())
            messages.set(QStringLiteral("top_depth"), QStringLiteral("A top depth is needed."));
        if (!prepared.contains("bottom_depth"))
            messages.set(QStringLiteral("bottom_depth"), QStringLiteral("A base is needed."));
        return messages;
    }
    bool readOnly(const FieldSpec& field, const Json&, const Json*) const override
    {
        return readOnlyKeys.contains(field.key);
    }
    std::optional<QString> rowLock(const Json& stored) const override
    {
        if (lockedUuids.contains(kit::textOr(stored, "uuid")))
            return QStringLiteral("Locked in the office.");
        return std::nullopt;
    }
    int compare(const Json& a, const Json& b) const override
    {
        const double ta = kit::readNumber(a, "top_depth").value_or(0);
        const double tb = kit::readNumber(b, "top_depth").value_or(0);
        return ta < tb ? -1 : ta > tb ? 1 : 0;
    }
    QStringList afterSet(Json&, const QString&, bool, const Json*, const drelk::Reference*) const override { return {}; }
    bool isCalculated(const FieldSpec& field, const Json&) const override { return calculatedKeys.contains(field.key); }
    bool isOverride(const FieldSpec& field, const Json&) const override { return overrideKeys.contains(field.key); }
};

// Keeps every save and delete; fails the saves of the uuids in `failing`. With a `gate`
// (an active timer) each write waits for it and then keeps nothing: the store may have
// gone with its grid by then.
class KeepingStore : public drelk::GridStore {
public:
    struct Save {
        Json changes;
        std::optional<QString> uuid;
    };
    std::vector<Save> saves;
    QStringList deleted;
    QSet<QString> failing;
    QTimer* gate = nullptr;

    QCoro::Task<QString> save(Json changes, std::optional<QString> uuid) override
    {
        if (QTimer* waitFor = gate) {
            co_await qCoro(*waitFor).waitForTimeout();
            co_return uuid.value_or(QStringLiteral("made-late"));
        }
        if (uuid && failing.contains(*uuid))
            throw std::runtime_error("The disk is full.");
        saves.push_back({changes, uuid});
        co_return uuid.value_or(QStringLiteral("made-") + QString::number(saves.size()));
    }
    QCoro::Task<void> deleteRecord(QString uuid) override
    {
        if (QTimer* waitFor = gate) {
            co_await qCoro(*waitFor).waitForTimeout();
            co_return;
        }
        deleted << uuid;
    }
};

inline Json stratum(const char* uuid, double top, double bottom)
{
    return {{"uuid", uuid}, {"top_depth", top}, {"bottom_depth", bottom}, {"material_type", "soil"}};
}

// A controller over a strata table and a keeping store, both kept at hand.
struct StrataGrid {
    StrataTable* table = new StrataTable;
    KeepingStore* store = new KeepingStore;
    bool editable = true;
    drelk::GridController grid{std::unique_ptr<drelk::GridTable>(table), std::unique_ptr<drelk::GridStore>(store),
                               [this] { return editable; }, [] { return bundledReference(); }};

    int row(const QString& key) const { return grid.rows().indexOf(key); }
    int column(const char* key) const { return grid.columns().indexOf(QString::fromLatin1(key)); }
    const GridRow& at(const QString& key) const { return grid.rows()[row(key)]; }
    bool commit(const QString& key) { return awaitTask(grid.commitRow(key)); }
    void moveTo(int row, int column, bool extend = false) { awaitTask(grid.moveTo(row, column, extend)); }
};

// Counts the timers started on it: each `scheduleSync` of an engine over it starts one.
class CountingClock final : public kit::Clock {
public:
    kit::FakeClock inner;
    int started = 0;
    QDateTime now() const override { return inner.now(); }
    std::unique_ptr<kit::TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        ++started;
        return inner.after(delay, std::move(callback));
    }
};

class NoPulls final : public kit::SyncAdapter {
public:
    void applyPull(kit::Connection&, const Json&, bool, kit::SyncOutcome&) override {}
    void applied(kit::Connection&, const kit::Mutation&, std::optional<long long>, bool,
                 std::optional<long long>) override
    {
    }
    bool resolveConflict(kit::Connection&, const kit::Mutation&, const Json&) override { return false; }
    QCoro::Task<int> uploadPending() override { co_return 0; }
    void clearPulledData(kit::Connection&) override {}
};

// The repository of the data tests with a sync engine that never runs (its timer is
// counted, never fired) and one hole "h1" of investigation "i1".
class GridDatabaseTest : public RepositoryTest {
protected:
    CountingClock syncClock;
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    NoPulls adapter;
    kit::SyncEngine engine{db, api, adapter, syncClock};
    drelk::GridServices services{repo, engine};

    void SetUp() override
    {
        RepositoryTest::SetUp();
        exec("INSERT INTO investigations (uuid, data) VALUES ('i1', '{}')");
        awaitTask(repo.createLocation("i1", {{"identifier", "BH1"}}, QStringLiteral("h1")));
    }
    std::optional<Json> document(const QString& uuid)
    {
        const auto stored = row(db.logRecords(), uuid);
        return stored ? std::optional(kit::decodeDocument(stored->data)) : std::nullopt;
    }
};

// A strata grid of hole "h1" over the repository's store, fed by the hole's records
// stream; `editable` switches whether it takes edits.
class StrataGridOverDatabase : public GridDatabaseTest {
protected:
    StrataTable* table = new StrataTable;
    bool editable = true;
    drelk::GridController grid{std::unique_ptr<drelk::GridTable>(table),
                               std::make_unique<drelk::RepositoryGridStore>(services, "h1", "strata"),
                               [this] { return editable; }, [] { return bundledReference(); }};
    Emissions<Json> records;
    kit::Subscription subscription;

    void SetUp() override
    {
        GridDatabaseTest::SetUp();
        subscription = repo.watchAllRecords("h1", [this](const Json& value) {
            records.values.push_back(value);
            grid.setRecords(value.value("strata", Json::array()));
        });
        records.waitFor(1);
    }
};

} // namespace drelk_testing
