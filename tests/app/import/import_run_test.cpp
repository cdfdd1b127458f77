// The import run over the real repository: claims before the first write, holes left
// alone when they are no longer open here, the final log refused, a failed write.

#include "app/import/existing_holes.h"
#include "app/import/import_run.h"
#include "app/sync/claim_keeper.h"
#include "core/src/api_exception.h"
#include "tests/app/data/repository_fixture.h"

#include <thread>

namespace drelk_testing {
namespace {

using namespace drelk;

// An engine that is permanently idle and online. Scheduled syncs are noted but not run, and change
// listeners are not called, so what the keeper holds changes through the test's own calls alone.
class QuietEngine : public ClaimSyncEngine {
public:
    std::vector<std::chrono::milliseconds> scheduled;
    bool syncing() const override { return false; }
    bool offline() const override { return false; }
    void scheduleSync(std::chrono::milliseconds delay) override { scheduled.push_back(delay); }
    kit::Subscription onChanged(std::function<void()>) override { return {}; }
};

// Runs the import over the fixture's database while the keeper's server requests end in a lambda
// that logs and answers them. The tests compare three traces: the request log, the number of syncs
// asked for, and the rows in the database.
class ImportRun : public RepositoryTest {
protected:
    QuietEngine engine;
    QStringList requests;
    std::optional<QString> heldBy; // the claim answers 409 held by this device
    // The lambda reads heldBy at the time of the call, so a test can set it at any point before
    // the run. The keeper is declared after the engine, requests and heldBy because it refers to
    // them: members are built in order of declaration and destroyed in reverse.
    ClaimKeeper keeper { db, [this](QString path, kit::ApiRequest options) -> QCoro::Task<Json> {
                            // Logged before the refusal is thrown, so refused claims show up in
                            // the list too.
                            requests << QString::fromLatin1(options.method) + " " + path;
                            if (heldBy)
                                throw kit::ApiException("Held", 409, QString("claim_held"), std::nullopt,
                                                        std::make_shared<const Json>(Json { { "held_by_device", kit::toStdString(*heldBy) },
                                                                                            { "expires_at", "2099-01-01T00:00:00Z" } }));
                            co_return Json { { "uuid", "claim-1" }, { "expires_at", "2099-01-01T00:00:00Z" } };
                        },
                         engine, "Desk", "device-1", clock };
    int syncs = 0;
    QStringList claimsAtFirstWrite;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        exec("INSERT INTO investigations (uuid, data) VALUES ('i1', ?)", { QString(R"({"status":"active","number":"7"})") });
        addHole("h1", "i1", { { "identifier", "BH-01" }, { "final_depth", 10 } }, 41);
        // Takes a snapshot of the request log at the first edit and keeps it, since later edits
        // find the list filled. A claim sent after the write would leave nothing behind the colon,
        // where the test expects "h1: POST /locations/h1/claim".
        repo.onEdited = [this](const QString& hole) {
            if (claimsAtFirstWrite.isEmpty())
                claimsAtFirstWrite << hole + ": " + requests.join(", ");
        };
    }

    // One hole that exists in the database, written there as BH-01, and one that is new. With the
    // default single sample the plan has three changes: S0 for BH01, then BH02 and its sample T1.
    // Each further sample adds one change.
    ImportDraft draft(int samples = 1)
    {
        ImportHole bh01 { .identifier = "BH01", .header = Json { { "identifier", "BH01" } }, .records = Json::object() };
        // Sample numbers and depths rise together: S0 at 1.0, S1 at 2.0. The first push_back turns
        // the missing "samples" value into an array.
        for (int i = 0; i < samples; ++i)
            bh01.records["samples"].push_back(Json { { "sample_number", "S" + std::to_string(i) }, { "top_depth", 1.0 + i } });
        ImportHole bh02 { .identifier = "BH02", .header = Json { { "identifier", "BH02" }, { "final_depth", 5 } },
                          .records = Json { { "samples", { { { "sample_number", "T1" }, { "top_depth", 2.0 } } } } } };
        return ImportDraft { .holes = { bh01, bh02 }, .messages = {} };
    }

    // The existing holes are read afresh here, but a plan passed in is used as it is. That lets a
    // test change the database between planning and running. The plan made by default has a
    // validator that reports no problems.
    ImportRunOutcome run(const ImportDraft& draft, std::optional<ImportPlan> plan = std::nullopt)
    {
        const auto existing = awaitTask(loadExistingHoles(repo, "i1", draft));
        if (!plan)
            plan = ImportPlan::make(draft, existing, Overwrite::records, [](auto&&...) { return Problems {}; });
        return awaitTask(runImport({ repo, keeper, [this] { ++syncs; } }, "i1", *plan, existing));
    }

    // The query must yield a single integer; std::get throws for a value of another type.
    long long count(const std::string& sql)
    {
        return awaitTask(db.call([sql](kit::Connection& c) { return std::get<long long>(c.queryValue(sql)->variant()); }));
    }
};

} // namespace

TEST_F(ImportRun, ClaimsExistingHolesBeforeTheirFirstWrite)
{
    const ImportRunOutcome outcome = run(draft());
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_TRUE(outcome.leftAlone.isEmpty());
    EXPECT_EQ(outcome.made, 3); // BH01's sample, BH02 and its sample
    EXPECT_EQ(outcome.message(), "3 changes made. They are on this computer now and go to the server with the next sync.");
    EXPECT_EQ(claimsAtFirstWrite, QStringList { "h1: POST /locations/h1/claim" });
    EXPECT_EQ(requests, QStringList { "POST /locations/h1/claim" }); // the new hole is not claimed
    // The claim outlives the run: h1 stays listed for release until its changes have been synced.
    EXPECT_EQ(keeper.releaseAfterSync(), QStringList { "h1" });
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM locations"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM log_records WHERE record_type = 'samples'"), 2);
}

TEST_F(ImportRun, AHoleClaimedElsewhereAfterPlanningIsLeftAlone)
{
    // Planning reads the local database and knows nothing of this holder; the refusal first
    // appears when the run asks for the claim.
    heldBy = "Field tablet";
    const ImportRunOutcome outcome = run(draft(2));
    // Of the four changes in draft(2), the two samples of BH01 are skipped, while BH02 and its
    // sample still go in.
    EXPECT_EQ(outcome.made, 2);
    EXPECT_EQ(outcome.leftAlone, QStringList { "BH-01 was left alone: Held by Field tablet." });
    EXPECT_TRUE(outcome.message().endsWith(" BH-01 was left alone: Held by Field tablet."));
    // A refused claim must not be remembered as one to give back.
    EXPECT_TRUE(keeper.releaseAfterSync().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM log_records WHERE record_type = 'samples' AND location_uuid = 'h1'"), 0);
    EXPECT_EQ(syncs, 1);
}

TEST_F(ImportRun, ALockedHoleIsLeftAloneAndAFinalLogTakesNothing)
{
    const ImportDraft input = draft();
    const auto existing = awaitTask(loadExistingHoles(repo, "i1", input));
    // Made while h1 is still open, so the plan contains a sample for it. The lock set next has to
    // be noticed by the run itself.
    const ImportPlan plan = ImportPlan::make(input, existing, Overwrite::records, [](auto&&...) { return Problems {}; });
    awaitTask(repo.updateLocation("h1", Json { { "is_locked", true } }));
    const ImportRunOutcome locked = run(input, plan);
    EXPECT_EQ(locked.leftAlone, QStringList { "BH-01 was left alone: Locked in the office." });
    // The lock is known locally and is checked before claiming, so the server is not asked at all.
    EXPECT_TRUE(requests.isEmpty());

    exec("UPDATE investigations SET data = ? WHERE uuid = 'i1'", { QString(R"({"status":"final"})") });
    // Counted after the locked run, so that whatever it wrote for BH02 is not taken for a write of
    // the final one.
    const long long before = count("SELECT COUNT(*) FROM log_records WHERE record_type = 'samples'");
    const ImportRunOutcome final = run(input, plan);
    // Unlike a lock, which skips one hole, a final log fails the whole run, new holes included.
    EXPECT_EQ(final.failure, importIntoFinalRefused);
    EXPECT_EQ(final.made, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM log_records WHERE record_type = 'samples'"), before);
}

TEST_F(ImportRun, AFailedWriteLeavesTheLogAsItWasButClaimsAndSyncs)
{
    const ImportDraft input = draft();
    const auto existing = awaitTask(loadExistingHoles(repo, "i1", input));
    ImportPlan plan = ImportPlan::make(input, existing, Overwrite::records, [](auto&&...) { return Problems {}; });
    // A change after the first one that the database refuses.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON log_records WHEN NEW.record_type = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'The disk is full.'); END");
    // Placed second, so one good write comes before the failure. ABORT in SQLite undoes just the
    // failing statement and leaves the transaction open, so the earlier write disappears only if
    // the import rolls back itself.
    plan.changes.insert(plan.changes.begin() + 1, ImportChange { .op = "create", .holeKey = "BH01", .recordType = "boom",
                                                                 .uuid = std::nullopt, .attributes = Json::object() });
    // The set-up may have queued mutations already, so the test compares with this count and not
    // with zero.
    const long long mutations = count("SELECT COUNT(*) FROM mutations");
    const ImportRunOutcome outcome = run(input, plan);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.made, 0);
    EXPECT_TRUE(outcome.message().startsWith("The import stopped and wrote nothing: ")) << outcome.message().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM log_records"), 0) << "the write before the failure is rolled back";
    EXPECT_EQ(count("SELECT COUNT(*) FROM locations"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mutations"), mutations);
    // The claim was taken before the writes and is not undone by the rollback. It still has to be
    // given back, which is why a sync is asked for even though nothing was written.
    EXPECT_EQ(keeper.releaseAfterSync(), QStringList { "h1" });
    EXPECT_EQ(syncs, 1);
}

TEST_F(ImportRun, ACancelStopsTheWritesAndLeavesNothingWritten)
{
    // 3000 samples for BH01 plus BH02 and its sample make 3002 changes, enough for the other
    // thread to cancel while writes are going on.
    const ImportDraft input = draft(3000);
    const auto existing = awaitTask(loadExistingHoles(repo, "i1", input));
    const ImportPlan plan = ImportPlan::make(input, existing, Overwrite::records, [](auto&&...) { return Problems {}; });
    const long long mutations = count("SELECT COUNT(*) FROM mutations");
    struct Case {
        const char* name;
        int cancelAfter; // writes made before the cancel; -1 before the run
    };
    for (const Case c : { Case { "before the run", -1 }, Case { "inside the transaction", 20 } }) {
        // Shared with the canceller thread: the run counts up written and watches cancelled, the
        // thread does the reverse. Each case gets a fresh one, so an earlier cancel does not carry
        // over.
        auto control = std::make_shared<ImportRunControl>();
        if (c.cancelAfter < 0)
            control->cancelled = true;
        // For -1 the loop ends at once, as the flag is already set. For 20 the thread spins until
        // that many writes are counted; the limit of 20 seconds keeps the join below from hanging
        // if the run never gets that far.
        std::thread canceller([control, c] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (c.cancelAfter >= 0 && control->written < c.cancelAfter && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            control->cancelled = true;
        });
        const ImportRunOutcome outcome
            = awaitTask(runImport({ repo, keeper, [this] { ++syncs; }, control }, "i1", plan, existing));
        canceller.join();
        EXPECT_TRUE(outcome.cancelled) << c.name;
        EXPECT_EQ(outcome.message(), importCancelled);
        // A full run makes 3002 writes, so a count below 3001 shows that it stopped early.
        EXPECT_LT(control->written, 3001) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM log_records"), 0) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM locations"), 1) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM mutations"), mutations) << c.name;
    }
    // Not cancelled, the same plan goes in whole, as one commit.
    int commits = 0;
    // The bool adds 1 for each commit that touches log_records, so separate commits per record or
    // per hole would push the count above one.
    auto listening = db.onCommit([&commits](const QStringList& tables) { commits += tables.contains("log_records"); });
    const ImportRunOutcome outcome = run(input, plan);
    EXPECT_EQ(outcome.made, int(plan.changes.size()));
    // The 3000 samples of BH01 and the one of BH02; the new hole itself is a row in locations.
    EXPECT_EQ(count("SELECT COUNT(*) FROM log_records"), 3001);
    EXPECT_EQ(commits, 1);
}

TEST_F(ImportRun, ExistingHolesAndTheirLockReasons)
{
    // Both this spelling and BH-01 of h1 match the draft's BH01, so two stored holes compete for
    // one key.
    addHole("h2", "i1", { { "identifier", "bh01" } }, 42);
    addHole("h3", "i1", { { "identifier", "BH99" } }, 43);
    // The 42 ties the claim to h2, which was added with that number. The claim belongs to a device
    // other than the keeper's device-1 and runs until 2100, so it counts as held.
    addClaim("c2", 42, "device-9", QDateTime::fromSecsSinceEpoch(4102444800, Qt::UTC));
    const auto existing = awaitTask(loadExistingHoles(repo, "i1", draft()));
    ASSERT_EQ(existing.size(), 1); // BH99 is not in the draft; bh01 comes after BH-01
    EXPECT_EQ(existing["BH01"].uuid, "h2");
    EXPECT_FALSE(existing["BH01"].editable);
    EXPECT_EQ(existing["BH01"].lockReason, "Held by another device.");
}

} // namespace drelk_testing
