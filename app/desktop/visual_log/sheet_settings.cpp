/*
 * Holds the sheet settings of one hole as editable texts and choices, and works out what applying
 * them writes. The form is filled from the held settings, and apply checks the input and returns a
 * map of changes. planSettingsApply takes such a map, merges it into the settings the hole has at
 * that moment and prepares the patch and its undo. Both go through checkPlan, so values that give
 * no sheet plan are stopped in the form and again before writing.
 */
#include "app/desktop/visual_log/sheet_settings.h"

#include "app/desktop/preview/hole_header_fields.h"
#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/document/sheet/log_sheet_plan.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

using kit::Json;

namespace {

// The sheet plan's message for values that make no plan.
void checkPlan(std::optional<double> coring, double finalDepth, double metres)
{
    // The plan is built just for its constructor's checks and then thrown away. The exception
    // changes type so that callers have a single kind to handle, with the same message.
    try {
        LogSheetPlan(coring, finalDepth, metres);
    } catch (const std::invalid_argument& failure) {
        throw std::runtime_error(failure.what());
    }
}

} // namespace

// Settings that are not a map are taken as an empty one, so the lookups below have an object to
// work on.
SheetSettingsForm::SheetSettingsForm(double depth, Json held, bool canEdit, bool isCored, double metresPerSheet)
    : finalDepth(depth),
      settings(held.is_object() ? std::move(held) : Json::object()),
      editable(canEdit),
      cored(isCored),
      sheet(Json::object())
{
    const Json& metres = valueAt(settings, "depth_per_sheet");
    scale = metres.is_null() ? logNumberText(Json(metresPerSheet)) : valueText(metres);
    // Remembered as text, so that apply can tell an untouched field from an edited one.
    initialScale_ = scale;
    core = valueText(valueAt(settings, "corehole_break_depth"));
    for (const char* key : choiceKeys())
        sheet[key] = valueAt(settings, key);
}

const std::vector<const char*>& SheetSettingsForm::choiceKeys()
{
    static const std::vector<const char*> keys{"eoh_above_depth", "graphic_source", "fracture_column", "pp_as"};
    return keys;
}

std::vector<std::pair<Json, QString>> SheetSettingsForm::choices(const QString& key)
{
    if (key == QLatin1String("graphic_source"))
        return {{"material", QStringLiteral("Material graphic")},
                {"unit_colour", QStringLiteral("Material on geology unit colour")},
                {"unit_fill", QStringLiteral("Geology unit colour only")}};
    if (key == QLatin1String("fracture_column"))
        return {{"spacing", QStringLiteral("Average defect spacing")}, {"frequency", QStringLiteral("Fracture frequency")}};
    if (key == QLatin1String("pp_as"))
        return {{"ucs", QStringLiteral("UCS (AU)")}, {"su", QStringLiteral("Su = UCS/2 (UK, NZ)")}};
    if (key == QLatin1String("eoh_above_depth"))
        return {{false, QStringLiteral("Below the depth")}, {true, QStringLiteral("Above the depth")}};
    return {};
}

// Checks the texts first and the plan they give second, and returns either changes or an error,
// not both.
SheetSettingsForm::Outcome SheetSettingsForm::apply() const
{
    const std::optional<double> metres = kit::parseDecimal(scale.trimmed());
    const QString coreText = core.trimmed();
    // An empty text is a valid answer, meaning no coring; a text that is not a number is an error,
    // caught below.
    const std::optional<double> coring = coreText.isEmpty() ? std::nullopt : kit::parseDecimal(coreText);
    if (!metres || (!coreText.isEmpty() && !coring))
        return {.changes = std::nullopt, .error = QStringLiteral("Enter a valid number.")};
    try {
        checkPlan(coring, finalDepth, *metres);
    } catch (const std::runtime_error& failure) {
        return {.changes = std::nullopt, .error = QString::fromUtf8(failure.what())};
    }
    Json changes = Json::object();
    // With no setting in the hole and sheets drawn at 10, an untouched field adds nothing here.
    // Had 10 been written, the hole would no longer follow its template.
    if (!valueAt(settings, "depth_per_sheet").is_null() || scale != initialScale_)
        changes["depth_per_sheet"] = *metres;
    // Written whether or not it was edited; null takes away an earlier coring start.
    changes["corehole_break_depth"] = coring ? Json(*coring) : Json();
    for (const char* key : choiceKeys())
        if (sheet[key] != valueAt(settings, key))
            changes[key] = sheet[key];
    return {.changes = std::move(changes), .error = std::nullopt};
}

SettingsApply planSettingsApply(const std::optional<LocationOnDevice>& hole, const Json& changes, double templateMetres)
{
    const Json document = hole ? hole->data() : Json::object();
    // The state is tested here, at the time of applying, because the hole may have been locked or
    // lost since the form was opened.
    if (!hole || valueAt(document, "is_locked") == true || !hole->heldHere())
        throw std::runtime_error("The hole is now read-only.");
    const std::string name = kit::toStdString(sheetDataKey(hole->type()));
    const Json& held = valueAt(document, name);
    const Json earlier = held.is_object() ? held : Json::object();
    Json merged = earlier;
    for (auto change = changes.begin(); change != changes.end(); ++change)
        merged[change.key()] = change.value();
    // The merged map is checked, not the changes alone: a new coring start has to work with the
    // metres per sheet the hole already holds, or with the template's when it holds none.
    checkPlan(logNumber(valueAt(merged, "corehole_break_depth")), hole->finalDepth(),
              logNumber(valueAt(merged, "depth_per_sheet")).value_or(templateMetres));
    SettingsApply apply{.patch = Json::object(), .undo = Json::object()};
    // Undo covers the changed keys alone. If "pp_as" was "su" and "fracture_column" was not set,
    // changing both gives an undo of "su" and null.
    for (auto change = changes.begin(); change != changes.end(); ++change)
        apply.undo[change.key()] = valueAt(earlier, change.key());
    // The patch carries the whole merged map under the settings key, so settings that were not
    // changed are kept when it is written.
    apply.patch[name] = std::move(merged);
    return apply;
}

} // namespace drelk
