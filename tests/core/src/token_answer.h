#pragma once
// A sign-in endpoint's token answer for tests.
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>
#include <string>

namespace testing_support {

inline kit::Json tokenAnswer(const std::string& userUuid, const std::string& token = "token-1",
    const std::string& deviceUuid = "11111111-2222-4333-8444-555555555555")
{
    // Pairs led by a string become object entries; "abilities" holds bare strings, so it becomes
    // an array.
    return kit::Json {
        { "token", token },
        { "user", { { "uuid", userUuid }, { "name", "Ann" }, { "email", userUuid + "@example.com" } } },
        { "workspace", { { "name", "Field team" }, { "timezone", "Pacific/Auckland" } } },
        { "device", { { "uuid", deviceUuid }, { "name", "Rig laptop" }, { "platform", "windows" } } },
        { "abilities", { "log", "review" } },
    };
}

} // namespace testing_support
