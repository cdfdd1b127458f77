#pragma once
// A laboratory request of one hole's samples: which samples may be ticked, the texts
// the tick grid shows for them, the request body (POST "/lab/requests") and its sending.

#include "app/data/server_request.h"
#include "app/lab/lab_schedule.h"
#include "core/src/json_fwd.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace kit {
class ApiException;
}

namespace drelk {

class LabResultsService;

// The uuids of the samples with no local change waiting ("_dirty" not true), in order.
QStringList sendableSamples(const kit::Json& samples);
// The preselected uuids that are sendable, in the preselected order; all sendable ones
// when none is.
QStringList defaultTicks(const QStringList& preselected, const QStringList& sendable);
// "1.50–1.95", "1.50" without a bottom, "" without a top.
QString sampleDepth(const kit::Json& sample);

struct LabRequestForm {
    QString laboratory;
    QString priority;
    std::optional<QDate> due;
    QString reference;
    QString instructions;
};

// {"laboratory", "priority", "due_at"?, "client_reference"?, "instructions"?, "samples"}.
kit::Json labRequestBody(const LabRequestForm& form, const LabSchedule& schedule, const QStringList& samples);

// The text shown in the dialog when sending failed.
QString labSendError(const kit::ApiException& failure);

// Posts the request and gives its number ("" when the answer has none). The answer's
// results go into the hole's cached results; when the answer cannot be read after the
// server took the request, the number is what could be read and the results are fetched
// with `LabResultsService::refresh` instead, so the user is never invited to send twice.
// Then `scheduleSync`. A refusal or no connection fails with the `ApiException`.
QCoro::Task<QString> sendLabRequest(ServerRequest request, LabResultsService& results, QString holeUuid,
                                    kit::Json body, std::function<void()> scheduleSync);

} // namespace drelk
