// The texts of stored values: what a cell shows, what its editor starts with, prefix
// completion and date-time texts.
#include "app/grid/cell_codec.h"

#include "app/grid/grid_row.h"
#include "app/log/format_number.h"
#include "app/log/iso_time.h"
#include "app/log/region_dates.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <cmath>
#include <functional>

namespace drelk {

namespace {

// A number as the editor shows it: up to 15 significant digits and no trailing zeros,
// so that it reads back to the stored value (8-decimal coordinates keep every decimal,
// 2.5e-7 stays 0.00000025, 0.15000000000000002 edits as 0.15).
QString editNumber(double value)
{
    // The logarithm of zero is minus infinity, which has no int value, so zero is answered first;
    // -0 also becomes "0" here.
    if (value == 0)
        return QStringLiteral("0");
    // The power of ten of the leading digit: 250 gives 2, 2.5 gives 0 and 2.5e-7 gives -7. Fifteen
    // significant digits then take 14 - magnitude decimals, so 2.5e-7 is written with 21.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Beyond this range the exponent form is used, where 'g' leaves out trailing zeros itself:
    // 1e15 becomes "1e+15".
    if (magnitude >= 15 || magnitude < -15)
        return QString::number(value, 'g', 15);
    QString text = QString::number(value, 'f', std::max(0, 14 - magnitude));
    // Zeros are cut after a decimal point only. 100 is first written with 12 decimals and ends as
    // "100", while a 15-digit whole number has no point and must keep its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// The SPT values joined by "/", ending at the first increment whose observation is not
// "normal" (that increment included).
QString sptText(const Json& values, const Json& record, const std::function<QString(const Json&)>& write)
{
    const Json* observations = nullptr;
    // Observations are matched to the values by index and come from the record, not from the
    // field, so increments and penetrations of one record stop at the same place.
    if (const Json* data = valueAtPath(record, QStringLiteral("result_data.observations"));
        data && data->is_array())
        observations = data;
    QStringList parts;
    for (size_t i = 0; i < values.size(); ++i) {
        parts << write(values[i]);
        // The value is already added when this is checked, so values 5, 9, 50 with a second
        // observation other than "normal" give "5/9". An observation that is not a text, such as
        // null, also ends the list; a missing one does not.
        if (observations && i < observations->size()
            && !((*observations)[i].is_string() && (*observations)[i].get_ref<const std::string&>() == "normal"))
            break;
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

QString CellCodec::display(const FieldSpec& field, const Json& record) const
{
    const Json* v = field.read(record);
    // An empty text counts as no value, so the cell stays blank whatever the field's kind.
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()))
        return {};
    const QString asText = valueText(*v);
    if (field.kind == FieldKind::number || field.kind == FieldKind::integer)
        return formatNumber(*v, field.decimals.value_or(3));
    if (field.kind == FieldKind::choice)
        return optionLabel(field, asText).value_or(asText);
    // The lookups are tested after the number and choice kinds, so a field of those kinds does not
    // get here even when it names a lookup.
    if (field.lookup == QStringLiteral("ground_material_types")) {
        std::optional<long long> id;
        // The id may be stored as a number or as digits in a text. Anything else leaves it unset,
        // and without a material the cell shows the stored text.
        if (v->is_number_integer())
            id = v->get<long long>();
        else if (v->is_string()) {
            bool ok = false;
            const long long read = asText.trimmed().toLongLong(&ok);
            if (ok)
                id = read;
        }
        const GroundMaterial* material = reference->material(id);
        return material ? material->name : asText;
    }
    if (field.lookup == QStringLiteral("ground_patterns")) {
        const GroundPattern* pattern = reference->pattern(asText);
        return pattern ? pattern->name : asText;
    }
    // Shown without decimals, whereas the editor keeps them. A value that is not an array falls
    // through to the plain text at the end.
    if ((field.kind == FieldKind::sptIncrements || field.kind == FieldKind::sptPenetrations) && v->is_array())
        return sptText(*v, record, [](const Json& value) { return formatNumber(value, 0); });
    // False looks the same as no value: an empty cell.
    if (field.kind == FieldKind::boolean)
        return v->is_boolean() && v->get<bool>() ? QStringLiteral("Yes") : QString();
    if (field.kind == FieldKind::datetime)
        return dateTimeText(asText, true);
    // The text is first brought to an ISO day, then written the region's way; when either step
    // fails the stored text is shown.
    if (field.kind == FieldKind::date) {
        const std::optional<QString> d = day(asText);
        return d ? RegionDates::format(Json(kit::toStdString(*d))).value_or(asText) : asText;
    }
    // Line breaks become a visible return sign, which keeps a long text on one line of the grid.
    QString line = asText;
    return line.replace(QLatin1Char('\n'), QStringLiteral(" \u23CE "));
}

QString CellCodec::editText(const FieldSpec& field, const Json& record) const
{
    const Json* v = field.read(record);
    if (!v || v->is_null())
        return {};
    switch (field.kind) {
    case FieldKind::number:
    case FieldKind::integer:
        // A stored value that does not read as a number is offered as it is, so the user can mend
        // it.
        if (const std::optional<double> number = kit::readNumber(*v))
            return editNumber(*number);
        return valueText(*v);
    case FieldKind::text:
    case FieldKind::longText:
        return valueText(*v);
    case FieldKind::datetime:
        // The day is written in ISO form here, not the region's, so the editor starts with
        // "2024-03-09 14:30".
        return dateTimeText(valueText(*v), false);
    case FieldKind::date:
        return day(valueText(*v)).value_or(valueText(*v));
    case FieldKind::sptIncrements:
    case FieldKind::sptPenetrations:
        // Every digit, so that 75.5 mm reads back as 75.5.
        if (v->is_array())
            return sptText(*v, record, [](const Json& value) {
                const std::optional<double> number = kit::readNumber(value);
                return number ? editNumber(*number) : valueText(value);
            });
        return display(field, record);
    default:
        return display(field, record);
    }
}

std::optional<QString> CellCodec::complete(const FieldSpec& field, const QString& typed) const
{
    const QString t = typed.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    const QStringList words = suggestions(field);
    // The whole list is searched for an exact match before any completion is offered: with
    // "Sandstone" and "Sand" as words, typing "sand" yields none.
    for (const QString& word : words)
        if (word.toLower() == t)
            return std::nullopt;
    // The order of the suggestions decides between several matches, and the word comes back in its
    // own casing, not the typed one.
    for (const QString& word : words)
        if (word.size() > t.size() && word.toLower().startsWith(t))
            return word;
    return std::nullopt;
}

QString CellCodec::dateTimeText(const QString& stored)
{
    return dateTimeText(stored, true);
}

QString CellCodec::dateTimeText(const QString& stored, bool regional)
{
    const std::optional<QDateTime> moment = parseIsoMoment(stored);
    if (!moment)
        return stored;
    // The day and the time must both be taken from the local moment, since a stored UTC time near
    // midnight can fall on another local day.
    const QDateTime local = moment->toLocalTime();
    const QString day = regional ? RegionDates::formatDay(local) : dayText(local.date());
    return day + local.toString(QStringLiteral(" HH:mm"));
}

std::optional<QString> CellCodec::optionLabel(const FieldSpec& field, const QString& value) const
{
    // Values are compared exactly, including case; with no match the caller falls back on the
    // stored text.
    for (const FieldOption& option : field.options)
        if (option.value == value)
            return option.label;
    return std::nullopt;
}

} // namespace drelk
