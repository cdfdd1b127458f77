// The field sets of the seven kinds of band: the depth pair, the band's own row and
// "Remarks".

#include "app/field/record_fields.h"
#include "app/field/record_sheet.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::Json;

namespace {

// "MW · Moderately weathered"; a code without a name is labelled by itself twice.
std::vector<ChoiceOption> namedCodes(const QStringList& codes, const std::vector<ChoiceOption>& names)
{
    // The codes decide which options there are and in what order; the names only supply labels. A
    // name whose code is not in the list is not offered, so six names with the codes L and M give
    // two options.
    std::vector<ChoiceOption> out;
    for (const QString& code : codes) {
        QString name = code;
        for (const ChoiceOption& known : names)
            if (known.value == code)
                name = known.label;
        out.push_back({code, code + QStringLiteral(" · ") + name});
    }
    return out;
}

std::vector<ChoiceOption> strengthOptions(RecordSheet& sheet)
{
    static const std::vector<ChoiceOption> names{{"VL", "Very low"}, {"L", "Low"}, {"M", "Medium"},
                                                {"H", "High"}, {"VH", "Very high"}, {"EH", "Extremely high"}};
    return namedCodes(sheet.reference()->strengthClasses, names);
}

// Each field set in this file ends here, which keeps the depth pair first and the remarks last.
// The rows are taken by value so that they can be moved out of the caller's vector.
std::vector<FieldRow> band(RecordSheet& sheet, std::vector<FieldRow> own)
{
    std::vector<FieldRow> rows;
    rows.push_back(sheet.depthPair());
    for (FieldRow& row : own)
        rows.push_back(std::move(row));
    rows.push_back(sheet.remarksRow());
    return rows;
}

} // namespace

std::vector<FieldRow> strengthFields(RecordSheet& sheet)
{
    // Copied because onChoice runs after this function has returned. The sheet is captured by
    // reference there, so it has to outlive the field.
    const QStringList classes = sheet.reference()->strengthClasses;
    FieldControl from = sheet.choiceField(QStringLiteral("Strength from"), QStringLiteral("strength_min"), strengthOptions(sheet));
    // "to" follows "from" unless it already lies at or after it.
    from.onChoice = [&sheet, classes](const std::optional<QString>& picked) {
        // Clearing "from" writes nothing here, and "to" keeps its value.
        if (!picked)
            return;
        const QString upper = kit::textOr(sheet.draft(), "strength_max");
        const qsizetype at = classes.indexOf(upper);
        Json values{{"strength_min", kit::toStdString(*picked)}};
        // Classes are compared by their place in the reference list, not by their text. With the
        // order VL, L, M, H, picking H while "to" is M (2 < 3) moves "to" up to H; picking L while
        // "to" is H (3 < 1 fails) leaves it. An empty or unlisted "to" gives -1 and is set to the
        // picked class as well.
        if (at < 0 || at < classes.indexOf(*picked))
            values["strength_max"] = kit::toStdString(*picked);
        // Both values go in one call, so the sheet is not given a new "from" beside a "to" that
        // lies below it.
        sheet.setFields(values);
    };
    FieldControl to = sheet.choiceField(QStringLiteral("to"), QStringLiteral("strength_max"), strengthOptions(sheet));
    to.note = QStringLiteral("The same class twice logs a single strength.");
    std::vector<FieldRow> own;
    own.push_back(FieldRow::of(std::move(from)));
    own.push_back(FieldRow::of(std::move(to)));
    return band(sheet, std::move(own));
}

std::vector<FieldRow> weatheringFields(RecordSheet& sheet)
{
    static const std::vector<ChoiceOption> names{
        {"RS", "Residual soil"}, {"XW", "Extremely weathered"}, {"DW", "Distinctly weathered"},
        {"HW", "Highly weathered"}, {"MW", "Moderately weathered"}, {"SW", "Slightly weathered"}, {"FR", "Fresh"}};
    FieldControl weathering = sheet.wordsField(QStringLiteral("Weathering"), QStringLiteral("weathering"), 1, false);
    weathering.hint = QStringLiteral("MW, or a range such as MW/HW");
    // The options are single codes from the reference list, each labelled from the names above. A
    // range such as MW/HW is not among them unless that list holds it, so it has to be typed.
    weathering.options = namedCodes(sheet.reference()->weatheringCodes, names);
    std::vector<FieldRow> own;
    own.push_back(FieldRow::of(std::move(weathering)));
    return band(sheet, std::move(own));
}

std::vector<FieldRow> moistureFields(RecordSheet& sheet)
{
    FieldControl moisture = sheet.wordsField(QStringLiteral("Moisture condition"), QStringLiteral("moisture"));
    moisture.hint = QStringLiteral("dry, moist, wet, w < PL…");
    moisture.options = optionsOf(Vocab::moistureOptions(std::nullopt));
    std::vector<FieldRow> own;
    own.push_back(FieldRow::of(std::move(moisture)));
    return band(sheet, std::move(own));
}

std::vector<FieldRow> consistencyFields(RecordSheet& sheet)
{
    std::vector<FieldRow> own;
    // The two ends are separate fields with the same list of terms. Unlike the strength pair, no
    // handler is set here to make "to" follow the first field, so a change to one leaves the other
    // as it was.
    own.push_back(FieldRow::pair(
        withOptions(withHint(sheet.wordsField(QStringLiteral("Consistency/Density"), QStringLiteral("consistency")),
                             QStringLiteral("stiff, medium dense…")), consistencyTerms()),
        withOptions(withHint(sheet.wordsField(QStringLiteral("to"), QStringLiteral("consistency_to")),
                             QStringLiteral("for a range")), consistencyTerms())));
    return band(sheet, std::move(own));
}

std::vector<FieldRow> resistanceFields(RecordSheet& sheet)
{
    FieldControl resistance = sheet.wordsField(QStringLiteral("Penetration resistance"), QStringLiteral("resistance"));
    resistance.hint = QStringLiteral("L, M-H, R…");
    // This list is fixed in the code, not read from the sheet's reference, and holds joined ranges
    // such as L-M as options of their own. A new class has to be added here by hand.
    resistance.options = plainOptions({"VL", "L", "M", "H", "VH", "R", "L-M", "M-H", "H-VH", "-"});
    std::vector<FieldRow> own;
    own.push_back(FieldRow::of(std::move(resistance)));
    return band(sheet, std::move(own));
}

std::vector<FieldRow> returnFields(RecordSheet& sheet)
{
    std::vector<FieldRow> own;
    own.push_back(FieldRow::pair(
        withHint(sheet.numberField(QStringLiteral("Return"), QStringLiteral("return_percent"), QStringLiteral("%")), QStringLiteral("100")),
        withHint(sheet.wordsField(QStringLiteral("Note"), QStringLiteral("note")), QStringLiteral("partial loss, total loss…"))));
    return band(sheet, std::move(own));
}

std::vector<FieldRow> spacingFields(RecordSheet& sheet)
{
    // Built ahead of the pair because its note has to be set before it is moved in; on screen it
    // still comes second, after the closest spacing. Nothing here compares the two figures.
    FieldControl widest =
        withHint(sheet.numberField(QStringLiteral("Widest spacing"), QStringLiteral("spacing_max_mm"), QStringLiteral("mm")), QString());
    widest.note = QStringLiteral("Same figure twice for one average");
    std::vector<FieldRow> own;
    own.push_back(FieldRow::pair(
        withHint(sheet.numberField(QStringLiteral("Closest spacing"), QStringLiteral("spacing_min_mm"), QStringLiteral("mm")), QString()),
        std::move(widest)));
    return band(sheet, std::move(own));
}

} // namespace drelk
