// The tokens of header texts and the sheet's footnote.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

namespace {

using kit::toStdString;

// Turns a JSON null into no value, so fill drops the placeholder of a field that is there but null
// just as it drops an unknown one.
std::optional<Json> present(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    return value;
}

std::optional<Json> textValue(const QString& value) { return Json(toStdString(value)); }

// Gives text, not a number, so trailing zeros survive: 12.5 with 2 places becomes "12.50". A value
// logNumber cannot read gives no value.
std::optional<Json> decimals(const Json& value, int places)
{
    const std::optional<double> number = logNumber(value);
    if (!number)
        return std::nullopt;
    return textValue(QString::number(*number, 'f', places));
}

// The number is checked first, so a degree sign is not added to a value that has no number.
std::optional<Json> degrees(const Json& value)
{
    if (!logNumber(value))
        return std::nullopt;
    return textValue(SheetPage::formatNumber(value) + QStringLiteral("°"));
}

} // namespace

// Looks for the footnote in the sheet's own settings, then in the workspace's logging reference,
// then in the template wording. A source that is empty after trimming counts as absent, so a
// footnote of blanks in the settings does not hide the workspace's one. The template's wording is
// returned untrimmed and may be empty.
QString SheetPage::footnote() const
{
    if (const QString own = valueText(valueAt(snapshot.settings(), "footnote")).trimmed(); !own.isEmpty())
        return own;
    const Json& logging = valueAt(snapshot.reference, "borehole_logging");
    if (const QString workspace = valueText(valueAt(logging, "ground_log_footnote")).trimmed(); !workspace.isEmpty())
        return workspace;
    return geometry.logTemplate().wording.footnote;
}

// Copies the source from left to right and puts a value in place of each placeholder. Inserted
// values go straight to the output and are not searched again, so braces inside a footnote or a
// project name appear as they are. Braces that do not match the pattern, such as a name with
// capitals, also stay in the text.
QString SheetPage::fill(const QString& source) const
{
    // Group 1 is the token name and group 2 the optional filter: "{hole.started|date}" gives
    // "hole.started" and "date". Without a filter group 2 is empty, matches none of the filter
    // branches and ends in the plain text branch.
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z0-9_.]+)(?:\\|([a-z0-9_]+))?\\}"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(source)) {
        out += source.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const std::optional<Json> value = token(match.captured(1));
        // The placeholder itself is already skipped because `from` has moved past it; the text
        // around it stays.
        if (!value)
            continue;
        const QString filter = match.captured(2);
        if (filter == QLatin1String("date")) {
            out += date(*value);
        } else if (filter == QLatin1String("upper")) {
            out += valueText(*value).toUpper();
        } else if (filter == QLatin1String("plain")) {
            out += formatNumber(*value);
        } else if (digits.match(filter).hasMatch()) {
            // The length is tested before the value because toInt gives 0 for a number too large
            // for an int, which would then pass as 0 decimals. It also refuses three-digit forms
            // such as "007".
            if (filter.size() > 2 || filter.toInt() > 20)
                throw std::invalid_argument("A header token asks for more than 20 decimals: " + match.captured(0).toStdString());
            const std::optional<double> number = logNumber(*value);
            // A value that is not a number is shown as its text instead of being lost.
            out += number ? QString::number(*number, 'f', filter.toInt()) : valueText(*value);
        } else {
            out += valueText(*value);
        }
    }
    return out + source.mid(from);
}

// Resolves a name to a value, or to none when the group or key is unknown or the field is null.
// The name is split at its first dot only, so "hole.custom.driller" has the group "hole" and the
// key "custom.driller". A name without a dot is a group with an empty key.
std::optional<Json> SheetPage::token(const QString& name) const
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString group = dot < 0 ? name : name.left(dot);
    const QString key = dot < 0 ? QString() : name.mid(dot + 1);
    const std::string k = toStdString(key);
    const Json& settings = snapshot.settings();

    if (group == QLatin1String("footnote"))
        return textValue(footnote());
    if (group == QLatin1String("sheet")) {
        if (key == QLatin1String("number"))
            return Json(sheet.number);
        if (key == QLatin1String("total"))
            return Json(sheet.total);
        if (key == QLatin1String("title"))
            return textValue(geometry.family().title);
        return std::nullopt;
    }
    if (group == QLatin1String("workspace"))
        return key == QLatin1String("name") ? present(valueAt(valueAt(snapshot.reference, "workspace"), "name"))
                                            : std::nullopt;
    if (group == QLatin1String("project")) {
        if (key == QLatin1String("job")) {
            // The trimmed job number wins; only when it is blank does the project's general number
            // take its place.
            const Json& job = valueAt(snapshot.project, "job_number");
            if (!valueText(job).trimmed().isEmpty())
                return textValue(valueText(job).trimmed());
            return present(valueAt(snapshot.project, "number"));
        }
        if (key == QLatin1String("datum"))
            return present(valueAt(snapshot.project, "vertical_datum"));
        return present(valueAt(snapshot.project, k));
    }
    if (group != QLatin1String("hole"))
        return std::nullopt;

    const Json& hole = snapshot.hole;
    const Json& onAlignment = valueAt(hole, "on_alignment");
    if (key == QLatin1String("id"))
        return textValue(snapshot.identifier());
    if (key == QLatin1String("position"))
        return present(valueAt(settings, "hole_location"));
    if (key == QLatin1String("started"))
        return present(valueAt(hole, "started_at"));
    if (key == QLatin1String("completed"))
        return present(valueAt(hole, "completed_at"));
    if (key == QLatin1String("rl")) {
        const std::optional<double> level = logNumber(valueAt(hole, "ground_level"));
        if (!level)
            return std::nullopt;
        // A ground level of 12.3 gives "12.30", or "≈12.30" when the settings mark it as
        // approximate.
        return textValue((kit::flag(settings, "rl_approximate") ? QStringLiteral("≈") : QString())
                    + QString::number(*level, 'f', 2));
    }
    if (key == QLatin1String("inclination"))
        return degrees(valueAt(settings, "plunge_deg"));
    if (key == QLatin1String("angle_from_horizontal")) {
        const std::optional<double> plunge = logNumber(valueAt(settings, "plunge_deg"));
        // The sign of the plunge is dropped here, while "inclination" keeps it: -60 gives 60° for
        // this key.
        return plunge ? degrees(Json(std::abs(*plunge))) : std::nullopt;
    }
    if (key == QLatin1String("coordinates")) {
        const std::optional<QString> place = coordinates();
        return place ? textValue(*place) : std::nullopt;
    }
    if (key == QLatin1String("chainage") || key == QLatin1String("offset"))
        return decimals(valueAt(onAlignment, k), 2);
    if (key == QLatin1String("alignment"))
        return present(valueAt(onAlignment, "name"));
    if (key.startsWith(QLatin1String("custom."))) {
        // Seven is the length of "custom.". The rest is looked up as one key, further dots
        // included, and a blank entry counts as no value.
        const QString entry = valueText(valueAt(valueAt(settings, "custom"), toStdString(key.mid(7)))).trimmed();
        return entry.isEmpty() ? std::nullopt : textValue(entry);
    }
    // Keys without a rule of their own are read from the hole first and from the settings only
    // when the hole has no value, so a hole field hides a setting of the same name.
    if (hasValue(hole, k))
        return valueAt(hole, k);
    return present(valueAt(settings, k));
}

// Both easting and northing must be readable, otherwise there is no text at all; half a position
// is not shown. The grid in brackets is optional.
std::optional<QString> SheetPage::coordinates() const
{
    const std::optional<double> easting = logNumber(valueAt(snapshot.hole, "easting"));
    const std::optional<double> northing = logNumber(valueAt(snapshot.hole, "northing"));
    if (!easting || !northing)
        return std::nullopt;
    static const QRegularExpression mga(QStringLiteral("(MGA\\s*\\d+)\\D*zone\\s*(\\d+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString grid = valueText(valueAt(snapshot.project, "coordinate_system")).trimmed();
    // Shortens a grid name to zone and datum: "MGA 94 Zone 56" becomes "56 MGA94". A name without
    // digits right after MGA, or without a zone, does not match and is shown in full.
    if (const QRegularExpressionMatch match = mga.match(grid); match.hasMatch())
        grid = match.captured(2) + QLatin1Char(' ') + match.captured(1).remove(blanks).toUpper();
    QString place = QStringLiteral("E: %1, N: %2").arg(*easting, 0, 'f', 3).arg(*northing, 0, 'f', 3);
    if (!grid.isEmpty())
        place += QStringLiteral(" (") + grid + QLatin1Char(')');
    return place;
}

} // namespace drelk
