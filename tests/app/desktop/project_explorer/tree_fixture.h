#pragma once
// Small rows for the tree's tests: projects, investigations and holes made from a few
// document fields, and a record schema of two groups.

#include "app/data/rows_on_device.h"
#include "app/log/record_schema.h"
#include "core/src/json_values.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <nlohmann/json.hpp>

namespace tree_test {

using kit::Json;

inline QString text(const Json& document) { return kit::toQString(document.dump()); }

inline drelk::Investigation log(const QString& uuid, const QString& project, Json document = Json::object(),
                                std::optional<long long> serverId = 1)
{
    return {.uuid = uuid, .data = text(document), .serverId = serverId, .projectUuid = project};
}

inline drelk::ProjectOnDevice project(const QString& uuid, Json document, std::vector<drelk::Investigation> logs,
                                      std::optional<long long> serverId = 1, bool dirty = false)
{
    return {drelk::Project{.uuid = uuid, .data = text(document), .dirty = dirty, .serverId = serverId}, std::move(logs)};
}

inline drelk::LocationOnDevice hole(const QString& uuid, const QString& log, Json document,
                                    std::optional<drelk::Claim> claim = std::nullopt, bool dirty = false)
{
    return {drelk::Location{.uuid = uuid, .data = text(document), .dirty = dirty, .serverId = 1, .investigationUuid = log},
            std::move(claim), QStringLiteral("this-device")};
}

// Groups "soil" (strata; tests with the views spt and vane) and "rock" (core_runs).
inline drelk::RecordSchemaPtr schema()
{
    const auto type = [](const char* key, const char* label, const char* group, Json views = Json::array()) {
        return Json{{"type", key}, {"label", label}, {"singular", label}, {"group", group}, {"views", views}};
    };
    return drelk::RecordSchema::fromJson(Json{
        {"groups", Json::array({Json{{"key", "soil"}, {"label", "Soil"}}, Json{{"key", "rock"}, {"label", "Rock"}}})},
        {"types", Json::array({type("strata", "Strata", "soil"),
                               type("tests", "In-situ tests", "soil",
                                    Json::array({Json{{"preset", "SPT"}, {"value", "spt"}},
                                                 Json{{"preset", "Vane"}, {"value", "vane"}}})),
                               type("core_runs", "Core runs", "rock")})}});
}

// The workspace's override that hides the core runs and the vane tests.
inline Json hidingTypes()
{
    return Json{{"geotechnical", Json{{"hidden_tables", Json::array({"core_runs"})},
                                      {"hidden_tests", Json::array({"vane"})}}}};
}

} // namespace tree_test
