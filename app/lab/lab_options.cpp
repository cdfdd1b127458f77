/*
 * Reads the server's laboratory options into plain values and derives from them the starting
 * priority and the sentence that blocks sending. Reading is lenient: missing texts become empty,
 * and a malformed list counts as empty, which problem() then reports like a list that really is
 * empty.
 */
#include "app/lab/lab_options.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The list under `key` when every element is an object; else none.
std::vector<const kit::Json*> objectList(const kit::Json& map, const char* key)
{
    // The pointers refer into the parsed answer, so they hold only while it is alive and
    // unchanged. One element that is no object discards those already gathered, so a half-read
    // list is never offered.
    std::vector<const kit::Json*> out;
    for (const kit::Json& item : kit::listAt(map, key)) {
        if (!item.is_object())
            return {};
        out.push_back(&item);
    }
    return out;
}

QString textOf(const kit::Json& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() || found->is_null() ? QString() : kit::jsonText(*found);
}

} // namespace

LabOptions LabOptions::fromJson(const kit::Json& answer)
{
    LabOptions options;
    options.available = kit::flag(answer, "available");
    for (const kit::Json* lab : objectList(answer, "laboratories"))
        options.laboratories.push_back({ textOf(*lab, "id"), textOf(*lab, "name") });
    for (const kit::Json* method : objectList(answer, "methods"))
        options.methods.push_back(LabMethod::fromJson(*method));
    const auto priorities = answer.find("priorities");
    // The fallback is for a missing or non-object value. An empty object leaves the list empty,
    // which firstPriority() covers with its own default.
    if (priorities != answer.end() && priorities->is_object()) {
        for (auto it = priorities->begin(); it != priorities->end(); ++it)
            options.priorities.emplace_back(kit::toQString(it.key()), kit::jsonText(it.value()));
    } else {
        options.priorities.emplace_back(QStringLiteral("normal"), QStringLiteral("Normal"));
    }
    return options;
}

QString LabOptions::firstPriority() const
{
    for (const auto& [key, label] : priorities)
        if (key == QLatin1String("normal"))
            return key;
    return priorities.empty() ? QStringLiteral("normal") : priorities.front().first;
}

std::optional<QString> LabOptions::problem(const QString& identifier, int sampleCount) const
{
    // The order matters, as just the first obstacle is named: account access, then tests, then
    // laboratories, and last the hole's own samples, the one thing fixed in the log itself.
    if (!available)
        return QStringLiteral("Your account cannot send samples to the laboratory, or this workspace has no "
                              "laboratory. Ask an administrator.");
    if (methods.empty())
        return QStringLiteral("The laboratory has no tests turned on yet. Enable them in the laboratory catalogue.");
    if (laboratories.empty())
        return QStringLiteral("This workspace has no active laboratory yet.");
    if (sampleCount == 0)
        return identifier + QStringLiteral(" has no samples yet. Add them in the Samples table first.");
    return std::nullopt;
}

} // namespace drelk
