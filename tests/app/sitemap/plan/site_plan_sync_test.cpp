// The site plan travelling between two computers of one account through drelk-server.

#include "app/data/repository.h"
#include "core/src/db/core_tables.h"
#include "app/db/app_database.h"
#include "app/sitemap/plan/site_plan_sync.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"
#include "tests/support/synced_computer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;
using testing_support::awaitTask;
using testing_support::LocalServer;
using testing_support::TrustedCa;

namespace {

// One computer with its device store, and what the site map asks of it.
struct Computer : drelk::test::SyncedComputer {
    using SyncedComputer::SyncedComputer;
    SitePlanServices services() { return {repository, store, [this] { ++syncRequests; }}; }
    std::optional<QByteArray> image(const QString& uuid)
    {
        const std::optional<kit::PhotoFile> file = awaitTask(repository.photoFile(uuid));
        return file ? std::optional(file->bytes) : std::nullopt;
    }
    std::vector<SectionOnDevice> planDocuments(const QString& project)
    {
        std::vector<SectionOnDevice> seen;
        bool came = false;
        auto watch = repository.watchSections(project, SitePlanSync::kind, [&](const std::vector<SectionOnDevice>& s) {
            seen = s;
            came = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!came && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return seen;
    }

    kit::MemoryDeviceStore store;
    int syncRequests = 0;
};

// What the site map does on opening a project: the synced plan, else the local one,
// which is then sent.
std::optional<SitePlan> open(Computer& computer, const QString& project)
{
    std::optional<SitePlan> plan = awaitTask(SitePlanSync::pull(computer.services(), project));
    if (plan)
        return plan;
    plan = awaitTask(SitePlan::load(computer.store, project));
    if (plan)
        awaitTask(SitePlanSync::push(computer.services(), project, plan));
    return plan;
}

// What the site map does on removing the plan.
void removePlan(Computer& computer, const QString& project, const SitePlan& plan)
{
    awaitTask(computer.repository.deleteBlob(plan.uuid));
    awaitTask(SitePlan::save(computer.store, project, std::nullopt));
    awaitTask(SitePlanSync::push(computer.services(), project, std::nullopt));
}

class SitePlanSyncTest : public ::testing::Test {
protected:
    SitePlanSyncTest()
        : trust(server.caFile())
        , here(server, "ann@example.com")
        , there(server, "ann@example.com")
    {
        project = awaitTask(here.repository.createProject(Json{{"name", "Quarry"}}, Json{{"name", "Stage 1"}})).project;
    }

    LocalServer server;
    TrustedCa trust;
    Computer here;
    Computer there;
    QString project;
    const QByteArray picture = QByteArray("\x89PNG plan picture bytes", 23);
    const SitePlan plan{.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces),
                        .name = "Drawing C-101",
                        .width = 800,
                        .height = 600,
                        .anchors = {{QPointF(0, 0), QPointF(1000, 2000)}, {QPointF(800, 600), QPointF(1080, 1940)}},
                        .opacity = 0.5};
};

} // namespace

TEST_F(SitePlanSyncTest, AddedPlanArrivesWithItsImageAndStaysRemovedOnBoth)
{
    // Added here: stored, saved and pushed as one synced document.
    awaitTask(here.repository.saveBlob(plan.uuid, picture, plan.height, plan.width));
    awaitTask(SitePlan::save(here.store, project, plan));
    awaitTask(SitePlanSync::push(here.services(), project, plan));
    EXPECT_EQ(here.syncRequests, 1);
    const std::vector<SectionOnDevice> documents = here.planDocuments(project);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].name(), "Drawing C-101");
    EXPECT_EQ(documents[0].document()["schema"], "corvek.site-plan.v1");
    EXPECT_EQ(documents[0].document()["plan"], plan.toJson());
    here.sync();

    // Arrives there with its image; opening again keeps the one document.
    there.sync();
    EXPECT_EQ(open(there, project), plan);
    EXPECT_EQ(there.image(plan.uuid), picture);
    EXPECT_EQ(awaitTask(SitePlan::load(there.store, project)), plan);
    EXPECT_EQ(open(here, project), plan);
    EXPECT_EQ(here.planDocuments(project).size(), 1u);

    // A later placing there replaces the document; bytes stored under the uuid stay.
    const SitePlan moved = plan.copyWith(std::vector<PlanAnchor>{{QPointF(0, 0), QPointF(0, 0)}, {QPointF(1, 0), QPointF(2, 0)}});
    awaitTask(SitePlanSync::push(there.services(), project, moved));
    there.sync();
    here.sync();
    awaitTask(here.repository.saveBlob(plan.uuid, "full-size bytes", plan.height, plan.width));
    EXPECT_EQ(open(here, project), moved);
    EXPECT_EQ(here.image(plan.uuid), QByteArray("full-size bytes"));
    EXPECT_EQ(here.planDocuments(project).size(), 1u);

    // Removed there, also with a second plan document made there before: every one goes.
    awaitTask(there.repository.createSection(project, documents[0].document(), "Another plan", SitePlanSync::kind));
    removePlan(there, project, moved);
    EXPECT_TRUE(there.planDocuments(project).empty());
    there.sync();

    // Here still keeps the plan on the device: opening removes it instead of sending it back.
    here.sync();
    EXPECT_FALSE(open(here, project));
    EXPECT_FALSE(awaitTask(SitePlan::load(here.store, project)));
    EXPECT_FALSE(here.image(plan.uuid));
    EXPECT_TRUE(here.planDocuments(project).empty());
    here.sync();
    there.sync();
    EXPECT_FALSE(open(there, project));
    EXPECT_TRUE(there.planDocuments(project).empty());
}

TEST_F(SitePlanSyncTest, PlanMadeBeforeItCouldBeSentIsSentOnOpening)
{
    // The image missing: nothing is written.
    awaitTask(SitePlan::save(here.store, project, plan));
    EXPECT_EQ(open(here, project), plan);
    EXPECT_TRUE(here.planDocuments(project).empty());
    EXPECT_EQ(here.syncRequests, 0);

    awaitTask(here.repository.saveBlob(plan.uuid, picture, plan.height, plan.width));
    EXPECT_EQ(open(here, project), plan);
    EXPECT_EQ(here.planDocuments(project).size(), 1u);
    EXPECT_EQ(here.syncRequests, 1);

    // A document whose plan or image does not read gives none and touches nothing.
    here.sync();
    const QString uuid = here.planDocuments(project)[0].uuid();
    for (const Json& document : {Json{{"plan", {{"name", "no uuid"}}}, {"image", ""}},
                                 Json{{"plan", plan.toJson()}, {"image", 5}}}) {
        awaitTask(here.repository.saveSection(uuid, document));
        EXPECT_FALSE(awaitTask(SitePlanSync::pull(here.services(), project)));
        EXPECT_EQ(awaitTask(SitePlan::load(here.store, project)), plan);
        EXPECT_EQ(here.image(plan.uuid), picture);
    }
}

TEST_F(SitePlanSyncTest, OnceTheServicesHaveGoneNeitherWayWritesAnything)
{
    // A synced plan there, which a pull would save on the device.
    awaitTask(here.repository.saveBlob(plan.uuid, picture, plan.height, plan.width));
    awaitTask(SitePlanSync::push(here.services(), project, plan));
    here.sync();
    there.sync();

    SitePlanServices gone = there.services();
    gone.alive = [] { return false; };
    EXPECT_FALSE(awaitTask(SitePlanSync::pull(gone, project)));
    EXPECT_FALSE(awaitTask(SitePlan::load(there.store, project)));
    EXPECT_FALSE(there.image(plan.uuid));

    awaitTask(SitePlanSync::push(gone, project, std::nullopt));
    EXPECT_EQ(there.planDocuments(project).size(), 1u);
    EXPECT_EQ(there.syncRequests, 0);
}
