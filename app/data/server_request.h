#pragma once
// The one exchange with the server that the cache and the claim keeper make: a JSON
// request on a path under the API root, answered with the decoded JSON object or failing
// with `ApiException` (`OfflineException` when there is no answer). The program passes
// `requestVia(api)`; tests pass a fake.

#include "core/src/api.h"

#include <QCoroTask>
#include <functional>

namespace drelk {

using ServerRequest = std::function<QCoro::Task<kit::Json>(QString path, kit::ApiRequest options)>;

ServerRequest requestVia(kit::Api& api);

} // namespace drelk
