// The field sets of strata and samples.

#include "app/field/record_fields.h"
#include "app/field/record_sheet.h"
#include "app/log/reference.h"
#include "app/log/record_kind.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::Json;

namespace {

// The list is built on the first call and then kept, so each later rebuild of the rows only copies
// it into its control.
const std::vector<ChoiceOption>& materialTypes()
{
    static const std::vector<ChoiceOption> types = labelledOptions({"fill", "soil", "rock", "concrete", "void", "other"});
    return types;
}

// The catalogue material of a picked id ("3"), or none.
const GroundMaterial* pickedMaterial(RecordSheet& sheet, const std::optional<QString>& picked)
{
    // A cleared choice, or an id that does not read as a whole number, leaves `ok` false and gives
    // null, which the caller takes as "no material". The catalogue is asked only for an id that
    // was really read.
    bool ok = false;
    const long long id = picked ? picked->toLongLong(&ok) : 0;
    return ok ? sheet.reference()->material(id) : nullptr;
}

// An absent text becomes an explicit null and not an empty string, the form in which a cleared
// field is held in the working copy.
Json optionalText(const std::optional<QString>& text)
{
    return text ? kit::jsonOf(*text) : Json();
}

// Builds the choice whose option codes are the catalogue ids as text: the material with id 3 has
// the code "3", and `pickedMaterial` turns that back into the number. The handler keeps a
// reference to the sheet, so the sheet must outlive the control.
FieldControl catalogueChoice(RecordSheet& sheet)
{
    std::vector<ChoiceOption> options;
    for (const GroundMaterial& material : sheet.reference()->materials) {
        QString label = material.name;
        // A material with a class reads "Name · CL"; without one, or with an empty one, the label
        // is the bare name.
        if (material.classificationCode && !material.classificationCode->isEmpty())
            label += QStringLiteral(" · ") + *material.classificationCode;
        options.push_back({QString::number(material.id), label});
    }
    FieldControl control = sheet.choiceField(QStringLiteral("Material (catalogue)"), QStringLiteral("ground_material_type_id"),
                                             std::move(options), true);
    // The builder has already copied in both the key and its current message, so both are emptied
    // to keep this control from showing an error.
    control.errorKey.clear();
    control.error.reset();
    control.note = QStringLiteral("Sets the graphic, colour and class; the description stays yours.");
    control.onChoice = [&sheet](const std::optional<QString>& picked) {
        const GroundMaterial* material = pickedMaterial(sheet, picked);
        // Clearing the choice drops only the id. The type, class, pattern and colour that an
        // earlier pick filled in stay as they are.
        if (!material) {
            sheet.setField(QStringLiteral("ground_material_type_id"), nullptr);
            return;
        }
        // The description is never touched; only its placeholder follows the catalogue.
        sheet.setText(QStringLiteral("classification_code"), material->classificationCode.value_or(QString()));
        // All five keys go in as one change. What the new material lacks is written as null, so no
        // class, pattern or colour of the previous pick lingers. The text of the classification
        // control had to be replaced separately above, because it is never refreshed from the
        // working copy.
        sheet.setFields({{"ground_material_type_id", material->id},
                         {"material_type", kit::toStdString(material->materialType)},
                         {"classification_code", optionalText(material->classificationCode)},
                         {"graphic_pattern", material->pattern ? kit::jsonOf(material->pattern->code) : Json()},
                         {"display_colour", optionalText(material->defaultColour)}});
    };
    return control;
}

// Gives none, and so no row, only when the project has no units and the record names none either.
std::optional<FieldControl> unitChoice(RecordSheet& sheet)
{
    const QString stored = kit::textOr(sheet.draft(), "geology_unit").trimmed();
    if (sheet.units().empty() && stored.isEmpty())
        return std::nullopt;
    std::vector<ChoiceOption> options;
    bool known = false;
    for (const GeologyUnit& unit : sheet.units()) {
        options.push_back({unit.code, unit.name ? unit.code + QStringLiteral(" · ") + *unit.name : unit.code});
        known = known || unit.code == stored;
    }
    // A stored code that is not among the project's units is added last under its bare code, so
    // that it can still be shown. With units A and B and a stored C, the choice offers A, B and C.
    if (!stored.isEmpty() && !known)
        options.push_back({stored, stored});
    FieldControl control =
        sheet.choiceField(QStringLiteral("Geology unit"), QStringLiteral("geology_unit"), std::move(options), true);
    control.note = QStringLiteral("The project's unit it belongs to; sections and the 3D view join strata on it.");
    return control;
}

} // namespace

std::vector<FieldRow> stratumFields(RecordSheet& sheet)
{
    // Holding the shared pointer for the whole call keeps the catalogue alive while `material`
    // below points into it.
    const auto reference = sheet.reference();
    const Json& draft = sheet.draft();
    std::vector<FieldRow> rows;
    rows.push_back(sheet.depthPair());
    if (!reference->materials.empty())
        rows.push_back(FieldRow::of(catalogueChoice(sheet)));
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Material type"), QStringLiteral("material_type"), materialTypes())));

    FieldControl classification = sheet.wordsField(QStringLiteral("Classification"), QStringLiteral("classification_code"), 1, false);
    classification.hint = QStringLiteral("CL, SM, GP…");
    // The control keeps the letters as typed while the working copy gets them in capitals: typing
    // "cl" shows "cl" and stores "CL". The text is set by hand because this handler replaces the
    // builder's own.
    classification.onText = [&sheet](const QString& typed) {
        sheet.setText(QStringLiteral("classification_code"), typed);
        sheet.setField(QStringLiteral("classification_code"), kit::jsonOf(typed.toUpper()));
    };
    rows.push_back(FieldRow::of(std::move(classification)));

    FieldControl description = sheet.wordsField(QStringLiteral("Description"), QStringLiteral("description"), 4, true);
    // The picked material serves only as the placeholder. The description itself stays empty until
    // someone types it.
    const auto id = kit::readNumber(draft, "ground_material_type_id");
    const GroundMaterial* material = id ? reference->material(static_cast<long long>(*id)) : nullptr;
    description.hint = material ? material->name : QStringLiteral("Silty CLAY, low plasticity, trace fine sand…");
    rows.push_back(FieldRow::of(std::move(description)));

    FieldControl colour = sheet.wordsField(QStringLiteral("Colour"), QStringLiteral("colour"), 1, true);
    colour.hint = QStringLiteral("brown mottled grey");
    // A stratum with any other material type, or with none yet, gets the soil colours.
    const bool rock = kit::textOr(draft, "material_type") == QLatin1String("rock");
    colour.options = colourSuggestions(sheet, rock ? QStringLiteral("rock") : QStringLiteral("soil"));
    rows.push_back(FieldRow::of(std::move(colour)));

    FieldControl moisture = sheet.wordsField(QStringLiteral("Moisture"), QStringLiteral("moisture_condition"), 1, false);
    // The terms offered depend on the stored class, so they follow a new classification or
    // catalogue pick at the next rebuild.
    moisture.options = optionsOf(Vocab::moistureOptions(kit::readString(draft, "classification_code")));
    rows.push_back(FieldRow::of(std::move(moisture)));

    FieldControl consistency =
        sheet.wordsField(QStringLiteral("Consistency / density"), QStringLiteral("consistency_density"), 1, false);
    consistency.options = consistencyTerms();
    rows.push_back(FieldRow::of(std::move(consistency)));

    if (auto unit = unitChoice(sheet))
        rows.push_back(FieldRow::of(std::move(*unit)));
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Boundary below"), QStringLiteral("boundary_type"), boundaryTypes())));
    rows.push_back(sheet.remarksRow());
    return rows;
}

std::vector<FieldRow> sampleFields(RecordSheet& sheet)
{
    std::vector<ChoiceOption> types;
    for (const QString& code : sheet.reference()->sampleTypes)
        types.push_back({code, sampleTypeLabel(code)});
    FieldControl recovery = sheet.numberField(QStringLiteral("Recovery"), QStringLiteral("recovery_percent"), QStringLiteral("%"));
    recovery.hint = QString();

    std::vector<FieldRow> rows;
    rows.push_back(FieldRow::of(sheet.wordsField(QStringLiteral("Sample number"), QStringLiteral("sample_number"), 1, false)));
    rows.push_back(FieldRow::of(sheet.choiceField(QStringLiteral("Sample type"), QStringLiteral("sample_type"), std::move(types))));
    // A sample may be taken at a single point, so its bottom depth is optional, while a stratum
    // uses the default that requires one.
    rows.push_back(sheet.depthPair(false));
    rows.push_back(FieldRow::of(std::move(recovery)));
    rows.push_back(FieldRow::of(
        sheet.wordsField(QStringLiteral("Laboratory reference"), QStringLiteral("laboratory_reference"), 1, false)));
    rows.push_back(sheet.remarksRow());
    return rows;
}

} // namespace drelk
