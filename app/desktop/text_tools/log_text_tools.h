#pragma once
// The text tools the record grid's cell editor asks for: the device's text macros for
// F3, capitals for Ctrl+Shift+U, and the device's spell checker on long texts.

#include "app/desktop/grid/view/cell_text_tools.h"

namespace kit {
class DeviceStore;
}

namespace drelk {

class Spelling;
class TextMacros;

class LogTextTools final : public CellTextTools {
public:
    LogTextTools(TextMacros& macros, Spelling& spelling);
    // The tools over the store's macros and spelling, one for the store's life.
    static const LogTextTools& of(kit::DeviceStore& store);

    std::optional<TextValue> expand(const TextValue& value) const override;
    TextValue upperCase(const TextValue& value) const override;
    void attachSpelling(QWidget* input) const override;

private:
    TextMacros& macros_;
    Spelling& spelling_;
};

} // namespace drelk
