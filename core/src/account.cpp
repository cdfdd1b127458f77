/*
 * Turns JSON into an Account and back, in two layouts. `fromToken` reads the nested sign-in answer
 * and tolerates a missing workspace or list of abilities; `fromJson` reads the flat stored form
 * and tolerates no gap. `toJson` writes exactly the keys `fromJson` demands, so a key added or
 * renamed in one must change in the other, and accounts already stored without it will then fail
 * to load.
 */
#include "core/src/account.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace kit {
namespace {

// `key` is what is looked up and `path` is what the error reports, so a missing "uuid" inside
// "user" is reported as "user.uuid". An empty text passes.
QString required(const Json& map, const char* key, const std::string& path)
{
    if (!map.is_object() || !map.contains(key) || !map.at(key).is_string())
        throw JsonFormatError(path, "string");
    return toQString(map.at(key).get<std::string>());
}

// Returns a reference, so the fallback is static and outlives the call. An absent or wrongly typed
// member reads as an empty object, and the failure then surfaces in `required` with the full path.
const Json& member(const Json& map, const char* key)
{
    static const Json empty = Json::object();
    const auto found = map.find(key);
    return found != map.end() && found->is_object() ? *found : empty;
}

} // namespace

Account Account::fromToken(const Json& answer)
{
    const Json& user = member(answer, "user");
    const Json& workspace = member(answer, "workspace");
    const Json& device = member(answer, "device");
    return Account {
        .userUuid = required(user, "uuid", "user.uuid"),
        .name = required(user, "name", "user.name"),
        .email = required(user, "email", "user.email"),
        .workspaceName = textOr(workspace, "name", QString()),
        .timezone = textOr(workspace, "timezone", QStringLiteral("UTC")),
        .deviceUuid = required(device, "uuid", "device.uuid"),
        .deviceName = required(device, "name", "device.name"),
        .platform = required(device, "platform", "device.platform"),
        .abilities = stringsIn(listAt(answer, "abilities")),
    };
}

Account Account::fromJson(const Json& map)
{
    // Checked first because `map.at("abilities")` below needs the key; a map that is no object is
    // reported as a bad "abilities" too.
    if (!map.is_object() || !map.contains("abilities") || !map.at("abilities").is_array())
        throw JsonFormatError("abilities", "list");
    return Account {
        .userUuid = required(map, "user_uuid", "user_uuid"),
        .name = required(map, "name", "name"),
        .email = required(map, "email", "email"),
        .workspaceName = required(map, "workspace_name", "workspace_name"),
        .timezone = required(map, "timezone", "timezone"),
        .deviceUuid = required(map, "device_uuid", "device_uuid"),
        .deviceName = required(map, "device_name", "device_name"),
        .platform = required(map, "platform", "platform"),
        .abilities = stringsIn(map.at("abilities")),
    };
}

Json Account::toJson() const
{
    // Starts as an array, so an account without abilities is stored as an empty list; a null would
    // be refused by `fromJson`.
    Json abilityList = Json::array();
    for (const QString& ability : abilities)
        abilityList.push_back(toStdString(ability));
    return Json {
        { "user_uuid", toStdString(userUuid) },
        { "name", toStdString(name) },
        { "email", toStdString(email) },
        { "workspace_name", toStdString(workspaceName) },
        { "timezone", toStdString(timezone) },
        { "device_uuid", toStdString(deviceUuid) },
        { "device_name", toStdString(deviceName) },
        { "platform", toStdString(platform) },
        { "abilities", abilityList },
    };
}

} // namespace kit
