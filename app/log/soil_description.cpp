/*
 * Reads a stratum's parts as cleaned text, joins the present ones into phrases and the phrases
 * into a sentence, so a missing part leaves no stray separator. The layout depends on one
 * process-wide standard, looked up at each composition; changing it does not touch text composed
 * earlier. The colour and consistency phrases serve both the sentence and the legacy fields, which
 * keeps their wording the same.
 */
#include "app/log/soil_description.h"

#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace drelk {
namespace {

QString& currentStandard()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static QString standard = QStringLiteral("as1726");
    return standard;
}

// Read by hasParts alone. A part added to compose must be added here too, or a stratum holding
// just that part would count as having none.
const char* const partKeys[] = {
    "consistency",    "consistency_to", "colour_shade", "colour_tint", "colour_main", "colour_link",
    "colour_shade_2", "colour_tint_2",  "colour_main_2", "qualifier",  "soil",        "plasticity",
    "grading",        "minor",          "moisture",     "structure",   "additional",  "origin",
};

QString part(const kit::Json& parts, const char* key)
{
    // Null or any other non-object reads as having no parts, so callers need not check the value
    // first.
    if (!parts.is_object())
        return {};
    const auto it = parts.find(key);
    return it == parts.end() ? QString() : valueText(*it).simplified();
}

// The non-empty texts joined with `separator`.
QString joinPresent(std::initializer_list<QString> texts, const QString& separator)
{
    QString out;
    for (const QString& t : texts) {
        if (t.isEmpty())
            continue;
        // The separator waits until something has been written: "", "a", "", "b" with ", " gives
        // "a, b".
        if (!out.isEmpty())
            out += separator;
        out += t;
    }
    return out;
}

QString join(std::initializer_list<QString> texts)
{
    return joinPresent(texts, QStringLiteral(" "));
}

QString capitalise(const QString& text)
{
    // Only the first character changes; the rest keeps its case, so a soil name in capitals within
    // a sentence survives.
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString soilName(const kit::Json& parts)
{
    const QString soil = part(parts, "soil");
    // A qualifier without a soil makes no name. With both, "SILTY" and "clay" give "Silty CLAY".
    if (soil.isEmpty())
        return {};
    return join({capitalise(part(parts, "qualifier").toLower()), soil.toUpper()});
}

QString plasticity(const kit::Json& parts)
{
    const QString p = part(parts, "plasticity");
    // Text that already holds the word, in any case, is kept; "high" becomes "high plasticity".
    if (p.isEmpty() || p.toLower().contains(QLatin1String("plasticity")))
        return p;
    return p + QStringLiteral(" plasticity");
}

} // namespace

const QString& SoilDescription::standard()
{
    return currentStandard();
}

void SoilDescription::setStandard(const QString& standard)
{
    currentStandard() = standard;
}

QString SoilDescription::standardForRegion(const std::optional<QString>& regionCode)
{
    // An empty optional compares unequal to the string, so a missing region falls to the default
    // without its own test.
    return regionCode == QStringLiteral("NZ") ? QStringLiteral("nzgs") : QStringLiteral("as1726");
}

bool SoilDescription::hasParts(const kit::Json& parts)
{
    for (const char* key : partKeys)
        if (!part(parts, key).isEmpty())
            return true;
    return false;
}

QString SoilDescription::colour(const kit::Json& parts)
{
    const QString first = join({part(parts, "colour_shade"), part(parts, "colour_tint"), part(parts, "colour_main")});
    const QString second =
        join({part(parts, "colour_shade_2"), part(parts, "colour_tint_2"), part(parts, "colour_main_2")});
    // With one colour present the link is dropped, since it has nothing to connect.
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return second;
    const QString link = part(parts, "colour_link");
    return join({first, link.isEmpty() ? QStringLiteral("and") : link, second});
}

QString SoilDescription::consistency(const kit::Json& parts)
{
    const QString c = part(parts, "consistency");
    const QString t = part(parts, "consistency_to");
    // An upper bound without a lower one stands alone, without "to".
    if (c.isEmpty())
        return t;
    return t.isEmpty() ? c : c + QStringLiteral(" to ") + t;
}

QString SoilDescription::compose(const kit::Json& parts, const kit::Json& classificationCode)
{
    const QString comma = QStringLiteral(", ");
    const QString semicolon = QStringLiteral("; ");
    const QString name = soilName(parts);

    // Any standard other than "nzgs" takes this layout, for example "Silty CLAY (CH): high
    // plasticity, brown; moist, stiff".
    if (standard() != QLatin1String("nzgs")) {
        QString head = name;
        const QString code = valueText(classificationCode).trimmed();
        // The code is shown only behind a name, never alone in brackets.
        if (!name.isEmpty() && !code.isEmpty())
            head += QStringLiteral(" (") + code + QStringLiteral(")");
        const QString properties =
            joinPresent({plasticity(parts), part(parts, "grading"), colour(parts), part(parts, "minor")}, comma);
        // Joining rather than appending keeps the colon out when there is no soil name.
        if (!properties.isEmpty())
            head = joinPresent({head, properties}, QStringLiteral(": "));
        const QString condition = joinPresent({part(parts, "moisture"), consistency(parts)}, comma);
        return joinPresent({head, condition, part(parts, "structure"), part(parts, "additional"), part(parts, "origin")},
                           semicolon);
    }

    // This layout puts identity first and condition second: "Silty CLAY, trace sand; brown,
    // fissured. Stiff, moist, high plasticity."
    const QString identification = joinPresent({joinPresent({name, part(parts, "minor")}, comma),
                                                joinPresent({colour(parts), part(parts, "structure")}, comma)},
                                               semicolon);
    const QString origin = part(parts, "origin");
    // The test on the origin prevents an empty pair of brackets, which would count as a present
    // text.
    const QString properties = joinPresent({consistency(parts), part(parts, "moisture"), part(parts, "grading"),
                                            plasticity(parts), part(parts, "additional"),
                                            origin.isEmpty() ? QString() : "(" + origin.toUpper() + ")"},
                                           comma);
    const QString sentences = joinPresent({identification, capitalise(properties)}, QStringLiteral(". "));
    // Without any parts the result stays empty instead of becoming a lone full stop.
    return sentences.isEmpty() ? sentences : sentences + QLatin1Char('.');
}

kit::Json SoilDescription::legacyFields(const kit::Json& parts)
{
    kit::Json fields = kit::Json::object();
    // An empty value gets no key, so a merge of these fields has no blank to put over a stored
    // value.
    const auto put = [&fields](const char* key, const QString& value) {
        if (!value.isEmpty())
            fields[key] = kit::toStdString(value);
    };
    put("colour", colour(parts));
    put("moisture_condition", part(parts, "moisture"));
    put("consistency_density", consistency(parts));
    return fields;
}

} // namespace drelk
