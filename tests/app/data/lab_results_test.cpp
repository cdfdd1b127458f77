// The laboratory results cache: stored copy first, then the server's answer.

#include "tests/app/data/repository_fixture.h"

#include "app/data/lab_results_service.h"
#include "core/src/api_exception.h"
#include "core/src/db/core_tables.h"

#include <QCoroFuture>
#include <QEventLoop>
#include <QPromise>

namespace drelk_testing {
namespace {

// Stands in for the request to the server. Being a coroutine, it hands its exception to whoever
// awaits the task instead of throwing at the call, and its by-value parameters live as long as the
// task.
QCoro::Task<Json> answerOf(Json answer, bool offline)
{
    if (offline)
        throw kit::OfflineException("offline");
    co_return answer;
}

class LabCache : public RepositoryTest {
protected:
    Json answer = kit::parseJson(R"({"samples":{"s1":[{"test":"PI","status":"approved"}]}})");
    bool offline = false;
    QStringList paths;
    // The callback reads answer, offline and paths through this at each request, so a test may
    // change them after the service is built.
    drelk::LabResultsService service{db, [this](QString path, kit::ApiRequest) {
                                         paths << path;
                                         return answerOf(answer, offline);
                                     }};
    int notified = 0;
    void SetUp() override
    {
        RepositoryTest::SetUp();
        QObject::connect(&service, &drelk::LabResultsService::changed, [this] { ++notified; });
    }
};

TEST_F(LabCache, OfflineRefreshShowsStoredCopyOnce)
{
    EXPECT_TRUE(service.of("h1").bySample.empty());
    // Written under the key the service reads for "h1", as if an earlier refresh had left it.
    awaitTask(kit::writeMeta(db, "lab_results:h1", QString(R"({"samples":{"s0":[{"test":"LL"}]}})")));
    offline = true;
    awaitTask(service.refresh("h1"));
    // The one signal is for the stored copy; the failed request adds none, and its exception does
    // not reach the caller.
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(service.of("h1").bySample.size(), 1u);
    EXPECT_EQ(service.of("h1").bySample[0].first, "s0");
}

TEST_F(LabCache, OnlineRefreshReplacesPutResultsAndStoresTheAnswer)
{
    awaitTask(kit::writeMeta(db, "lab_results:h1", QString("not json")));
    // A stored text that is not JSON counts as no copy, so it cannot stop a refresh.
    EXPECT_FALSE(awaitTask(drelk::LabResultsService::stored(db, "h1")));
    service.put("h1", drelk::LabResults::fromJson(kit::parseJson(R"({"samples":{"s9":[]}})")));
    awaitTask(service.refresh("h1"));
    // The unreadable copy has nothing to show, which leaves one signal for the put and one for the
    // server's answer.
    EXPECT_EQ(notified, 2);
    ASSERT_EQ(service.of("h1").bySample.size(), 1u);
    EXPECT_EQ(service.of("h1").bySample[0].first, "s1");
    const auto stored = awaitTask(drelk::LabResultsService::stored(db, "h1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bySample.at(0).first, "s1");
    EXPECT_EQ(paths, QStringList{"/locations/h1/lab-results"});
}

// The window's grids, and the service with them, may close while the server is asked.
TEST_F(LabCache, AServiceThatGoesWhileTheServerIsAskedIsLeftAlone)
{
    // Shared because the test finishes the promise after the service, and the callback with it, is
    // destroyed.
    auto answered = std::make_shared<QPromise<Json>>();
    answered->start();
    bool asked = false;
    auto gone = std::make_unique<drelk::LabResultsService>(db, [answered, &asked](QString, kit::ApiRequest) {
        asked = true;
        // The future is a parameter, not a capture: the lambda object is gone once this statement
        // ends, while parameters are kept in the coroutine's frame.
        return [](QFuture<Json> future) -> QCoro::Task<Json> { co_return co_await future; }(answered->future());
    });
    QCoro::Task<void> refresh = gone->refresh("h1");
    QEventLoop loop;
    // Refresh reaches the request after asynchronous work, so events must run until then;
    // destroying the service earlier would test another moment.
    while (!asked)
        loop.processEvents(QEventLoop::AllEvents, 10);
    // The service goes first and the answer arrives afterwards, so refresh resumes with its
    // service gone and must still finish.
    gone.reset();
    answered->addResult(answer);
    answered->finish();
    awaitTask(std::move(refresh));
    EXPECT_FALSE(awaitTask(drelk::LabResultsService::stored(db, "h1"))) << "nothing written for a service gone";
}

} // namespace
} // namespace drelk_testing
