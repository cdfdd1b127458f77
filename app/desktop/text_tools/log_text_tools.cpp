/*
 * Passes the cell editor's requests on to the macros, the spelling checker and the text functions.
 * It keeps no text itself, only references to the two helpers, which must outlive it.
 */
#include "app/desktop/text_tools/log_text_tools.h"

#include "app/desktop/spelling/spelling.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/text_tools/text_tools.h"

#include <memory>
#include <unordered_map>

namespace drelk {

LogTextTools::LogTextTools(TextMacros& macros, Spelling& spelling)
    : macros_(macros), spelling_(spelling)
{
}

const LogTextTools& LogTextTools::of(kit::DeviceStore& store)
{
    static std::unordered_map<kit::DeviceStore*, std::unique_ptr<LogTextTools>> instances;
    // A store seen for the first time gets a null entry here, which is filled just below; later
    // calls return that same object.
    auto& instance = instances[&store];
    if (!instance)
        instance = std::make_unique<LogTextTools>(TextMacros::of(store), Spelling::of(store));
    return *instance;
}

std::optional<TextValue> LogTextTools::expand(const TextValue& value) const
{
    return TextTools::expand(value, [this](const QString& word) { return macros_.expansion(word); });
}

TextValue LogTextTools::upperCase(const TextValue& value) const
{
    return TextTools::upperCase(value);
}

void LogTextTools::attachSpelling(QWidget* input) const
{
    spelling_.attach(input);
}

} // namespace drelk
