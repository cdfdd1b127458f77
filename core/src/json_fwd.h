#pragma once
// The program's JSON type, for headers that only pass documents around.
// `Json` keeps keys in the order read or written and keeps integers apart from reals.
#include <nlohmann/json_fwd.hpp>

namespace kit {
using Json = nlohmann::ordered_json;
}
