// The field set of in-situ tests: the SPT increments, the vane strengths, or a depth
// range with a result for every other type.

#include "app/field/record_fields.h"
#include "app/field/record_sheet.h"
#include "app/log/format_number.h"
#include "app/log/parse_number.h"
#include "app/log/spt.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>

namespace drelk {

using kit::Json;

namespace {

// The first text of each pair is the code stored under "test_type". `testFields` gives "SPT" and
// "VST" rows of their own; the other codes share the general depth range and result.
const std::vector<ChoiceOption>& testTypes()
{
    static const std::vector<ChoiceOption> types{
        {"SPT", "SPT"}, {"DCP", "DCP"}, {"CPT", "CPT"}, {"VST", "VST (vane shear)"},
        {"UCS", "UCS"}, {"IS50", "IS50"}, {"PP", "PP (pocket penetrometer)"}, {"PID", "PID"},
        {"PACKER", "PACKER"}, {"PERM", "PERM"}, {"PMT", "PMT"}, {"other", "other"}};
    return types;
}

const std::vector<ChoiceOption>& hammerTypes()
{
    static const std::vector<ChoiceOption> types{
        {"automatic_trip", "Automatic trip"}, {"rope_cathead", "Rope and cathead"}, {"other", "Other"}};
    return types;
}

// The three values of a "result_data" list. A short list of blows is completed the way
// the SPT calculation completes it, so that what shows is what will be derived; a list
// that is not three long after that gives the fallback three times.
Json triple(const Json& data, const char* key, const Json& fallback)
{
    // The completion works on a copy, so merely showing the cells changes nothing in the record.
    // The caller gets its own list as well and has to store it back after changing an entry.
    const Json completed = Spt::typedStop(data);
    const Json& list = kit::listAt(completed, key);
    if (list.size() == 3)
        return list;
    // A missing "blows" list that the completion leaves short shows as 0, 0, 0 and missing
    // penetrations as 150, 150, 150, so the callers can index 0 to 2 without a check.
    return Json::array({fallback, fallback, fallback});
}

// Whatever is neither refusal nor obstruction shows the dash, including a value that is not a
// known observation.
QString markOf(const Json& observation)
{
    if (observation == "refusal")
        return QStringLiteral("R");
    if (observation == "obstruction")
        return QStringLiteral("O");
    return QStringLiteral("–");
}

// Tapping goes round in a circle: normal, refusal, obstruction, normal. An unknown value also goes
// to normal, so one tap brings it back into the circle.
QString nextObservation(const Json& observation)
{
    if (observation == "normal")
        return QStringLiteral("refusal");
    if (observation == "refusal")
        return QStringLiteral("obstruction");
    return QStringLiteral("normal");
}

// A blow cell's text: blank stores null, a whole number the number, and any other text
// stays as typed so that the rules report it.
Json blowValue(const QString& typed)
{
    // Nine digits at most keep the number within an int: 999999999 fits, while ten digits might
    // not. So "12" stores the number 12, and "12a", "-3" or a ten-digit text stays text.
    static const QRegularExpression whole(QStringLiteral("^\\d{1,9}$"));
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return nullptr;
    if (whole.match(text).hasMatch())
        return text.toInt();
    return kit::jsonOf(text);
}

// Lays out three lines, one per increment, from three parallel lists in which index i means the
// same increment. Each control writes back only its own list, and the rebuild after it brings the
// notation and the marks up to date.
FieldRow increments(RecordSheet& sheet)
{
    const Json data = sheet.resultData();
    const Json blows = triple(data, "blows", 0);
    const Json pens = triple(data, "penetrations_mm", 150);
    const Json observations = triple(data, "observations", "normal");
    const QStringList names{QStringLiteral("Seating"), QStringLiteral("Test 1"), QStringLiteral("Test 2")};

    FieldRow row;
    row.label = QStringLiteral("Blows per 150 mm — seating, test 1, test 2");
    // The cells carry no errors of their own. The row stands for all three lists and shows the
    // first problem found among them.
    row.errorKeys = QStringList{QStringLiteral("result_data.blows"), QStringLiteral("result_data.observations"),
                                QStringLiteral("result_data.penetrations_mm")};
    row.error = firstError(sheet.errors(), row.errorKeys);
    // The notation is derived afresh from the current data each time the rows are built, so it
    // follows the typing. Without a notation the row has no note.
    const Json derived = Spt::derive(data);
    if (auto notation = kit::readString(derived, "field_notation"))
        row.note = *notation;
    row.footer = QStringLiteral("Tap – to mark an increment as refusal (R) or obstruction (O).");

    for (int i = 0; i < 3; ++i) {
        const QString blowKey = QStringLiteral("blow_%1").arg(i);
        const QString penKey = QStringLiteral("pen_%1").arg(i);
        FieldControl blow{.type = FieldControl::Type::cell,
                          .key = blowKey,
                          .hint = QStringLiteral("blows"),
                          .text = sheet.textFrom(blowKey, [&] { return valueText(blows[i]); }),
                          .keyboard = Keyboard::digits,
                          .onText = [&sheet, blowKey, i](const QString& typed) {
                              // The typed text is kept separately from the list, so a cell that
                              // stores null or a number still shows exactly what was typed.
                              sheet.setText(blowKey, typed);
                              // The list is read again from the working copy rather than taken
                              // from `blows`, because another cell may have changed since these
                              // rows were built. When it falls back to 0, 0, 0, typing 5 in the
                              // first cell stores [5, 0, 0].
                              Json list = triple(sheet.resultData(), "blows", 0);
                              list[i] = blowValue(typed);
                              sheet.resultData()["blows"] = list;
                              sheet.rebuild();
                          }};
        FieldControl pen{.type = FieldControl::Type::cell,
                         .key = penKey,
                         .hint = QStringLiteral("mm"),
                         .unit = QStringLiteral("mm"),
                         .text = sheet.textFrom(penKey, [&] { return formatNumber(pens[i], 0); }),
                         .keyboard = Keyboard::digits,
                         .onText = [&sheet, penKey, i](const QString& typed) {
                             sheet.setText(penKey, typed);
                             Json list = triple(sheet.resultData(), "penetrations_mm", 150);
                             // Blank or unreadable text stores 0 while the cell goes on showing
                             // what was typed. This differs from a blow cell, which stores null
                             // for blank text and keeps unreadable text.
                             list[i] = parseNumber(typed).value_or(0);
                             sheet.resultData()["penetrations_mm"] = list;
                             sheet.rebuild();
                         }};
        // The mark has no text of its own to keep: its letter and its on state are made from the
        // stored observation at each rebuild, so a tap only has to change the list.
        FieldControl mark{.type = FieldControl::Type::mark,
                          .key = QStringLiteral("mark_%1").arg(i),
                          .text = markOf(observations[i]),
                          .on = observations[i] != "normal",
                          .onTap = [&sheet, i] {
                              Json list = triple(sheet.resultData(), "observations", "normal");
                              // With three normal increments, a tap on the second stores normal,
                              // refusal, normal, and its mark then reads R.
                              list[i] = kit::toStdString(nextObservation(list[i]));
                              sheet.resultData()["observations"] = list;
                              sheet.rebuild();
                          }};
        row.lines.push_back({names[i], {std::move(blow), std::move(pen), std::move(mark)}});
    }
    return row;
}

// A field of a key inside "result_data", under its own control key.
FieldControl resultNumber(RecordSheet& sheet, const QString& label, const QString& controlKey, const char* dataKey)
{
    // The handler below keeps `dataKey` as a bare pointer and runs long after this call, so
    // callers must pass a string literal.
    const Json data = sheet.resultData();
    // The rules report problems under the dotted path, such as "result_data.peak_strength_kpa",
    // while the typed text is kept under the control key, such as "vst_peak". The two keys must
    // not be mixed up.
    const QString errorKey = QStringLiteral("result_data.") + QString::fromLatin1(dataKey);
    return {.type = FieldControl::Type::number,
            .label = label,
            .key = controlKey,
            .errorKey = errorKey,
            .error = sheet.error(errorKey),
            .unit = QStringLiteral("kPa"),
            .text = sheet.textFrom(controlKey, [&] { return formatNumber(data.value(dataKey, Json()), 2); }),
            .keyboard = Keyboard::decimal,
            .onText = [&sheet, controlKey, dataKey](const QString& typed) {
                sheet.setText(controlKey, typed);
                // Text that does not read as a number stores null, so it remains visible in the
                // control but does not reach the record.
                const std::optional<double> value = parseNumber(typed);
                sheet.resultData()[dataKey] = value ? Json(*value) : Json();
                sheet.rebuild();
            }};
}

// Without an error key the control shows no error, as for the vane instrument. As in
// `resultNumber`, `dataKey` must be a string literal because the handler keeps the pointer.
FieldControl resultWords(RecordSheet& sheet, const QString& label, const QString& controlKey, const char* dataKey,
                         int lines, std::optional<QString> errorKey)
{
    const Json data = sheet.resultData();
    FieldControl control{.type = FieldControl::Type::words,
                         .label = label,
                         .key = controlKey,
                         .errorKey = errorKey.value_or(QString()),
                         .error = errorKey ? sheet.error(*errorKey) : std::nullopt,
                         .text = sheet.textFrom(controlKey, [&] { return valueText(data.value(dataKey, Json())); }),
                         .lines = lines,
                         .autocorrect = true,
                         .onText = [&sheet, controlKey, dataKey](const QString& typed) {
                             sheet.setText(controlKey, typed);
                             // The text is stored exactly as typed. Emptying the control leaves an
                             // empty string here, where `setField` would store null.
                             sheet.resultData()[dataKey] = kit::toStdString(typed);
                             sheet.rebuild();
                         }};
    return control;
}

} // namespace

// Chooses the rows by the test type in the working copy. Changing the type changes only which rows
// are shown: nothing here removes the "result_data" entries typed for the previous type.
std::vector<FieldRow> testFields(RecordSheet& sheet)
{
    // Called only for its effect: it makes the "result_data" map when missing, so that the
    // builders below find one.
    sheet.resultData();
    const QString type = kit::textOr(sheet.draft(), "test_type", QStringLiteral("SPT"));
    const bool spt = type == QLatin1String("SPT");

    std::vector<FieldRow> rows;
    FieldControl choice = sheet.choiceField(QStringLiteral("Test"), QStringLiteral("test_type"), testTypes());
    // A record without a type is treated as SPT. The choice is set to match the rows shown, since
    // the working copy itself has no value yet and is not changed here.
    choice.value = type;
    rows.push_back(FieldRow::of(std::move(choice)));
    FieldControl depth = sheet.numberField(spt ? QStringLiteral("Start depth") : QStringLiteral("Depth"),
                                           QStringLiteral("depth"), QStringLiteral("m"));
    rows.push_back(FieldRow::of(std::move(depth)));

    if (spt) {
        rows.push_back(increments(sheet));
        // A hammer that is missing, null or not a text shows as no choice.
        const Json hammer = sheet.resultData().value("hammer_type", Json());
        // Built by hand because the value lies inside "result_data", while the common choice
        // builder stores under a key of the record itself. Picking none stores null and keeps the
        // key.
        FieldControl hammers{.type = FieldControl::Type::choice,
                             .label = QStringLiteral("Hammer"),
                             .key = QStringLiteral("hammer_type"),
                             .options = hammerTypes(),
                             .value = hammer.is_string() ? std::optional(valueText(hammer)) : std::nullopt,
                             .allowNone = true,
                             .onChoice = [&sheet](const std::optional<QString>& picked) {
                                 sheet.resultData()["hammer_type"] = picked ? kit::jsonOf(*picked) : Json();
                                 sheet.rebuild();
                             }};
        rows.push_back(FieldRow::of(std::move(hammers)));
        rows.push_back(FieldRow::of(resultWords(sheet, QStringLiteral("Note"), QStringLiteral("spt_note"), "note", 2,
                                                QStringLiteral("result_data.note"))));
    } else if (type == QLatin1String("VST")) {
        rows.push_back(FieldRow::of(resultNumber(sheet, QStringLiteral("Peak strength"), QStringLiteral("vst_peak"),
                                                 "peak_strength_kpa")));
        FieldControl remoulded = resultNumber(sheet, QStringLiteral("Remoulded strength"), QStringLiteral("vst_remoulded"),
                                              "remoulded_strength_kpa");
        remoulded.hint = QString();
        rows.push_back(FieldRow::of(std::move(remoulded)));
        rows.push_back(FieldRow::of(resultWords(sheet, QStringLiteral("Instrument"), QStringLiteral("vst_instrument"),
                                                "instrument", 1, std::nullopt)));
    } else {
        // These three values are keys of the record itself and not of "result_data", so the common
        // builders serve, with their errors and storing.
        FieldControl end = sheet.numberField(QStringLiteral("End depth"), QStringLiteral("end_depth"), QStringLiteral("m"));
        end.hint = QString();
        rows.push_back(FieldRow::of(std::move(end)));
        FieldControl result = sheet.numberField(QStringLiteral("Result"), QStringLiteral("result_value"));
        result.hint = QString();
        rows.push_back(FieldRow::pair(std::move(result),
                                      sheet.wordsField(QStringLiteral("Unit"), QStringLiteral("result_unit"), 1, false)));
    }
    rows.push_back(sheet.remarksRow());
    return rows;
}

} // namespace drelk
