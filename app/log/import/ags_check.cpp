#include "app/log/import/ags_check.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Built outside the coroutine: GCC 12 mishandles string literals in coroutine frames.
kit::ApiRequest checkRequest(const QString& text) {
    return kit::jsonRequest("POST", kit::Json{{"text", text.toStdString()}});
}

const QString checkPath = QStringLiteral("/ags/check");

} // namespace

QCoro::Task<AgsReport> checkAgs(kit::Api& api, QString text) {
    std::optional<kit::Json> answer;
    try {
        auto step0 = api.request(checkPath, checkRequest(text));
        answer = co_await std::move(step0);
    } catch (const kit::ApiException&) {
        // Refused or unreachable (OfflineException is an ApiException): checked here instead.
    }
    if (!answer)
        co_return AgsReport::local(text);
    co_return AgsReport::fromJson(*answer);
}

} // namespace drelk
