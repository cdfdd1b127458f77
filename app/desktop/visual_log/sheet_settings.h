#pragma once
// A hole's own log sheet settings: the form of the sheet settings dialog (metres per
// sheet, the coring start and four choices that otherwise follow the project), and what
// applying a map of changes does to the hole's document.

#include "app/data/rows_on_device.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class SheetSettingsForm {
public:
    // `settings`: the hole's sheet settings map (may be empty); `metresPerSheet`: what
    // its sheets are drawn at now, shown when the hole sets none.
    SheetSettingsForm(double finalDepth, kit::Json settings, bool editable, bool cored, double metresPerSheet);

    // The four choices in their order, each with its value (null: as the project).
    static const std::vector<const char*>& choiceKeys();
    // The entries of a choice, value and label, after "As the project".
    static std::vector<std::pair<kit::Json, QString>> choices(const QString& key);

    const double finalDepth;
    const kit::Json settings;
    const bool editable;
    const bool cored;
    QString scale;
    QString core;
    kit::Json sheet; // choice key to value, in `choiceKeys` order

    // The map to apply, or the message that keeps the dialog open. Metres per sheet are
    // returned only when the hole held them or the text was changed, so that applying
    // other choices leaves the template's pagination alone; only changed choices are
    // returned, null for "As the project".
    struct Outcome {
        std::optional<kit::Json> changes;
        std::optional<QString> error;
    };
    Outcome apply() const;

private:
    QString initialScale_;
};

// What `applySettings` writes: the patch of the hole (its settings key with the merged
// map) and, for undo, each changed key with its earlier value (null when it had none).
struct SettingsApply {
    kit::Json patch;
    kit::Json undo;
};
// Throws std::runtime_error with the message for the user: "The hole is now read-only."
// for a hole that is gone, locked or held elsewhere; a sheet plan's message for values
// that give no plan. `templateMetres`: what the sheets use without a hole setting.
SettingsApply planSettingsApply(const std::optional<LocationOnDevice>& hole, const kit::Json& changes,
                                double templateMetres);

} // namespace drelk
