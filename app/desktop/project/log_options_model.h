#pragma once
// A project's logging options while they are edited: the working copy (refusal style,
// office, the nine log sheet values and the three number texts) taken from the project
// once, the choices offered for each sheet value, whether saving would change the
// project, the check of the numbers, and the changes a save writes over the options
// stored at that moment: only the values the user changed, so that what a sync brought
// meanwhile stays.

#include "app/data/rows_on_device.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class Reference;
struct SiteAlignment;

struct ChoiceEntry {
    kit::Json value; // null for the default entry
    QString text;
};

// One drop-down of the "Log sheet" group: its first entry is "Default: " and the default.
struct SheetChoice {
    const char* key;
    QString label;
    std::vector<ChoiceEntry> entries;
};

struct NumberInput {
    const char* key;
    QString label, unit, hint;
};

class LogOptionsModel {
public:
    explicit LogOptionsModel(const ProjectOnDevice& project);

    // "eoh_above_depth", "graphic_source", "fracture_column", "pp_as", the laboratory
    // standard, "alignment", "project_type", "ags_edition", "log_template".
    static const std::array<const char*, 9>& sheetKeys();
    // "unit_weight_kn_m3", "saturated_unit_weight_kn_m3", "groundwater_depth_m".
    static const std::array<NumberInput, 3>& numberInputs();

    // The sheet choices in the panel's order (the tick box aside): the laboratory standard
    // only when the workspace lists one, the alignment only once `alignments` has one.
    static std::vector<SheetChoice> choices(const Reference& reference, const std::vector<SiteAlignment>& alignments);
    // "Workspace logo" (null), then the workspace's offices; an office the workspace does
    // not list is offered as it is, so that it is kept. None when the workspace lists no
    // office.
    static std::vector<ChoiceEntry> offices(const Reference& reference, const std::optional<QString>& current);
    // The entry of a choice that shows a value: the default one for a value not offered.
    static size_t shown(const std::vector<ChoiceEntry>& entries, const kit::Json& value);

    const QString& style() const { return now_.style; }
    // An empty choice keeps the style.
    void setStyle(const QString& style);
    const std::optional<QString>& office() const { return now_.office; }
    void setOffice(std::optional<QString> office) { now_.office = std::move(office); }
    kit::Json sheet(const char* key) const;
    void setSheet(const char* key, kit::Json value);
    bool eohAboveDepth() const { return sheet("eoh_above_depth") == kit::Json(true); }
    // Ticked is true, unticked none (a stored false goes on the next save).
    void setEohAboveDepth(bool ticked);
    QString number(const char* key) const;
    void setNumber(const char* key, const QString& text);

    // Saving would change the project as it now is.
    bool changed(const ProjectOnDevice& project) const;
    // The first failure of the three numbers in order, none when they pass.
    std::optional<QString> check() const;
    // The project changes a save writes over the stored document: "log_options" with the
    // changed values over the stored ones (a value set back to its default or blank
    // removes its key) and "spt_refusal_style" always there; "office_uuid" only when the
    // office was changed.
    kit::Json changesOver(const kit::Json& storedProject) const;
    // The working copy of `written` was stored: later saves write only what changes after it.
    void saved(const LogOptionsModel& written);

private:
    struct Copy {
        QString style;
        std::optional<QString> office;
        std::vector<std::pair<const char*, kit::Json>> sheet;
        std::array<QString, 3> numbers;
    };
    static size_t numberIndex(const char* key);

    Copy now_;
    Copy initial_;
};

} // namespace drelk
