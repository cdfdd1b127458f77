/*
 * Fetches a project's laboratory values in one request: labValuesPath builds the path or refuses
 * the uuid, and fetchLabValues turns the answer's list into samples.
 */
#include "app/desktop/charts/lab_values.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <QUrl>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace drelk {

std::optional<QString> labValuesPath(const QString& projectUuid)
{
    // The length is tested as well because QUuid::fromString also takes the braced form of 38
    // characters. The all-zero uuid counts as null and is refused too.
    if (projectUuid.size() != 36 || QUuid::fromString(projectUuid).isNull())
        return std::nullopt;
    return QStringLiteral("/projects/") + QString::fromLatin1(QUrl::toPercentEncoding(projectUuid)) +
           QStringLiteral("/lab-values");
}

QCoro::Task<std::vector<ChartLabSample>> fetchLabValues(kit::Api& api, QString projectUuid)
{
    const std::optional<QString> path = labValuesPath(projectUuid);
    if (!path)
        throw kit::ApiException(QStringLiteral("This project has no valid identifier to ask the server with."));
    auto asking = api.request(*path);
    const kit::Json answer = co_await std::move(asking);
    std::vector<ChartLabSample> samples;
    const auto list = answer.find("samples");
    // A missing or null list means no values, while any other value that is not a list is an
    // error.
    if (list == answer.end() || list->is_null())
        co_return samples;
    if (!list->is_array())
        throw kit::JsonFormatError("samples", "a list");
    for (const kit::Json& element : *list) {
        if (!element.is_object())
            throw kit::JsonFormatError("samples", "a list of maps");
        samples.push_back(ChartLabSample::fromJson(element));
    }
    co_return samples;
}

} // namespace drelk
