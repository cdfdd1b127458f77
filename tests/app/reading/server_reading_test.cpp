/*
 * Drives runServerReading through scripted server jobs on a fake clock and checks how each run
 * ends, how many polls it sent and which texts it showed. Job holds the script and the state that
 * its callbacks read and write: run() starts the task, clock.advance() moves time so that the
 * waits end and polls go out, and outcome() then takes the result. A Gate can hold back the answer
 * of the start, so that time or a cancel can fall within the upload.
 */
#include "app/reading/server_reading.h"

#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "tests/core/src/await_task.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <variant>

using namespace drelk;
using kit::Json;
using namespace std::chrono_literals;

namespace {

// A wait that the test ends by hand: stands in for an upload still under way. Copies
// share the waiting coroutine, as the compiler may await a copy.
class Gate {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { *waiting_ = handle; }
    void await_resume() const noexcept { }
    void open()
    {
        // The handle is taken out before it is resumed, so a second open() does nothing. Nor does
        // an open() before anything waits: it is not remembered, and a later wait still suspends.
        if (auto handle = std::exchange(*waiting_, {}))
            handle.resume();
    }

private:
    std::shared_ptr<std::coroutine_handle<>> waiting_ = std::make_shared<std::coroutine_handle<>>();
};

// As entries in a script, Offline and Refused make the poll throw instead of answer.
struct Offline {
    QString reason;
};
struct Refused {
    QString message;
};
using Poll = std::variant<Json, Offline, Refused>;

// The error text stands in every job, also a running or completed one; the progress step reads it
// for "failed" alone.
Json job(const char* status, const char* message = "Reading")
{
    return Json { { "status", status }, { "message", message }, { "error", "The page was blank." } };
}

// A job whose start answers with `first` (at once, or when the gate opens) and whose
// polls answer from `polls`, the last one repeated.
struct Job {
    // The gate is borrowed and must outlive the run, so the tests declare it before the Job.
    Job(Json first, std::vector<Poll> polls, Gate* gate = nullptr)
        : first(std::move(first))
        , polls(std::move(polls))
        , gate(gate)
    {
    }
    kit::FakeClock clock;
    Json first;
    std::vector<Poll> polls;
    Gate* gate = nullptr;
    int polled = 0;
    bool cancel = false;
    QStringList texts;
    // Declared last and so destroyed first, while the members its callbacks reach through `this`
    // still exist. For the same reason a Job must stay where it is once run() has been called.
    std::optional<QCoro::Task<ReadingOutcome>> task;

    void run()
    {
        ReadingSteps steps {
            .start = [this]() -> QCoro::Task<Json> {
                if (gate) {
                    Gate waiting = *gate;
                    co_await std::move(waiting);
                }
                co_return first;
            },
            .pathOf = [](const Json&) { return QStringLiteral("/jobs/1"); },
            .progress = [](const Json& answer) {
                // at() throws when the key is missing; the case of an answer without a status
                // relies on this to end as readingUnreadable.
                const std::string status = answer.at("status").get<std::string>();
                return ReadingProgress { .done = status == "completed",
                                         .error = status == "failed" ? kit::readString(answer, "error") : std::nullopt,
                                         .message = kit::textOr(answer, "message") };
            },
        };
        auto poll = [this](QString path) -> QCoro::Task<Json> {
            EXPECT_EQ(path, "/jobs/1");
            // With two entries, polls 0, 1, 2 read entries 0, 1, 1. The script needs at least one
            // entry, or at() throws.
            const Poll& next = polls.at(std::min<size_t>(polled, polls.size() - 1));
            // Counted before the throws below, so a poll that fails counts as sent.
            ++polled;
            if (const auto* offline = std::get_if<Offline>(&next))
                throw kit::OfflineException(offline->reason);
            if (const auto* refused = std::get_if<Refused>(&next))
                throw kit::ApiException(refused->message, 500);
            co_return std::get<Json>(next);
        };
        task.emplace(runServerReading(poll, clock, steps, [this] { return cancel; },
                                      [this](const QString& text) { texts << text; }));
    }

    ReadingOutcome outcome()
    {
        // Checked before awaiting: advancing the clock must have been enough to end the run. The
        // next line moves the task out, so call this once for each run.
        EXPECT_TRUE(task->isReady());
        return testing_support::awaitTask(std::move(*task));
    }
};

// Each case sets either answer or failure; the empty one is compared too, so a run that gave both
// would fail.
struct Case {
    const char* name;
    Json first;
    std::vector<Poll> polls;
    std::chrono::seconds elapsed;
    int polls_sent;
    std::optional<Json> answer;
    std::optional<QString> failure;
};

} // namespace

TEST(ServerReading, EndsAsTheJobAndTheServerSay)
{
    std::vector<Poll> runningUntilLimit(301, Poll { job("running") });
    // 300 running answers and then a completed one: the 301st poll is the one sent past the limit,
    // and its answer still counts. With running there too, the reading times out after the same
    // 301 polls.
    std::vector<Poll> doneAfterLimit(300, Poll { job("running") });
    doneAfterLimit.push_back(job("completed", "Done"));
    const Case cases[] = {
        { "done at once", job("completed"), { job("running") }, 60s, 0, job("completed"), std::nullopt },
        { "failed at once", job("failed"), { job("running") }, 60s, 0, std::nullopt, QStringLiteral("The page was blank.") },
        { "done on the second poll", job("running"), { job("running"), job("completed", "x") }, 6s, 2, job("completed", "x"), std::nullopt },
        { "failed while polling", job("running"), { job("failed") }, 60s, 1, std::nullopt, QStringLiteral("The page was blank.") },
        { "out of time", job("running"), runningUntilLimit, 2000s, 301, std::nullopt, readingTimedOut },
        { "done past the deadline", job("running"), doneAfterLimit, 2000s, 301, job("completed", "Done"), std::nullopt },
        { "unreachable while polling", job("running"), { job("running"), Offline { "Could not reach 127.0.0.1: refused." } }, 60s, 2,
          std::nullopt, QStringLiteral("The server could not be reached. Could not reach 127.0.0.1: refused.") },
        { "refused while polling", job("running"), { Refused { "The job is gone." } }, 60s, 1, std::nullopt, QStringLiteral("The job is gone.") },
        { "an answer without a status", job("running"), { Json { { "job", 1 } } }, 60s, 1, std::nullopt, readingUnreadable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job reading(c.first, c.polls);
        reading.run();
        // One jump has to set off every wait within it, those begun during the jump included: 6 s
        // gives two polls. Time left over after the end must add none.
        reading.clock.advance(c.elapsed);
        EXPECT_EQ(reading.polled, c.polls_sent);
        const ReadingOutcome outcome = reading.outcome();
        EXPECT_EQ(outcome.answer, c.answer);
        EXPECT_EQ(outcome.failure, c.failure);
        // An assertion that stops the test, as front() on an empty list is undefined.
        ASSERT_FALSE(reading.texts.isEmpty());
        EXPECT_EQ(reading.texts.front(), sendingText);
    }
}

TEST(ServerReading, TheLimitCountsFromTheStartsAnswer)
{
    Gate upload;
    Job reading(job("running", "Reading 3 pages"), { job("running", "Reading 3 pages") }, &upload);
    reading.run();
    // Longer than the whole limit, so a limit counted from the sending would already have run out.
    reading.clock.advance(1000s);
    EXPECT_EQ(reading.texts, QStringList { sendingText });
    EXPECT_EQ(reading.polled, 0);

    upload.open();
    EXPECT_EQ(reading.texts.size(), 2);
    EXPECT_EQ(reading.texts.back(), "Reading 3 pages");
    reading.clock.advance(899s);
    EXPECT_FALSE(reading.task->isReady());
    // 899 s after the start's answer the reading still runs; at 899 + 4 = 903 s it must have timed
    // out.
    reading.clock.advance(4s);
    EXPECT_EQ(reading.outcome().failure, readingTimedOut);
}

TEST(ServerReading, ACancelSendsAndShowsNothingMore)
{
    {
        SCOPED_TRACE("during the wait");
        Job reading(job("running"), { job("completed") });
        reading.run();
        // Short of the first poll, so the cancel falls within the wait. The script would answer
        // "completed", so a poll sent by mistake would show as an answer.
        reading.clock.advance(1s);
        reading.cancel = true;
        reading.clock.advance(60s);
        EXPECT_EQ(reading.polled, 0);
        const ReadingOutcome outcome = reading.outcome();
        // A cancelled reading ends with neither an answer nor a failure.
        EXPECT_FALSE(outcome.answer || outcome.failure);
        EXPECT_EQ(reading.texts.size(), 2);
    }
    {
        SCOPED_TRACE("during the upload");
        Gate upload;
        Job reading(job("running"), { job("completed") }, &upload);
        reading.run();
        reading.cancel = true;
        upload.open();
        reading.clock.advance(60s);
        EXPECT_EQ(reading.polled, 0);
        const ReadingOutcome outcome = reading.outcome();
        EXPECT_FALSE(outcome.answer || outcome.failure);
        // The start's answer arrives after the cancel, so its message "Reading" is not shown; the
        // cancel during the wait came later and leaves two texts.
        EXPECT_EQ(reading.texts, QStringList { sendingText });
    }
}
