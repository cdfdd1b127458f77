// Feeds arbitrary bytes as a template file through LogTemplate::fromJson: it must give a
// template or a TemplateFormatError (or a JSON error), never crash.
#include "app/log/document/log_template.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)drelk::LogTemplate::fromJson(kit::parseJson(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const nlohmann::json::exception&) {
    } catch (const kit::JsonFormatError&) {
    } catch (const drelk::TemplateFormatError&) {
    }
    return 0;
}
