// The status bar: the sync text by the first rule that applies, the dot and what a click
// does, the claim texts of the hole in focus; and the bar itself over the local server
// with the scope, a click that syncs, the hole's claim following the focus, and the bar
// offline. Screenshots of its states, light and dark.
#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/desktop_status_bar.h"
#include "app/desktop/workspace/sync_status.h"
#include "app/sync/claim_keeper.h"
#include "core/src/db/document_codec.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"
#include "tests/support/local_zone.h"

using namespace drelk;
using namespace workspace_test;

namespace {

// The trailing Z in the texts makes Qt read them as UTC. A text it cannot parse gives an invalid
// QDateTime rather than a failure here.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate); }

} // namespace

// Several rows set competing inputs to pin the order of the rules. Entries to review win over
// being offline and over an error with 4 changes waiting, and an error wins over 5 waiting
// changes.
TEST(SyncStatusText, FirstRuleThatApplies)
{
    // The last row expects a clock time in local time, so the zone is pinned; otherwise 09:05
    // would hold only on a machine set to UTC.
    const drelk::test::LocalZone zone("UTC");
    // The present is passed in, so the ages are exact. A sync at 09:05 is 60 minutes old and shows
    // its clock time, while 59 minutes still shows as an age. A time 120 seconds ahead, as from a
    // clock set back, reads as just now.
    const QDateTime now = utc("2026-03-02T10:05:00Z");
    const std::optional<QString> none;
    const std::optional<QString> error = QStringLiteral("The server is down for maintenance.");
    const struct {
        std::optional<QString> error;
        std::optional<QDateTime> last;
        bool offline;
        long long unresolved;
        bool syncing;
        long long pending;
        QString text;
    } cases[] = {
        {none, now, false, 0, true, 0, "Syncing…"},
        {none, now, false, 0, true, 3, "Sending 3 changes…"},
        {none, now, false, 0, true, 1, "Sending 1 change…"},
        {none, now, true, 2, false, 0, "2 entries need review"},
        {error, now, false, 1, false, 4, "1 entry needs review"},
        {none, now, true, 0, false, 0, "Offline · everything is saved on this computer"},
        {none, now, true, 0, false, 2, "Offline · 2 changes saved on this computer"},
        {error, now, false, 0, false, 5, "Sync problem: The server is down for maintenance."},
        {none, now, false, 0, false, 1, "1 change to send"},
        {none, std::nullopt, false, 0, false, 0, "Not synced yet"},
        {none, now.addSecs(-59), false, 0, false, 0, "Up to date · synced just now"},
        {none, now.addSecs(120), false, 0, false, 0, "Up to date · synced just now"},
        {none, now.addSecs(-59 * 60), false, 0, false, 0, "Up to date · synced 59 min ago"},
        {none, utc("2026-03-02T09:05:00Z"), false, 0, false, 0, "Up to date · synced at 09:05"},
    };
    // The expected text is printed on failure, as the line number is the same for every row.
    for (const auto& c : cases)
        EXPECT_EQ(syncStatusText(c.error, c.last, c.offline, c.unresolved, c.syncing, c.pending, now), c.text) << c.text.toStdString();
    // The hour and minute are the computer's local time.
    const drelk::test::LocalZone sydney("Australia/Sydney");
    // Sydney is at UTC+11 in March, so 22:05 UTC on the 1st is 09:05 on the 2nd there.
    EXPECT_EQ(syncStatusText(none, utc("2026-03-01T22:05:00Z"), false, 0, false, 0, now), "Up to date · synced at 09:05");
}

// The arguments of syncDot are the error, offline, the entries to review and the changes waiting;
// those of syncClick are the entries to review and offline.
TEST(SyncStatusText, DotAndClick)
{
    const std::optional<QString> error = QStringLiteral("Refused.");
    EXPECT_EQ(syncDot(std::nullopt, true, 2, 0), SyncDot::amber);
    // An error while online outranks the 3 waiting changes, which alone would give a muted dot.
    EXPECT_EQ(syncDot(error, false, 0, 3), SyncDot::amber);
    EXPECT_EQ(syncDot(std::nullopt, false, 0, 0), SyncDot::green);
    EXPECT_EQ(syncDot(std::nullopt, true, 0, 0), SyncDot::muted);
    // Offline, the engine keeps the unreachable message as its error.
    EXPECT_EQ(syncDot(QStringLiteral("The server cannot be reached."), true, 0, 0), SyncDot::muted);
    // A single waiting change is enough to lose the green, even online and without an error.
    EXPECT_EQ(syncDot(std::nullopt, false, 0, 1), SyncDot::muted);
    EXPECT_EQ(syncClick(2, false), SyncClick::review);
    // Review comes before the offline check, so entries can be opened without a server. With none
    // to review, an offline click does nothing.
    EXPECT_EQ(syncClick(1, true), SyncClick::review);
    EXPECT_EQ(syncClick(0, false), SyncClick::sync);
    EXPECT_EQ(syncClick(0, true), SyncClick::nothing);
}

TEST(ClaimStatusText, LockedWinsOverHeldElsewhere)
{
    // Builds a hole as this device sees it. Without a device there is no claim at all, which
    // differs from a claim whose device has no name.
    const auto hole = [](bool locked, std::optional<QString> device, std::optional<QString> name) {
        const kit::Json data = {{"identifier", "BH01"}, {"is_locked", locked}};
        std::optional<Claim> claim;
        if (device)
            claim = Claim{.uuid = "c", .locationId = 1, .deviceUuid = device, .deviceName = name};
        // "here" stands for this computer's own device, so a claim with that uuid is its own and
        // any other is held elsewhere.
        return LocationOnDevice(Location{.uuid = "H", .data = kit::encodeDocument(data), .serverId = 1}, claim, "here");
    };
    EXPECT_EQ(claimStatusText(hole(true, "other", "Site tablet"), false), "BH01 is locked in the office");
    EXPECT_EQ(claimStatusText(hole(false, "other", "Site tablet"), false), "BH01 is held by Site tablet · read-only");
    // A claim without a device name falls back to "another device", and the hole stays read-only
    // with the second argument true as well.
    EXPECT_EQ(claimStatusText(hole(false, "other", {}), true), "BH01 is held by another device · read-only");
    EXPECT_EQ(claimStatusText(hole(false, "here", {}), true), "BH01 is held by this computer while you edit");
    EXPECT_EQ(claimStatusText(hole(false, {}, {}), false), "BH01 · editing will hold it for this computer");
}

// The passes and blocks share one computer and server, so their order matters. Each pass must end
// fully synced for the next to start from "Up to date", and the offline part comes last because
// the server is not started again.
TEST(StatusBar, FollowsTheEngineTheScopeAndTheHole)
{
    testing_support::LocalServer server;
    // Declared after the server and before the computer, so it is there for the computer's
    // requests and outlives it, including the wait for a running sync in the computer's
    // destructor.
    testing_support::TrustedCa ca{server.caFile()};
    Computer computer(server);
    const Bridge b = bridge(computer);
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, PageRegistry{}, brightness);
        int reviews = 0;
        QString scope;
        // No delete is needed: put() adds the bar to the window's layout, which makes it the
        // window's child, and the destructor of Parts deletes those children.
        auto* bar = new DesktopStatusBar(DesktopStatusBarFields{
            .services = *computer.services,
            .documents = parts.documents,
            .onReview = [&reviews] { ++reviews; },
            .scopeLabel = [&scope] { return scope; },
        });
        parts.put(bar);
        // The stretch takes the spare height, so the bar keeps its own. The cast is needed because
        // QLayout has no addStretch.
        static_cast<QVBoxLayout*>(parts.window.layout())->addStretch();
        parts.window.resize(900, 60);
        const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        ASSERT_TRUE(settle([&] { return bar->syncText() == "Up to date · synced just now"; })) << bar->syncText().toStdString();
        EXPECT_EQ(bar->dot(), SyncDot::green);
        EXPECT_EQ(bar->scopeText(), "");
        EXPECT_EQ(bar->claimText(), "");

        // A project chosen: the scope shows it and the claim part stays empty.
        scope = QStringLiteral("P-12 · Bridge");
        // The scope string is changed first, since a plain string cannot tell the bar that it
        // changed. The checks below do not wait, so the texts must be current when choose()
        // returns.
        parts.documents.choose(std::nullopt, std::nullopt, b.project);
        EXPECT_EQ(bar->scopeText(), "Working on: P-12 · Bridge");
        EXPECT_EQ(bar->claimText(), "");
        screenshot(parts.window, "status_up_to_date" + dark);

        // The hole in focus; a change waiting; a click sends it.
        parts.documents.choose(b.bh01);
        ASSERT_TRUE(settle([&] { return bar->claimText() == "BH01 · editing will hold it for this computer"; }));
        // This saves on the device only, so the change waits in the queue until the click below.
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Fill"}}, b.bh01,
            "strata"));
        ASSERT_TRUE(settle([&] { return bar->syncText() == "1 change to send"; })) << bar->syncText().toStdString();
        EXPECT_EQ(bar->dot(), SyncDot::muted);
        screenshot(parts.window, "status_pending" + dark);
        QTest::mouseClick(bar->syncState(), Qt::LeftButton);
        // This text lasts only while the sync runs, so it must be seen before the run ends.
        ASSERT_TRUE(settle([&] { return bar->syncText() == "Sending 1 change…"; }, 3000)) << bar->syncText().toStdString();
        // There is no dot at all during a sync.
        EXPECT_FALSE(bar->dot());
        screenshot(parts.window, "status_sending" + dark);
        ASSERT_TRUE(settle([&] { return bar->syncText() == "Up to date · synced just now"; }, 10000));
        EXPECT_EQ(reviews, 0);
    }
    // The age of the last run moves on with the time, without anything else changing.
    {
        Parts parts(computer, PageRegistry{});
        // The value is there because the passes above have synced.
        const QDateTime last = *computer.services->sync().lastSyncedAt();
        // The clock starts 10 seconds after the last sync, so the ages depend on the steps below
        // and not on how long the test has taken.
        kit::FakeClock clock(last.addSecs(10));
        auto* bar = new DesktopStatusBar(DesktopStatusBarFields{
            .services = *computer.services, .documents = parts.documents, .onReview = {}, .scopeLabel = {}, .clock = clock});
        parts.put(bar);
        EXPECT_EQ(bar->syncText(), "Up to date · synced just now");
        // The steps add up: 10 + 50 seconds is 1 minute, 3 more make 4, and 57 more make 61, past
        // the hour, where the clock time takes over.
        for (const auto& [by, text] : std::vector<std::pair<std::chrono::seconds, QString>>{
                 {std::chrono::seconds(50), "Up to date · synced 1 min ago"},
                 {std::chrono::minutes(3), "Up to date · synced 4 min ago"},
                 {std::chrono::minutes(57), "Up to date · synced at " + last.toLocalTime().toString("HH:mm")}}) {
            clock.advance(by);
            ASSERT_TRUE(settle([&] { return bar->syncText() == text; }, 2000)) << bar->syncText().toStdString();
        }
    }
    // Offline: the server gone.
    server.stop();
    Parts parts(computer, PageRegistry{});
    auto* bar = new DesktopStatusBar(DesktopStatusBarFields{
        .services = *computer.services, .documents = parts.documents, .onReview = {}, .scopeLabel = {}});
    parts.put(bar);
    parts.window.resize(900, 40);
    // The failed run is how the engine learns that the server is gone. The fixture's own sync()
    // would not do, as it expects no error afterwards.
    awaitTask(computer.services->sync().sync());
    ASSERT_TRUE(settle([&] { return bar->syncText() == "Offline · everything is saved on this computer"; }))
        << bar->syncText().toStdString();
    EXPECT_EQ(bar->dot(), SyncDot::muted);
    screenshot(parts.window, "status_offline");

    // Two refused changes win over being offline; a click opens the review.
    int reviews = 0;
    auto* reviewing = new DesktopStatusBar(DesktopStatusBarFields{
        .services = *computer.services, .documents = parts.documents, .onReview = [&reviews] { ++reviews; }, .scopeLabel = {}});
    parts.put(reviewing);
    // Only queue entries are needed, so the uuids name no real projects.
    for (const char* uuid : {"r1", "r2"})
        awaitTask(computer.services->sync().queue().enqueue("update", "projects", uuid, Json{{"name", "x"}}));
    // With the server stopped nothing can refuse the changes, so their status is set directly in
    // the database.
    awaitTask(computer.services->database().call(
        [](kit::Connection& c) { c.execute("UPDATE mutations SET status = 'conflict' WHERE uuid IN ('r1', 'r2')"); }));
    ASSERT_TRUE(settle([&] { return reviewing->syncText() == "2 entries need review"; })) << reviewing->syncText().toStdString();
    EXPECT_EQ(reviewing->dot(), SyncDot::amber);
    QTest::mouseClick(reviewing->syncState(), Qt::LeftButton);
    EXPECT_EQ(reviews, 1);
    // The click must open the review without also starting a sync.
    EXPECT_FALSE(computer.services->sync().syncing());
    screenshot(parts.window, "status_review");
}
