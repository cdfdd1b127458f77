// Feeds arbitrary text through the server's AGS check: every text is checked to the
// end, the answer lists at most the bound, and its JSON can always be written.
#include "server/ags_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answer = server::checkAgsText(text);
    if (answer["breaches"].size() > server::maxListedAgsBreaches)
        std::abort();
    (void)answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return 0;
}
