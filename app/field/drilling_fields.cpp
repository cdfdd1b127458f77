// The field sets of what happened in the hole while drilling: groundwater, progress
// readings, boring methods, comments and installations.

#include "app/field/record_fields.h"
#include "app/field/record_sheet.h"
#include "app/grid/cell_codec.h"
#include "app/log/iso_time.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::Json;

namespace {

// The list is built once and lives as long as the program. methodFields() relies on that when it
// hands out pointers to its entries.
const std::vector<ChoiceOption>& boringMethods()
{
    static const std::vector<ChoiceOption> methods{
        {"ADT", "Auger drilling"}, {"AD/T", "Auger drilling, TC bit"}, {"AD/V", "Auger drilling, V bit"},
        {"SFA", "Solid flight auger"}, {"HA", "Hand auger"}, {"WB", "Washbore"},
        {"NMLC", "NMLC rock coring"}, {"HMLC", "HMLC rock coring"}, {"HQ", "HQ wireline coring"},
        {"PQ", "PQ wireline coring"}, {"NQ", "NQ wireline coring"}, {"HQ3", "HQ3 triple tube coring"},
        {"NQ3", "NQ3 triple tube coring"}, {"PQ3", "PQ3 triple tube coring"}, {"EXC", "Excavator"}};
    return methods;
}

// An empty hint keeps FieldControl::placeholder() from showing "0.00", which in a blank depth or
// time could be taken for a reading.
FieldControl emptyHint(FieldControl control)
{
    return withHint(std::move(control), QString());
}

} // namespace

std::vector<FieldRow> groundwaterFields(RecordSheet& sheet)
{
    FieldControl depth = sheet.numberField(QStringLiteral("Depth"), QStringLiteral("depth"), QStringLiteral("m"));
    depth.autofocus = true;
    FieldControl condition = sheet.wordsField(QStringLiteral("Condition"), QStringLiteral("condition"));
    condition.hint = QStringLiteral("seepage, inflow, standing after 15 min…");
    // Three controls side by side, one more than FieldRow::pair() takes, so the row is filled
    // directly.
    FieldRow levels;
    levels.controls.push_back(emptyHint(sheet.numberField(QStringLiteral("Rose to"), QStringLiteral("rose_to_depth"), QStringLiteral("m"))));
    levels.controls.push_back(emptyHint(sheet.numberField(QStringLiteral("After"), QStringLiteral("minutes_after"), QStringLiteral("min"))));
    levels.controls.push_back(emptyHint(sheet.numberField(QStringLiteral("Casing at"), QStringLiteral("casing_depth"), QStringLiteral("m"))));
    // Built by hand, with its state read from the draft and its callback writing a plain bool. It
    // has no error key, so shownKeys() does not list "sealed". The designated initialisers must
    // keep the order in which FieldControl declares its members.
    FieldControl sealed{.type = FieldControl::Type::toggle,
                        .label = QStringLiteral("Sealed by the casing"),
                        .key = QStringLiteral("sealed"),
                        .on = kit::flag(sheet.draft(), "sealed"),
                        .onToggle = [&sheet](bool on) { sheet.setField(QStringLiteral("sealed"), on); }};

    std::vector<FieldRow> rows;
    rows.push_back(FieldRow::of(std::move(depth)));
    // The first string of an option goes into the record and the second is what the user sees.
    // Four options are the most that FieldControl::picker() still lets show as segments.
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Observation"), QStringLiteral("observation_type"),
        {{"encountered", "Encountered"}, {"standing", "Standing"}, {"seepage", "Seepage"}, {"not_encountered", "Not encountered"}})));
    rows.push_back(FieldRow::of(std::move(condition)));
    rows.push_back(std::move(levels));
    rows.push_back(FieldRow::of(std::move(sealed)));
    rows.push_back(sheet.remarksRow());
    return rows;
}

std::vector<FieldRow> progressFields(RecordSheet& sheet)
{
    // A dry hole is recorded by leaving this blank, so the placeholder says "dry" where other
    // number fields show nothing or "0.00".
    FieldControl water = sheet.numberField(QStringLiteral("Water"), QStringLiteral("water_depth"), QStringLiteral("m"));
    water.hint = QStringLiteral("dry");
    water.note = QStringLiteral("Empty when dry");
    FieldRow depths;
    depths.controls.push_back(emptyHint(sheet.numberField(QStringLiteral("Hole depth"), QStringLiteral("hole_depth"), QStringLiteral("m"))));
    depths.controls.push_back(emptyHint(sheet.numberField(QStringLiteral("Casing"), QStringLiteral("casing_depth"), QStringLiteral("m"))));
    depths.controls.push_back(std::move(water));

    // Shown in local time as the region writes days; what reads as a date-time is kept
    // in UTC, anything else as typed, for the rules to report.
    FieldControl when = sheet.wordsField(QStringLiteral("Date and time"), QStringLiteral("observed_at"), 1, false);
    when.hint = QStringLiteral("05/10/2026 07:00");
    // The function turns the stored value into the text to show, the reverse of what the callback
    // below does. Without it the user would see the UTC form.
    when.text = sheet.text(QStringLiteral("observed_at"),
                           [](const Json& value) { return CellCodec::dateTimeText(valueText(value)); });
    // This replaces the callback that came with the words field. The typed text is kept first, so
    // the field goes on showing what the user wrote while the record gets the converted value.
    when.onText = [&sheet](const QString& typed) {
        sheet.setText(QStringLiteral("observed_at"), typed);
        const std::optional<QDateTime> moment = CellCodec::parseDateTime(typed);
        // For example, 07:00 on 5 October typed in a zone ten hours ahead of UTC is stored as
        // 21:00 on 4 October. Text that does not parse yet, such as a half-typed date, goes into
        // the record unchanged.
        sheet.setField(QStringLiteral("observed_at"), moment ? kit::jsonOf(isoUtcText(*moment)) : kit::jsonOf(typed));
    };

    std::vector<FieldRow> rows;
    rows.push_back(FieldRow::of(std::move(when)));
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Shift"), QStringLiteral("shift"),
                                                  {{"start", "Start of shift"}, {"end", "End of shift"}})));
    rows.push_back(std::move(depths));
    rows.push_back(sheet.remarksRow());
    return rows;
}

std::vector<FieldRow> methodFields(RecordSheet& sheet)
{
    // A copy, because a code that is not built in may be added to it below; the shared list must
    // stay as it is.
    std::vector<ChoiceOption> methods = boringMethods();
    const QString stored = kit::textOr(sheet.draft(), "method_code");
    // Searches the shared list and not the local copy, so the pointer it returns stays valid after
    // this function ends. That matters because the callback below uses it later.
    const auto known = [](const QString& code) -> const ChoiceOption* {
        for (const ChoiceOption& method : boringMethods())
            if (method.value == code)
                return &method;
        return nullptr;
    };
    // A stored code outside the list becomes an option labelled with itself. Without it
    // FieldControl::chosenLabel() would find no match, and the sheet would look as if no method
    // had been chosen.
    if (!stored.isEmpty() && !known(stored))
        methods.push_back({stored, stored});
    FieldControl method = sheet.choiceField(QStringLiteral("Method"), QStringLiteral("method_code"), std::move(methods));
    // `known` is captured by value because the callback runs after this function has returned. An
    // empty pick is ignored, so this control cannot clear the method.
    method.onChoice = [&sheet, known](const std::optional<QString>& picked) {
        if (!picked)
            return;
        const ChoiceOption* builtIn = known(*picked);
        // Code and name are written together so that they cannot drift apart: "HQ" brings "HQ
        // wireline coring", while a code outside the list sets the name to null instead of keeping
        // the former method's name.
        sheet.setFields({{"method_code", kit::toStdString(*picked)},
                         {"method_name", builtIn ? kit::jsonOf(builtIn->label) : Json()}});
    };
    FieldControl equipment = sheet.wordsField(QStringLiteral("Equipment"), QStringLiteral("equipment"));
    equipment.hint = QStringLiteral("Hanjin D&B 8, Bobcat…");

    std::vector<FieldRow> rows;
    rows.push_back(sheet.depthPair());
    rows.push_back(FieldRow::of(std::move(method)));
    rows.push_back(FieldRow::pair(emptyHint(sheet.numberField(QStringLiteral("Diameter"), QStringLiteral("diameter_mm"), QStringLiteral("mm"))),
                                  emptyHint(sheet.numberField(QStringLiteral("Casing to"), QStringLiteral("casing_depth"), QStringLiteral("m")))));
    rows.push_back(FieldRow::of(std::move(equipment)));
    rows.push_back(sheet.remarksRow());
    return rows;
}

std::vector<FieldRow> commentFields(RecordSheet& sheet)
{
    std::vector<FieldRow> rows;
    rows.push_back(sheet.depthPair(false));
    // With eight options the category is shown as a picker button, since FieldControl::picker()
    // allows segments for four at most.
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Category"), QStringLiteral("category"),
        labelledOptions({"general", "inclusion", "drilling", "geology", "groundwater", "casing", "safety", "other"}))));
    // Comments are prose, so this field has four lines and autocorrect, unlike the code fields of
    // the other sheets.
    rows.push_back(FieldRow::of(sheet.wordsField(QStringLiteral("Comment"), QStringLiteral("comment"), 4, true)));
    return rows;
}

std::vector<FieldRow> installationFields(RecordSheet& sheet)
{
    FieldControl component = sheet.choiceField(QStringLiteral("Component"), QStringLiteral("component_type"),
        labelledOptions({"surface_seal", "casing", "blank_pipe", "screen", "sand_pack", "bentonite", "grout", "backfill", "sump", "other"}));
    // The component's code is also the pattern its interval is drawn with.
    component.onChoice = [&sheet](const std::optional<QString>& picked) {
        // Clearing the component gives null, and both keys take the same value, so the pattern is
        // cleared along with it.
        const Json code = picked ? kit::jsonOf(*picked) : Json();
        sheet.setFields({{"component_type", code}, {"graphic_pattern", code}});
    };
    FieldControl material = sheet.wordsField(QStringLiteral("Material"), QStringLiteral("material"));
    material.hint = QStringLiteral("uPVC class 18…");

    std::vector<FieldRow> rows;
    rows.push_back(sheet.depthPair());
    rows.push_back(FieldRow::of(std::move(component)));
    rows.push_back(FieldRow::pair(emptyHint(sheet.numberField(QStringLiteral("Diameter"), QStringLiteral("diameter_mm"), QStringLiteral("mm"))),
                                  std::move(material)));
    rows.push_back(sheet.remarksRow());
    return rows;
}

} // namespace drelk
