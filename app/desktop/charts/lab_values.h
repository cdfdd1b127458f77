#pragma once
// The approved laboratory values of a project's samples, asked of the server for its
// charts: GET /projects/{uuid}/lab-values.

#include "app/log/charts/chart_data.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace kit {
class Api;
}

namespace drelk {

// The answer's "samples" in order (none when absent). Fails with the request's
// `ApiException` or `OfflineException`, with an `ApiException` before any request when
// the project uuid is not a well-formed uuid, and with kit::JsonFormatError when the
// answer's samples do not read.
QCoro::Task<std::vector<ChartLabSample>> fetchLabValues(kit::Api& api, QString projectUuid);

// The request path of a project's laboratory values, the uuid percent-encoded; none
// when the text is not a well-formed uuid (36 characters, hyphenated, no braces).
std::optional<QString> labValuesPath(const QString& projectUuid);

} // namespace drelk
