/*
 * Binds a `kit::Api` by reference, so it must outlive the returned callable.
 */
#include "app/data/server_request.h"

#include <nlohmann/json.hpp>

namespace drelk {

ServerRequest requestVia(kit::Api& api)
{
    return [&api](QString path, kit::ApiRequest options) { return api.request(std::move(path), std::move(options)); };
}

} // namespace drelk
