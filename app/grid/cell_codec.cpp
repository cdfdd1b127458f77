/*
 * Turns the text typed into a grid cell into the JSON value to store, and lists the words a cell
 * can offer. `parse` trims the text, answers blank text with an empty result and picks a reader by
 * the field's lookup or kind; plain text ends in `matchSuggestion`. The result carries a value
 * alone when the text was read, a value with an error when it was refused, or a value with a flag
 * when it is kept though unknown. The catalogue behind `reference` is used without a check, so it
 * must be present. `write` is a separate step that puts a value into a record under a dotted key.
 */
#include "app/grid/cell_codec.h"
#include "app/grid/boring_methods.h"

#include "app/log/iso_time.h"
#include "app/log/parse_number.h"
#include "app/log/region_dates.h"
#include "app/log/type_codes.h"
#include "app/log/record_kind.h"
#include "core/src/json_values.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace drelk {

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// The typed text travels along as the value, so the caller still has it to show beside the error.
ParsedCell failed(const QString& text, const QString& message)
{
    return {.value = Json(kit::toStdString(text)), .error = message};
}

// Differs from `failed` only in where the message goes: a flag marks text that is accepted as it
// stands, an error marks text that could not be read.
ParsedCell flagged(const QString& text, const QString& message)
{
    return {.value = Json(kit::toStdString(text)), .flag = message};
}

ParsedCell readNumberCell(const FieldSpec& field, const QString& text)
{
    const std::optional<double> number = parseNumber(text);
    const QString message = CellCodec::notANumber(text);
    if (!number)
        return failed(text, message);
    // A number field keeps its decimals. A whole-number field rounds instead of refusing, with
    // halves going away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    if (field.kind == FieldKind::number)
        return {.value = Json(*number)};
    // Whole numbers must fit the stored integer.
    const double whole = std::round(*number);
    // A 64-bit integer ends near 9.22e18, and converting a larger double to it is undefined, so
    // the limit is tested before the cast.
    if (std::fabs(whole) >= 9.2e18)
        return failed(text, message);
    return {.value = Json(static_cast<long long>(whole))};
}

ParsedCell readColour(const QString& text)
{
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // The leading # may be left out and the case does not matter: "ff8800" is stored as "#FF8800".
    const QString hex = text.startsWith(QLatin1Char('#')) ? text : QStringLiteral("#") + text;
    if (!colour.match(hex).hasMatch())
        return failed(text, QStringLiteral("A colour is #RRGGBB."));
    return {.value = Json(kit::toStdString(hex.toUpper()))};
}

ParsedCell readIncrements(const QString& text)
{
    // Spaces, slashes, commas, semicolons and hyphens all separate, alone or in a run, so "3/5/7"
    // and "3 - 5 - 7" both give [3, 5, 7].
    static const QRegularExpression separators(QStringLiteral("[\\s/,;-]+"));
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    Json blows = Json::array();
    // Stops at the first piece that is not a whole number, which leaves fewer blows than pieces.
    // The size comparison below then refuses the entire text: "3/x/7" gives one blow for three
    // pieces.
    for (const QString& piece : pieces) {
        if (!whole.match(piece).hasMatch())
            break;
        blows.push_back(piece.toLongLong());
    }
    if (pieces.isEmpty() || pieces.size() > 3 || blows.size() != static_cast<size_t>(pieces.size()))
        return failed(text, QStringLiteral("Blow counts per 150 mm: seating/test 1/test 2, such as 3/5/7. "
                                           "Type fewer for a test stopped by refusal: 3/30."));
    return {.value = std::move(blows)};
}

ParsedCell readPenetrations(const QString& text)
{
    // The hyphen is no separator here, unlike for the blows, so a minus sign stays with its number
    // and a negative depth is refused. The comma does separate, so it cannot serve as a decimal
    // sign.
    static const QRegularExpression separators(QStringLiteral("[\\s/,;]+"));
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    Json depths = Json::array();
    for (const QString& piece : pieces) {
        const std::optional<double> mm = parseNumber(piece);
        // Both ends of the range are allowed: 0 and 150 pass. A piece outside it stops the loop,
        // and the size comparison below refuses the text as a whole.
        if (!mm || *mm < 0 || *mm > 150)
            break;
        depths.push_back(*mm);
    }
    if (pieces.isEmpty() || pieces.size() > 3 || depths.size() != static_cast<size_t>(pieces.size()))
        return failed(text, QStringLiteral("The penetration of each increment in mm (0 to 150), such as 150/150/120."));
    return {.value = std::move(depths)};
}

ParsedCell readBoolean(const QString& text)
{
    static const QStringList no{"n", "no", "false", "0", "-"};
    static const QStringList yes{"y", "yes", "true", "1", "x", QStringLiteral("\u2713"), "hb"};
    const QString word = text.toLower();
    // A "no" gives the same empty result as a blank cell, so false is never returned as a value of
    // its own.
    if (no.contains(word))
        return {};
    if (yes.contains(word))
        return {.value = Json(true)};
    return failed(text, QStringLiteral("Yes, or leave it blank."));
}

const QStringList& consistencyWords()
{
    static const QStringList words{"Very soft", "Soft", "Firm", "Stiff", "Very stiff", "Hard",
                                   "Stiff to hard", "Soft to firm", "Firm to stiff", "Very loose", "Loose",
                                   "Medium dense", "Dense", "Very dense", "Loose to medium dense",
                                   "Medium dense to dense", "Dense to very dense"};
    return words;
}

const QStringList& moistureCodes()
{
    static const QStringList codes{"D", "D-M", "M", "M-W", "W", QStringLiteral("M<PL"), QStringLiteral("M\u2248PL"),
                                   QStringLiteral("M>PL"), QStringLiteral("M<LL"), QStringLiteral("M\u2248LL"),
                                   QStringLiteral("M>LL")};
    return codes;
}

// Gives a pointer into the map passed in, valid only while that map is unchanged, or null when it
// has no list of that name.
const QStringList* vocabularyIn(const VocabularyMap& vocabularies, const QString& name)
{
    for (const auto& [key, words] : vocabularies)
        if (key == name)
            return &words;
    return nullptr;
}

} // namespace

CellCodec::CellCodec(std::shared_ptr<const Reference> reference_, VocabularyMap vocabularies_)
    : reference(std::move(reference_)), vocabularies(std::move(vocabularies_))
{
}

ParsedCell CellCodec::parse(const FieldSpec& field, const QString& text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Tested before the kind, so a field with this lookup is read against the catalogue's patterns
    // whatever its kind is.
    if (field.lookup == QStringLiteral("ground_patterns"))
        return parseLookup(field, t);
    switch (field.kind) {
    case FieldKind::number:
    case FieldKind::integer:
        return readNumberCell(field, t);
    // The text may be a value, a label or the unambiguous start of one. The option's value is
    // stored, while the message lists the labels.
    case FieldKind::choice: {
        if (std::optional<QString> value = matchOption(field, t))
            return {.value = Json(kit::toStdString(*value))};
        QStringList labels;
        for (const FieldOption& option : field.options)
            labels << option.label;
        return failed(t, QStringLiteral("Choose one of: ") + labels.join(QStringLiteral(", ")) + QStringLiteral("."));
    }
    case FieldKind::lookup:
        return parseLookup(field, t);
    case FieldKind::datetime: {
        const std::optional<QDateTime> moment = parseDateTime(t);
        if (!moment)
            return failed(t, QStringLiteral("A date and time, such as 24/09/2026 14:30."));
        return {.value = Json(kit::toStdString(isoUtcText(*moment)))};
    }
    case FieldKind::date: {
        const std::optional<QString> d = day(t);
        if (!d)
            return failed(t, QStringLiteral("A date, such as 2020-03-09 or 09/03/2020."));
        return {.value = Json(kit::toStdString(*d))};
    }
    case FieldKind::colour:
        return readColour(t);
    case FieldKind::sptIncrements:
        return readIncrements(t);
    case FieldKind::sptPenetrations:
        return readPenetrations(t);
    case FieldKind::boolean:
        return readBoolean(t);
    // Leaves the switch for the word lists below; the other kinds have returned by now.
    case FieldKind::text:
    case FieldKind::longText:
    case FieldKind::data:
        break;
    }
    return matchSuggestion(field, t);
}

ParsedCell CellCodec::matchSuggestion(const FieldSpec& field, const QString& text) const
{
    // A match takes the spelling of the list, so "very STIFF" is stored as "Very stiff" where that
    // word is offered.
    const QStringList words = suggestions(field);
    const QString lower = text.toLower();
    for (const QString& word : words)
        if (word.toLower() == lower)
            return {.value = Json(kit::toStdString(word))};
    // Only a field with a named vocabulary that has words can flag an unknown word. Lists found by
    // the field's key alone are mere suggestions, and an empty list flags nothing.
    if (!field.vocabulary || words.isEmpty())
        return {.value = Json(kit::toStdString(text))};
    const QString where = *field.vocabulary == QStringLiteral("geology_units")
                              ? QStringLiteral("this project's geology units")
                              : QStringLiteral("the catalogue");
    return flagged(text, quoted(text) + QStringLiteral(" is not in ") + where + QStringLiteral(". It is kept as typed."));
}

// Tries three readings in turn, from strict to loose: a known type code, an option equal to the
// text, then the only option that starts with it.
std::optional<QString> CellCodec::matchOption(const FieldSpec& field, const QString& text) const
{
    std::optional<QString> code;
    if (field.key == QStringLiteral("defect_type"))
        code = TypeCodes::defectType(text);
    else if (field.key == QStringLiteral("sample_type"))
        code = TypeCodes::sampleType(text);
    // A recognised code counts only when this field offers it. Otherwise the search goes on with
    // the text as typed.
    if (code)
        for (const FieldOption& option : field.options)
            if (option.value == *code)
                return code;

    // A trailing unit is dropped before comparing, so "63 MM" is looked up as "63".
    static const QRegularExpression millimetres(QStringLiteral("\\s*mm$"));
    const QString t = text.toLower().remove(millimetres);
    // Equal options come before beginnings. Otherwise an option whose name also begins another one
    // could never be picked by typing it in full.
    for (const FieldOption& option : field.options)
        if (option.value.toLower() == t || option.label.toLower() == t)
            return option.value;
    std::optional<QString> only;
    for (const FieldOption& option : field.options) {
        if (!option.value.toLower().startsWith(t) && !option.label.toLower().startsWith(t))
            continue;
        // A second option with the same beginning makes the text ambiguous and gives none. Between
        // "Planar" and "Polished", "pl" picks the first and "p" picks nothing.
        if (only)
            return std::nullopt;
        only = option.value;
    }
    return only;
}

ParsedCell CellCodec::parseLookup(const FieldSpec& field, const QString& text) const
{
    const QString t = text.toLower();
    if (field.lookup == QStringLiteral("ground_material_types")) {
        std::vector<const GroundMaterial*> candidates;
        for (const GroundMaterial& m : reference->materials)
            if (m.name.toLower() == t || m.code.toLower() == t)
                candidates.push_back(&m);
        // Beginnings of names are tried only when no name or code is equal, so a full name wins
        // over longer names that start with it.
        if (candidates.empty())
            for (const GroundMaterial& m : reference->materials)
                if (m.name.toLower().startsWith(t))
                    candidates.push_back(&m);
        // Covers several equal matches as well as several beginnings, since nothing tells which
        // material was meant.
        if (candidates.size() > 1)
            return failed(text, QStringLiteral("More than one material starts ") + quoted(text) + QStringLiteral("."));
        if (candidates.empty())
            return failed(text, quoted(text) + QStringLiteral(" is not in the material catalogue."));
        const GroundMaterial& m = *candidates.front();
        const auto textOrNull = [](const std::optional<QString>& v) {
            return v ? Json(kit::toStdString(*v)) : Json();
        };
        // The values that go with the material, for the same four keys that the stratum sheet's
        // catalogue choice fills; keep the two in step. What the material lacks is an explicit
        // null, not a missing key.
        Json extra = Json::object();
        extra["material_type"] = kit::toStdString(m.materialType);
        extra["classification_code"] = textOrNull(m.classificationCode);
        extra["graphic_pattern"] = m.pattern ? Json(kit::toStdString(m.pattern->code)) : Json();
        extra["display_colour"] = textOrNull(m.defaultColour);
        return {.value = Json(m.id), .extra = std::move(extra)};
    }
    if (field.lookup == QStringLiteral("ground_patterns")) {
        // Either the code or the name may be typed, and the code is stored. An unknown pattern is
        // kept with a flag, while an unknown material above is an error.
        for (const GroundPattern& p : reference->patterns)
            if (p.code.toLower() == t || p.name.toLower() == t)
                return {.value = Json(kit::toStdString(p.code))};
        return flagged(text, quoted(text) + QStringLiteral(" is not a legend in the catalogue."));
    }
    return {.value = Json(kit::toStdString(text))};
}

// The first source that applies wins: option labels, the field's own list, its lookup, its
// vocabulary, then its key. `matchSuggestion` reads the same list, so a change here also changes
// which spellings are corrected and which words are flagged.
QStringList CellCodec::suggestions(const FieldSpec& field) const
{
    if (field.kind == FieldKind::choice) {
        QStringList labels;
        for (const FieldOption& option : field.options)
            labels << option.label;
        return labels;
    }
    if (!field.suggestions.isEmpty())
        return field.suggestions;
    if (field.lookup == QStringLiteral("ground_material_types")) {
        QStringList names;
        for (const GroundMaterial& m : reference->materials)
            names << m.name;
        return names;
    }
    if (field.lookup == QStringLiteral("ground_patterns")) {
        QStringList names;
        for (const GroundPattern& p : reference->patterns)
            names << p.name;
        return names;
    }
    const QString vocabulary = field.vocabulary.value_or(QString());
    if (vocabulary == QStringLiteral("ground_colours")) {
        QStringList names;
        for (const ColourOption& c : reference->colours)
            names << c.name;
        return names;
    }
    if (vocabulary == QStringLiteral("strength_classes"))
        return reference->strengthClasses;
    if (vocabulary == QStringLiteral("weathering_codes"))
        return reference->weatheringCodes;
    if (vocabulary == QStringLiteral("sample_types")) {
        QStringList labels;
        for (const QString& type : reference->sampleTypes)
            labels << sampleTypeLabel(type);
        return labels;
    }
    // The units are the project's own and come from the vocabularies given to the codec, not from
    // the catalogue. Without such a list nothing is offered, and then no unit is flagged.
    if (vocabulary == QStringLiteral("geology_units")) {
        const QStringList* units = vocabularyIn(vocabularies, vocabulary);
        return units ? *units : QStringList();
    }
    if (field.key == QStringLiteral("consistency_density"))
        return consistencyWords();
    if (field.key == QStringLiteral("moisture_condition"))
        return moistureCodes();
    if (field.key == QStringLiteral("method_code"))
        return boringMethodCodes();
    if (field.key == QStringLiteral("roughness"))
        return {"smooth", "slightly rough", "rough", "very rough", "polished", "slickensided"};
    if (field.key == QStringLiteral("shape"))
        return {"planar", "undulating", "stepped", "irregular", "curved"};
    return {};
}

// Month and day are padded to two digits, giving 2020-03-09 rather than 2020-3-9, which the joined
// date and time in `parseDateTime` relies on.
QString CellCodec::dayText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString CellCodec::notANumber(const QString& text)
{
    return quoted(text) + QStringLiteral(" is not a number.");
}

void CellCodec::write(Json& map, const QString& key, const std::optional<Json>& value)
{
    // A dot steps into a nested map: "result_data.blows" sets "blows" inside "result_data".
    const QStringList parts = key.split(QLatin1Char('.'));
    if (!map.is_object())
        map = Json::object();
    Json* current = &map;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // A step that is missing or holds something other than a map becomes an empty map,
        // replacing what was there. This happens even when the call only clears a nested key.
        Json& entry = (*current)[kit::toStdString(parts[i])];
        if (!entry.is_object())
            entry = Json::object();
        current = &entry;
    }
    const std::string last = kit::toStdString(parts.back());
    // Without a value, a key of the record itself is kept with null, while a nested key is
    // removed. A given value that is itself JSON null counts as a value and is stored.
    if (value)
        (*current)[last] = *value;
    else if (parts.size() == 1)
        (*current)[last] = nullptr;
    else
        current->erase(last);
}

std::optional<QString> CellCodec::day(const QString& text)
{
    static const QRegularExpression zone(QStringLiteral("(Z|[+-][0-9]{2}:?[0-9]{2})$"));
    static const QRegularExpression isoStart(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"));
    static const QRegularExpression dayFirst(
        QStringLiteral("^([0-9]{1,2})[/.-]([0-9]{1,2})[/.-]([0-9]{2,4})$"));

    // QDate rejects days that do not exist, so 31/02/2026 gives none instead of rolling over into
    // March.
    const auto valid = [](int year, int month, int dayOfMonth) -> std::optional<QString> {
        const QDate date(year, month, dayOfMonth);
        return date.isValid() ? std::optional(dayText(date)) : std::nullopt;
    };
    QString t = text.trimmed();
    // The length test matters: "09-03-2020" ends in "-2020", which looks like a zone offset, but
    // at exactly 10 characters it is left for the day-first reading.
    if (t.size() > 10 && zone.match(t).hasMatch())
        if (const std::optional<QDateTime> moment = parseIsoMoment(t))
            t = dayText(moment->date());
    if (std::optional<QString> named = RegionDates::parseNamed(t))
        return named;
    QRegularExpressionMatch m = isoStart.match(t);
    // Only the start has to match, so a time after the date is ignored. A text of this shape is
    // decided here: 2020-13-01 gives none and is not tried as day first.
    if (m.hasMatch())
        return valid(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    m = dayFirst.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString year = m.captured(3);
    // Two digits mean the years from 2000 on, so 09/03/26 is read as 2026-03-09, with the day
    // before the month.
    const int y = year.size() == 2 ? 2000 + year.toInt() : year.toInt();
    return valid(y, m.captured(2).toInt(), m.captured(1).toInt());
}

std::optional<QDateTime> CellCodec::parseDateTime(const QString& text)
{
    static const QRegularExpression dayAndTime(QStringLiteral("^(.+?)\\s+([0-9]{1,2}:[0-9]{2})$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = dayAndTime.match(t);
    // Splits off a closing time so that the date may have any form `day` reads. "24/09/2026 9:05"
    // becomes "2026-09-24T09:05", the hour being padded to two digits. If the date does not read,
    // the attempts below still follow.
    if (m.hasMatch())
        if (const std::optional<QString> d = day(m.captured(1)))
            return parseIsoMoment(*d + QStringLiteral("T") + m.captured(2).rightJustified(5, QLatin1Char('0')));
    QString iso = t;
    // Only the first blank becomes the T, so "2026-09-24 14:30:15", whose seconds keep it out of
    // the pattern above, is tried as an ISO moment.
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        iso[blank] = QLatin1Char('T');
    if (std::optional<QDateTime> moment = parseIsoMoment(iso))
        return moment;
    // The last attempt adds midnight, for a date typed without a time.
    return parseIsoMoment(iso + QStringLiteral("T00:00"));
}

} // namespace drelk
