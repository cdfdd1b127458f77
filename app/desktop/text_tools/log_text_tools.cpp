#include "app/desktop/text_tools/log_text_tools.h"

#include "app/desktop/spelling/spelling.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/text_tools/text_tools.h"

namespace drelk {

LogTextTools::LogTextTools(TextMacros& macros, Spelling& spelling)
    : macros_(macros), spelling_(spelling)
{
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
