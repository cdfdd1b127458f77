/*
 * Keeps the list of short keys that expand to longer texts, one TextMacros per device store. A new
 * object starts with the built-in list, and restore() replaces it once a stored list has been
 * read. save() changes the list in memory and then writes it as a JSON array of objects with "key"
 * and "text". macroProblem() checks edited rows separately; save() does not call it.
 */
#include "app/desktop/text_tools/text_macros.h"

#include "core/src/device_store.h"
#include "core/src/ui/detached_task.h"

#include <QSet>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace drelk {

namespace {

// A stored member as text: texts as they are, other values in their JSON form, absent
// (or null) empty.
QString textForm(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    // A number is accepted too: a stored key of 12 becomes the text "12".
    return QString::fromStdString(found->dump());
}

// Accepts ASCII letters and digits only, so "é" fails, and so does an empty text.
bool lettersAndDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

} // namespace

TextMacros& TextMacros::of(kit::DeviceStore& store)
{
    static std::unordered_map<kit::DeviceStore*, TextMacros*> instances;
    auto& instance = instances[&store];
    if (!instance) {
        instance = new TextMacros(store);
        // Runs on its own, so the caller may get the built-in list first and learns of the stored
        // one through changed().
        kit::runDetached(instance->restore(), "restoring the text macros");
    }
    return *instance;
}

TextMacros::TextMacros(kit::DeviceStore& store)
    : store_(store), macros_(builtIns())
{
}

const std::vector<TextMacro>& TextMacros::builtIns()
{
    static const std::vector<TextMacro> macros{
        {"c", "CLAY"},
        {"sc", "Silty CLAY"},
        {"sdc", "Sandy CLAY"},
        {"gc", "Gravelly CLAY"},
        {"s", "SAND"},
        {"cs", "Clayey SAND"},
        {"ss", "Silty SAND"},
        {"gs", "Gravelly SAND"},
        {"g", "GRAVEL"},
        {"cg", "Clayey GRAVEL"},
        {"sg", "Sandy GRAVEL"},
        {"si", "SILT"},
        {"f", "FILL"},
        {"ts", "TOPSOIL"},
        {"xw", "extremely weathered"},
        {"hw", "highly weathered"},
        {"mw", "moderately weathered"},
        {"sw", "slightly weathered"},
        {"fr", "fresh"},
        {"wpl", "moisture content less than plastic limit"},
    };
    return macros;
}

QCoro::Task<> TextMacros::restore()
{
    auto reading = store_.read(storeKey);
    const std::optional<QString> stored = co_await std::move(reading);
    if (!stored)
        co_return;
    // With the last argument false, broken JSON gives a discarded value instead of an exception.
    // That is not an array, so the current list stays.
    const auto list = nlohmann::json::parse(stored->toStdString(), nullptr, false);
    if (!list.is_array())
        co_return;
    std::vector<TextMacro> read;
    for (const auto& element : list) {
        if (!element.is_object())
            continue;
        const QString key = textForm(element, "key").trimmed();
        if (key.isEmpty())
            continue;
        read.push_back({key, textForm(element, "text")});
    }
    // Replaces the list as a whole and does not merge it with the built-ins; a stored empty array
    // leaves no macros.
    macros_ = std::move(read);
    emit changed();
}

QCoro::Task<> TextMacros::save(std::vector<TextMacro> macros)
{
    std::vector<TextMacro> kept;
    for (auto& macro : macros) {
        const QString key = macro.key.trimmed();
        if (!key.isEmpty())
            kept.push_back({key, std::move(macro.text)});
    }
    macros_ = std::move(kept);
    // Listeners hear of the new list before the write starts, so they need not wait for the store.
    emit changed();
    auto list = nlohmann::json::array();
    for (const auto& macro : macros_)
        list.push_back({{"key", macro.key.toStdString()}, {"text", macro.text.toStdString()}});
    try {
        auto writing = store_.write(storeKey, QString::fromStdString(list.dump()));
        co_await std::move(writing);
    } catch (const std::exception&) {
        // The list in memory has changed already; a failed write is not reported.
    }
}

// Ignores case, so "SDC" finds "sdc" and gives "Sandy CLAY". If two keys match, the first in the
// list wins.
std::optional<QString> TextMacros::expansion(const QString& word) const
{
    const QString wanted = word.toLower();
    for (const auto& macro : macros_)
        if (macro.key.toLower() == wanted)
            return macro.text;
    return std::nullopt;
}

// Returns the first problem found, or an empty text when there is none. Fully blank rows are
// skipped, but a row with a text and no key is reported.
QString macroProblem(const std::vector<TextMacro>& rows)
{
    QSet<QString> seen;
    for (const auto& row : rows) {
        const QString key = row.key.trimmed();
        if (key.isEmpty() && row.text.trimmed().isEmpty())
            continue;
        if (!lettersAndDigits(key))
            return QStringLiteral("“") + key + QStringLiteral("”: a macro key is letters and digits.");
        // Keys are compared in lower case, as in expansion(), so "CL" after "cl" counts as used
        // twice.
        const QString lower = key.toLower();
        if (seen.contains(lower))
            return key + QStringLiteral(" is used twice.");
        seen.insert(lower);
    }
    return {};
}

} // namespace drelk
