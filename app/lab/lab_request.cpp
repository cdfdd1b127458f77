/*
 * Prepares a laboratory request and sends it: picks the samples that may go, gives their depth
 * texts, builds the body from the form and the schedule, posts it and brings the hole's results up
 * to date. The choice of samples has to precede the body, since labRequestBody passes its list on
 * unchecked. Sending treats a success status as final even when the reply is unreadable.
 */
#include "app/lab/lab_request.h"

#include "app/data/lab_results_service.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

QStringList sendableSamples(const kit::Json& samples)
{
    QStringList out;
    for (const kit::Json* sample : kit::objectsIn(samples))
        if (!kit::flag(*sample, "_dirty"))
            out << kit::textOr(*sample, "uuid");
    return out;
}

QStringList defaultTicks(const QStringList& preselected, const QStringList& sendable)
{
    QStringList out;
    for (const QString& uuid : preselected)
        if (sendable.contains(uuid) && !out.contains(uuid))
            out << uuid;
    // Preselected samples that all still wait for sync leave nothing here, and the full sendable
    // list steps in.
    return out.isEmpty() ? sendable : out;
}

QString sampleDepth(const kit::Json& sample)
{
    const auto top = kit::readNumber(sample, "top_depth");
    // This tests for a missing number, not for zero: a sample from the surface reads "0.00–0.45".
    if (!top)
        return {};
    const auto bottom = kit::readNumber(sample, "bottom_depth");
    const QString topText = QString::number(*top, 'f', 2);
    return bottom ? topText + QStringLiteral("–") + QString::number(*bottom, 'f', 2) : topText;
}

kit::Json labRequestBody(const LabRequestForm& form, const LabSchedule& schedule, const QStringList& samples)
{
    kit::Json body { { "laboratory", kit::toStdString(form.laboratory) }, { "priority", kit::toStdString(form.priority) } };
    if (form.due)
        body["due_at"] = kit::toStdString(form.due->toString(QStringLiteral("yyyy-MM-dd")));
    // A reference of blanks counts as none, and its key is left out instead of being sent empty.
    if (const QString reference = form.reference.trimmed(); !reference.isEmpty())
        body["client_reference"] = kit::toStdString(reference);
    if (const QString instructions = form.instructions.trimmed(); !instructions.isEmpty())
        body["instructions"] = kit::toStdString(instructions);
    body["samples"] = schedule.body(samples);
    return body;
}

QString labSendError(const kit::ApiException& failure)
{
    if (dynamic_cast<const kit::OfflineException*>(&failure))
        return QStringLiteral("No connection. ") + failure.message;
    // The first field that has a message wins, as it says more than the general text. Fields with
    // empty lists are passed over.
    if (failure.errors)
        for (const auto& [field, messages] : *failure.errors)
            if (!messages.isEmpty())
                return messages.front();
    return failure.message;
}

// The uuid and body are taken by value, so they live in the coroutine across its suspensions. The
// results service is held by reference and has to outlive the task.
QCoro::Task<QString> sendLabRequest(ServerRequest request, LabResultsService& results, QString holeUuid,
                                    kit::Json body, std::function<void()> scheduleSync)
{
    kit::Json answer;
    bool readable = true;
    try {
        auto posting = request(QStringLiteral("/lab/requests"), kit::jsonRequest("POST", body));
        answer = co_await std::move(posting);
    } catch (const kit::ApiException& failure) {
        // A success status whose body did not read: the server has the request.
        if (dynamic_cast<const kit::OfflineException*>(&failure) || failure.statusCode < 200 || failure.statusCode >= 400)
            throw;
        // Statuses 200 to 399 get here, while a 422 was rethrown above. From here on the number
        // stays empty and the results are fetched anew.
        readable = false;
    }
    QString number;
    if (readable && answer.is_object()) {
        const kit::Json& requestPart = kit::mapAt(answer, "request");
        if (requestPart.is_object() && requestPart.contains("number") && !requestPart.at("number").is_null())
            number = kit::jsonText(requestPart.at("number"));
    }
    // "results" is looked at just when "samples" is absent: an answer with a list under "samples"
    // and an object under "results" still goes to the refresh.
    const bool hasResults = readable && answer.is_object()
        && ((answer.contains("samples") && answer.at("samples").is_object())
            || (!answer.contains("samples") && answer.contains("results") && answer.at("results").is_object()));
    if (hasResults) {
        results.put(holeUuid, LabResults::fromJson(answer));
    } else {
        auto refreshing = results.refresh(holeUuid);
        co_await std::move(refreshing);
    }
    // Calling an empty std::function would throw, after the request has already been sent.
    if (scheduleSync)
        scheduleSync();
    co_return number;
}

} // namespace drelk
