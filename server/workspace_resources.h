#pragma once
// What the server takes from the program's own resources, read when it is built: the
// built-in log templates (their keys, names and codes), the record schema (the sample
// types) and the standard ground pattern codes.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace server {

struct WorkspaceResources {
    // Built-in template key → name, in the program's order.
    nlohmann::ordered_json templateNames = nlohmann::ordered_json::object();
    // Sample type → its AS 1726 code, in the record schema's order of sample types.
    nlohmann::ordered_json defaultSampleCodes = nlohmann::ordered_json::object();
    std::vector<std::string> standardSymbols;
};

const WorkspaceResources& workspaceResources();

} // namespace server
