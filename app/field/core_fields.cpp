// The field sets of core runs and defects.

#include "app/field/record_fields.h"
#include "app/field/record_sheet.h"
#include "app/log/format_number.h"
#include "app/log/record_preparation.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::Json;

namespace {

// "TCR 80% · SCR – · RQD – — derived from the lengths unless a percentage is typed below."
QString derivedPercentages(const Json& draft)
{
    // A percentage that is missing from the derived object reads as null, just like one set to
    // null, so both show as a dash. Any other value is formatted with no decimals, so 80 becomes
    // "80%".
    const Json derived = CoreMetrics::derive(draft);
    const auto part = [&derived](const char* key) {
        const Json value = derived.value(key, Json());
        return value.is_null() ? QStringLiteral("–") : formatNumber(value, 0) + QLatin1Char('%');
    };
    return QStringLiteral("TCR ") + part("tcr_percent") + QStringLiteral(" · SCR ") + part("scr_percent")
        + QStringLiteral(" · RQD ") + part("rqd_percent")
        + QStringLiteral(" — derived from the lengths unless a percentage is typed below.");
}

// A composite row of three number cells side by side.
FieldRow cells(RecordSheet& sheet, const QString& label, const QStringList& keys, const QStringList& hints,
               Keyboard keyboard)
{
    // The keys and hints run in parallel: cell i takes its hint from `hints[i]`, so there must be
    // at least as many hints as keys.
    FieldRow row;
    row.label = label;
    row.errorKeys = keys;
    // One message stands for the whole row. When several cells are at fault, the first in the
    // order of `keys` wins.
    row.error = firstError(sheet.errors(), keys);
    FieldLine line;
    for (int i = 0; i < keys.size(); ++i) {
        // The sheet builds a normal number field, so its text and edit callback come ready made;
        // the lines below change how it looks and who reports its error. The empty label leaves
        // the hint to name the cell.
        FieldControl cell = sheet.numberField(QString(), keys[i]);
        cell.type = FieldControl::Type::cell;
        // The row already carries the message and the keys, so the cell gives up its own;
        // otherwise the same error would stand in both places. shownKeys() finds these keys in the
        // row's `errorKeys`.
        cell.errorKey.clear();
        cell.error.reset();
        cell.hint = hints[i];
        cell.keyboard = keyboard;
        line.cells.push_back(std::move(cell));
    }
    row.lines.push_back(std::move(line));
    return row;
}

// A pick from the catalogue fills in four record fields at once: the material's id, its name as
// the rock type, its pattern and its colour. The callback holds the sheet by reference, so the
// control must not outlive the sheet.
FieldControl rockChoice(RecordSheet& sheet, const std::vector<ChoiceOption>& rocks)
{
    FieldControl control =
        sheet.choiceField(QStringLiteral("Rock (catalogue)"), QStringLiteral("ground_material_type_id"), rocks, true);
    // With its key emptied the control shows no message for the id, and shownKeys() does not count
    // that key as shown here.
    control.errorKey.clear();
    control.error.reset();
    control.onChoice = [&sheet](const std::optional<QString>& picked) {
        // `ok` stays false both when nothing is picked and when the option's value is not a
        // number, so neither case reaches the lookup.
        bool ok = false;
        const long long id = picked ? picked->toLongLong(&ok) : 0;
        const GroundMaterial* material = ok ? sheet.reference()->material(id) : nullptr;
        // Without a material just the id is cleared. The rock type, pattern and colour of an
        // earlier pick stay, so the user keeps a description that may have been edited since.
        if (!material) {
            sheet.setField(QStringLiteral("ground_material_type_id"), nullptr);
            return;
        }
        // The Rock type field has a text of its own in the sheet, apart from the record, so the
        // name is put there as well as in the record below.
        sheet.setText(QStringLiteral("rock_type"), material->name);
        // A material without a pattern or colour sends null instead of leaving the key out, so
        // nothing of the rock picked before is left behind.
        sheet.setFields({{"ground_material_type_id", material->id},
                         {"rock_type", kit::toStdString(material->name)},
                         {"graphic_pattern", material->pattern ? kit::jsonOf(material->pattern->code) : Json()},
                         {"display_colour", material->defaultColour ? kit::jsonOf(*material->defaultColour) : Json()}});
    };
    return control;
}

} // namespace

// Rows appear in the order they are pushed. They are a snapshot of the draft, so they have to be
// built again after a change.
std::vector<FieldRow> coreRunFields(RecordSheet& sheet)
{
    std::vector<FieldRow> rows;
    // Autocorrect is off so that a run number stays as typed.
    rows.push_back(FieldRow::of(sheet.wordsField(QStringLiteral("Run number"), QStringLiteral("run_number"), 1, false)));
    rows.push_back(sheet.depthPair());
    FieldRow lengths = cells(sheet, QStringLiteral("Core recovered (m)"),
                             {QStringLiteral("recovered_length"), QStringLiteral("solid_core_length"), QStringLiteral("rqd_length")},
                             {QStringLiteral("Total"), QStringLiteral("Solid"), QStringLiteral("RQD ≥100 mm")}, Keyboard::decimal);
    // The note is worked out from the draft at each build, so it follows the lengths as they are
    // typed.
    lengths.note = derivedPercentages(sheet.draft());
    rows.push_back(std::move(lengths));
    // These cells hold the typed percentages that the note above speaks of, under the same three
    // keys that derivedPercentages() reads from the derived values.
    rows.push_back(cells(sheet, QStringLiteral("Or as percentages"),
                         {QStringLiteral("tcr_percent"), QStringLiteral("scr_percent"), QStringLiteral("rqd_percent")},
                         {QStringLiteral("TCR %"), QStringLiteral("SCR %"), QStringLiteral("RQD %")}, Keyboard::digits));

    // An option's value is the material's id as text, which rockChoice() turns back into a number:
    // id 12 becomes "12" here and 12 again in its callback.
    std::vector<ChoiceOption> rocks;
    for (const GroundMaterial& material : sheet.reference()->materials)
        if (material.materialType == QLatin1String("rock"))
            rocks.push_back({QString::number(material.id), material.name});
    // With no rock in the reference data the picker is left out, and the rock type can still be
    // typed in the field below.
    if (!rocks.empty())
        rows.push_back(FieldRow::of(rockChoice(sheet, rocks)));

    rows.push_back(FieldRow::of(withHint(sheet.wordsField(QStringLiteral("Rock type"), QStringLiteral("rock_type")),
                                         QStringLiteral("SANDSTONE"))));
    rows.push_back(FieldRow::of(sheet.wordsField(QStringLiteral("Material description"), QStringLiteral("material_description"), 3)));
    // On a words field the options are suggestion pills, so a colour outside the list can still be
    // typed.
    rows.push_back(FieldRow::of(withOptions(sheet.wordsField(QStringLiteral("Colour"), QStringLiteral("colour")),
                                            colourSuggestions(sheet, QStringLiteral("rock")))));
    rows.push_back(FieldRow::of(withHint(sheet.wordsField(QStringLiteral("Defects"), QStringLiteral("defects"), 3),
                                         QStringLiteral("Jt 30°, planar, rough, clean…"))));
    // An empty hint is not the same as no hint: FieldControl::placeholder() shows "0.00" for a
    // number field without one, and nothing for an empty one.
    rows.push_back(FieldRow::pair(
        withHint(sheet.numberField(QStringLiteral("Flush return"), QStringLiteral("flush_return_percent"), QStringLiteral("%")), QString()),
        withHint(sheet.wordsField(QStringLiteral("Flush note"), QStringLiteral("flush_return_note")), QStringLiteral("clear, brown…"))));
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Boundary below"), QStringLiteral("boundary_type"), boundaryTypes())));
    rows.push_back(sheet.remarksRow());
    return rows;
}

std::vector<FieldRow> discontinuityFields(RecordSheet& sheet)
{
    const auto reference = sheet.reference();
    std::vector<ChoiceOption> types;
    for (const QString& key : reference->defectTypes())
        types.push_back({key, reference->defectTypeLabel(key)});
    // Gives the optional numbers an empty placeholder, so that a blank field does not look like a
    // zero reading.
    const auto number = [&sheet](const QString& label, const QString& key, const QString& unit) {
        return withHint(sheet.numberField(label, key, unit), QString());
    };
    const auto words = [&sheet](const QString& label, const QString& key, bool autocorrect) {
        return sheet.wordsField(label, key, 1, autocorrect);
    };

    // Depth skips the `number` helper, so it keeps the placeholder the sheet gives it, and it
    // takes the focus as the first thing to type.
    FieldControl depth = sheet.numberField(QStringLiteral("Depth"), QStringLiteral("depth"), QStringLiteral("m"));
    depth.autofocus = true;
    FieldControl end = number(QStringLiteral("End depth"), QStringLiteral("end_depth"), QStringLiteral("m"));
    end.note = QStringLiteral("For a zone");

    std::vector<FieldRow> rows;
    rows.push_back(FieldRow::pair(std::move(depth), std::move(end)));
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Defect"), QStringLiteral("defect_type"), std::move(types))));
    // The second label is just "to", so the two fields read across as one range of angles.
    rows.push_back(FieldRow::pair(number(QStringLiteral("Angle"), QStringLiteral("angle_deg"), QStringLiteral("° to core axis")),
                                  number(QStringLiteral("to"), QStringLiteral("angle_deg_to"), QStringLiteral("°"))));
    // The set is a short code such as J1, which autocorrect could turn into a word, so it is off
    // here.
    rows.push_back(FieldRow::pair(number(QStringLiteral("Dip direction"), QStringLiteral("dip_direction_deg"), QStringLiteral("°")),
                                  withHint(words(QStringLiteral("Set"), QStringLiteral("defect_set"), false), QStringLiteral("J1, B…"))));
    rows.push_back(FieldRow::of(withOptions(words(QStringLiteral("Roughness"), QStringLiteral("roughness"), true),
        plainOptions({"smooth", "slightly rough", "rough", "very rough", "polished", "slickensided"}))));
    rows.push_back(FieldRow::of(withOptions(words(QStringLiteral("Shape"), QStringLiteral("shape"), true),
        plainOptions({"planar", "undulating", "stepped", "irregular", "curved"}))));
    rows.push_back(FieldRow::pair(withHint(words(QStringLiteral("Infill"), QStringLiteral("infill"), true), QStringLiteral("clay, calcite…")),
                                  withHint(words(QStringLiteral("Coating"), QStringLiteral("coating"), true), QStringLiteral("Fe stain…"))));
    // FieldRow::pair() takes two controls, so a row of three is filled by hand.
    FieldRow sizes;
    sizes.controls.push_back(number(QStringLiteral("Aperture"), QStringLiteral("aperture_mm"), QStringLiteral("mm")));
    sizes.controls.push_back(number(QStringLiteral("Thickness"), QStringLiteral("thickness_mm"), QStringLiteral("mm")));
    sizes.controls.push_back(number(QStringLiteral("Persistence"), QStringLiteral("persistence_mm"), QStringLiteral("mm")));
    rows.push_back(std::move(sizes));
    rows.push_back(FieldRow::of(withOptions(words(QStringLiteral("Weathering on surface"), QStringLiteral("weathering"), false),
        plainOptions({"RS", "XW", "DW", "HW", "MW", "SW", "FR"}))));
    rows.push_back(sheet.remarksRow());
    return rows;
}

} // namespace drelk
