#pragma once
// One reading job on the server: a start request that answers with the job's first
// state, then a GET of the job's path every 3 s (counted from each answer read) until
// the job is done or has failed, 900 s after the start answered at most, or until the
// caller cancels. The waits run on a `kit::Clock`; what is shown while the job runs goes
// to a text callback. No server failure escapes: it becomes the outcome's failure text.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kit {
class Api;
class Clock;
}

namespace drelk {

// A job's state as the caller reads it from one answer.
struct ReadingProgress {
    bool done = false;
    std::optional<QString> error{};
    QString message{};
};

struct ReadingSteps {
    // Sends the request that starts the job; its answer is the job's first state.
    std::function<QCoro::Task<kit::Json>()> start;
    // The path under the API to poll, from the start's answer.
    std::function<QString(const kit::Json&)> pathOf;
    // Reads any answer, the first included.
    std::function<ReadingProgress(const kit::Json&)> progress;
};

// Either the job's last answer (done), a failure to show, or neither (cancelled).
struct ReadingOutcome {
    std::optional<kit::Json> answer{};
    std::optional<QString> failure{};
};

struct ReadingTimes {
    std::chrono::milliseconds interval { 3000 };
    std::chrono::milliseconds limit { 900000 };
};

inline const QString sendingText = QStringLiteral("Sending to the server…");
inline const QString readingTimedOut =
    QStringLiteral("The server has not finished reading after 15 minutes. Try again later.");
inline const QString readingUnreadable = QStringLiteral("The server's answer could not be read.");

// One poll: a GET of the path, answered with the decoded JSON map.
using ReadingPoll = std::function<QCoro::Task<kit::Json>(QString path)>;

// `cancelled` is asked before every pass and after every wait; once it holds, nothing
// more is sent or shown and the outcome is empty. `onText` gets "Sending to the server…"
// first, then each running answer's message.
QCoro::Task<ReadingOutcome> runServerReading(ReadingPoll poll, kit::Clock& clock, ReadingSteps steps,
                                             std::function<bool()> cancelled,
                                             std::function<void(const QString&)> onText,
                                             ReadingTimes times = {});
// Polls through `api.request`.
QCoro::Task<ReadingOutcome> runServerReading(kit::Api& api, kit::Clock& clock, ReadingSteps steps,
                                             std::function<bool()> cancelled,
                                             std::function<void(const QString&)> onText,
                                             ReadingTimes times = {});

} // namespace drelk
