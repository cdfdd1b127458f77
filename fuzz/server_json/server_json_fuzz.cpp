// Feeds arbitrary bytes as a request body through the local server's JSON body reader
// and field checks: each must give values or an HttpError answer, never crash.
#include "server/http.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    server::Request request;
    request.body.assign(reinterpret_cast<const char*>(data), size);
    try {
        const server::Json body = server::readJsonObject(request);
        server::Fields fields(body);
        (void)fields.text("name");
        (void)fields.optionalText("email");
        for (const auto& [key, value] : body.items())
            (void)fields.optionalText(key);
        fields.check();
    } catch (const server::HttpError&) {
    }
    return 0;
}
