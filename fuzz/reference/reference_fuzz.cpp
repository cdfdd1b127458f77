// Feeds arbitrary bytes as a reference document through ReferenceStore::check: it must
// take the document or refuse it with a JSON error, never crash.
#include "app/log/reference_store.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        drelk::ReferenceStore::check(kit::parseJson(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const nlohmann::json::exception&) {
    } catch (const kit::JsonFormatError&) {
    }
    return 0;
}
