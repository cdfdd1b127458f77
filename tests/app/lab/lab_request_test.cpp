/*
 * Follows a laboratory request from reading the options, through choosing samples and building the
 * JSON body, to sending it and handling the reply. The first tests call plain functions on parsed
 * JSON. The sending tests share the LabSend fixture, where one replaceable answer function replies
 * both to the request and to the results service, while paths keeps the order of the calls. A test
 * must set answer before it calls send(), because an empty std::function throws when it is called.
 */
#include "app/lab/lab_options.h"
#include "app/lab/lab_request.h"

#include "app/data/lab_results_service.h"
#include "core/src/api_exception.h"
#include "tests/app/data/repository_fixture.h"

using namespace drelk;
using drelk_testing::awaitTask;
using kit::Json;

TEST(LabOptions, PrioritiesAndWhyNothingCanBeSent)
{
    // No "priorities" key here, so a single "normal" entry stands in for it. The numeric
    // laboratory id 4 is read as the text "4".
    const LabOptions plain = LabOptions::fromJson(kit::parseJson(
        R"({"available": true, "laboratories": [{"id": 4, "name": "Soil lab"}], "methods": [{"id": "mc", "label": "Moisture"}]})"));
    ASSERT_EQ(plain.priorities.size(), 1u);
    EXPECT_EQ(plain.priorities[0], (std::pair<QString, QString> { "normal", "Normal" }));
    EXPECT_EQ(plain.firstPriority(), "normal");
    EXPECT_EQ(plain.laboratories.at(0).id, "4");
    EXPECT_EQ(plain.problem("BH01", 2), std::nullopt);
    EXPECT_EQ(plain.problem("BH01", 0), "BH01 has no samples yet. Add them in the Samples table first.");

    // This and noLab below both lack a laboratory, yet the text here is about tests. The methods
    // list holds a 3, which is no object, and the problem with the tests is reported ahead of the
    // missing laboratory.
    const LabOptions routine = LabOptions::fromJson(kit::parseJson(
        R"({"available": true, "laboratories": [], "methods": [{"id": "mc"}, 3], "priorities": {"routine": "Routine", "urgent": "Urgent"}})"));
    EXPECT_EQ(routine.firstPriority(), "routine");
    EXPECT_EQ(routine.problem("BH01", 2), "The laboratory has no tests turned on yet. Enable them in the laboratory catalogue.");

    const LabOptions noLab = LabOptions::fromJson(kit::parseJson(R"({"available": true, "methods": [{"id": "mc"}]})"));
    EXPECT_EQ(noLab.problem("BH01", 2), "This workspace has no active laboratory yet.");
    // The string "yes" does not count as available, and this refusal is reported before the
    // missing laboratories and methods are mentioned.
    const LabOptions refused = LabOptions::fromJson(kit::parseJson(R"({"available": "yes"})"));
    EXPECT_EQ(refused.problem("BH01", 2),
              "Your account cannot send samples to the laboratory, or this workspace has no laboratory. Ask an administrator.");
}

TEST(LabRequest, SamplesDepthsAndDefaultTicks)
{
    // Sample b is dirty, so it cannot be sent yet. Depths come as numbers or as numeric strings,
    // and both forms must read the same.
    const Json samples = kit::parseJson(R"([
        {"uuid": "a", "top_depth": 1.5, "bottom_depth": "1.95"},
        {"uuid": "b", "_dirty": true, "top_depth": "2"},
        {"uuid": "c", "bottom_depth": 3}])");
    const QStringList sendable = sendableSamples(samples);
    EXPECT_EQ(sendable, (QStringList { "a", "c" }));
    EXPECT_EQ(sampleDepth(samples[0]), QStringLiteral("1.50–1.95"));
    EXPECT_EQ(sampleDepth(samples[1]), "2.00");
    // A bottom depth without a top gives no text at all, while a top without a bottom is shown
    // alone.
    EXPECT_EQ(sampleDepth(samples[2]), "");
    // An earlier choice is cut down to what can be sent: c stays and b goes. When nothing of it is
    // left, or nothing was chosen, all sendable samples are ticked.
    EXPECT_EQ(defaultTicks({ "c", "b" }, sendable), QStringList { "c" });
    EXPECT_EQ(defaultTicks({ "b" }, sendable), sendable);
    EXPECT_EQ(defaultTicks({}, sendable), sendable);
}

TEST(LabRequest, BodyInKeyOrder)
{
    LabSchedule schedule;
    // Only a gets a tick, so b is missing from the body although it is passed in below.
    schedule.addTest(LabMethod { .id = "mc" }, { "a" });
    const LabRequestForm full { .laboratory = "4", .priority = "urgent", .due = QDate(2025, 3, 7),
                                .reference = " J-12 ", .instructions = "Keep cool\n" };
    // The comparison is on the dumped text, so the order of the keys matters as well as the
    // values. Reference and instructions lose their outer white space.
    EXPECT_EQ(kit::dumpJson(labRequestBody(full, schedule, { "a", "b" })),
              R"({"laboratory":"4","priority":"urgent","due_at":"2025-03-07","client_reference":"J-12","instructions":"Keep cool","samples":[{"sample":"a","methods":["mc"]}]})");
    // Fields without content are left out instead of being sent as null or "". A reference of
    // blanks counts as empty after trimming.
    const LabRequestForm blank { .laboratory = "4", .priority = "normal", .due = std::nullopt, .reference = "   ", .instructions = "" };
    EXPECT_EQ(kit::dumpJson(labRequestBody(blank, schedule, { "a" })),
              R"({"laboratory":"4","priority":"normal","samples":[{"sample":"a","methods":["mc"]}]})");
}

TEST(LabRequest, SendErrorTexts)
{
    EXPECT_EQ(labSendError(kit::OfflineException("Could not reach x.")), "No connection. Could not reach x.");
    // The laboratory field has an empty list of messages, so the text comes from samples, the
    // field that has one. It replaces the general message of the exception.
    EXPECT_EQ(labSendError(kit::ApiException("The given data was invalid.", 422, std::nullopt,
                                             kit::FieldErrors { { "laboratory", {} }, { "samples", { "Sample z is unknown." } } })),
              "Sample z is unknown.");
    EXPECT_EQ(labSendError(kit::ApiException("Forbidden.", 403)), "Forbidden.");
}

namespace {

class LabSend : public drelk_testing::RepositoryTest {
protected:
    // The answer to each request, by path; a status instead throws as the client would.
    std::function<QCoro::Task<Json>(QString)> answer;
    QStringList paths;
    // The service's own requests go through the same recorder as the one in send(), so paths shows
    // whether a second fetch took place.
    LabResultsService results { db, [this](QString path, kit::ApiRequest) {
                                   paths << path;
                                   return answer(path);
                               } };
    // Counts the calls of the callback given to sendLabRequest; a send that is refused must leave
    // it at 0.
    int syncs = 0;

    // Waits until the coroutine has ended and returns the request number. An exception from the
    // task comes out of this call, which the refusal test relies on.
    QString send()
    {
        return awaitTask(sendLabRequest([this](QString path, kit::ApiRequest) {
                                            paths << path;
                                            return answer(path);
                                        },
                                        results, "h1", Json::object(), [this] { ++syncs; }));
    }
};

QCoro::Task<Json> ready(Json value) { co_return value; }
template <class E>
QCoro::Task<Json> fails(E failure)
{
    throw failure;
    // Not reached, but the co_return makes this function a coroutine. Without it the exception
    // would leave the call itself instead of being kept in the task until it is awaited.
    co_return Json();
}

} // namespace

TEST_F(LabSend, TheAnswerGivesTheNumberAndTheResults)
{
    // The reply already carries the results, so they are stored from it and paths holds just the
    // one request.
    answer = [](QString) { return ready(kit::parseJson(R"({"request": {"number": "LR-0007"}, "samples": {"a": [{"test": "MC", "status": "expected"}]}})")); };
    EXPECT_EQ(send(), "LR-0007");
    ASSERT_NE(results.of("h1").of("a"), nullptr);
    EXPECT_EQ(results.of("h1").of("a")->at(0).test, "MC");
    EXPECT_EQ(paths, QStringList { "/lab/requests" });
    EXPECT_EQ(syncs, 1);

    // A reply without a request number is still a success and gives an empty string.
    answer = [](QString) { return ready(kit::parseJson(R"({"samples": {}})")); };
    EXPECT_EQ(send(), "");
}

TEST_F(LabSend, AnUnreadableAnswerStillGivesTheRequestAndFetchesTheResults)
{
    answer = [](QString path) {
        // Status 201 means the request was created even though its body could not be read. It must
        // not look like a failure, or the user might send the same samples twice. The number is
        // unknown, so send() gives "", and the results are fetched separately.
        if (path == "/lab/requests")
            return fails(kit::ApiException("The server returned an unreadable response (201).", 201));
        return ready(kit::parseJson(R"({"samples": {"a": [{"test": "PI"}]}})"));
    };
    EXPECT_EQ(send(), "");
    EXPECT_EQ(paths, (QStringList { "/lab/requests", "/locations/h1/lab-results" }));
    ASSERT_NE(results.of("h1").of("a"), nullptr);
    EXPECT_EQ(syncs, 1);
}

TEST_F(LabSend, RefusalsReachTheDialog)
{
    // A refusal (422) and a lost connection both pass through unchanged, so the caller can tell
    // them apart, and neither starts a sync.
    answer = [](QString) { return fails(kit::ApiException("The given data was invalid.", 422)); };
    EXPECT_THROW(send(), kit::ApiException);
    answer = [](QString) { return fails(kit::OfflineException("Could not reach x.")); };
    EXPECT_THROW(send(), kit::OfflineException);
    EXPECT_EQ(syncs, 0);
}
