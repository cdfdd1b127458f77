/*
 * Turns reference materials, reference patterns or the built-in pattern keys into the option
 * records the legend picker shows. legendOptions chooses one of three builders. Each builder
 * passes the pattern key, and the material type where one is known, through legendGroupOf, so the
 * grouping rules sit in one place.
 */
#include "app/desktop/grid/legend_option.h"

#include "app/log/reference.h"
#include "patterns/ground_patterns.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Expects a lower-case key, which legendGroupOf supplies. The list matches whole keys, so
// "rocky_sand" is not rock because of "rock"; the suffix and prefix tests catch keys outside the
// list, such as "ironstone".
bool isRockKey(const QString& key)
{
    static const QStringList rock{"sandstone", "siltstone", "mudstone", "shale", "laminite", "limestone", "chalk",
        "coal", "conglomerate", "conglomeratic_sandstone", "boulder_conglomerate", "breccia", "quartzite", "granite",
        "basalt_dolerite", "dacite_epidote", "porphyry", "pyroclastic", "tuff_breccia", "igneous_fine",
        "igneous_medium", "igneous_coarse", "metamorphic_fine", "metamorphic_medium", "metamorphic_coarse",
        "slate_schist", "gneiss", "gypsum_rocksalt", "basalt", "dolerite", "schist", "slate", "rock",
        "extremely_weathered"};
    return rock.contains(key) || key.endsWith(QLatin1String("stone")) || key.startsWith(QLatin1String("interbedded_"));
}

// gravelly_sandy_clay → "Gravelly Sandy Clay".
QString titleOf(const QString& key)
{
    QStringList pieces = key.split(QLatin1Char('_'));
    // A doubled or trailing underscore gives an empty piece, which has no first letter to raise.
    for (QString& piece : pieces)
        if (!piece.isEmpty())
            piece[0] = piece[0].toUpper();
    return pieces.join(QLatin1Char(' '));
}

// Copies the recipe, so an option does not depend on the reference data staying alive. Each call
// makes a new copy, so options from a rebuilt list have new recipe addresses even when the recipe
// is the same.
std::shared_ptr<const kit::Json> shared(const std::optional<kit::Json>& recipe)
{
    return recipe ? std::make_shared<const kit::Json>(*recipe) : nullptr;
}

std::vector<LegendOption> materialOptions(const Reference& reference)
{
    std::vector<LegendOption> options;
    options.reserve(reference.materials.size());
    for (const GroundMaterial& material : reference.materials) {
        const GroundPattern* pattern = material.pattern ? &*material.pattern : nullptr;
        // The material's own data comes first where it has any: its classification code before its
        // plain code, its colour before the pattern's. Without a linked pattern the material's
        // code serves as the pattern key and there is no recipe.
        LegendOption option{
            .value = material.name,
            .code = material.classificationCode.value_or(material.code),
            .label = material.name,
            .pattern = pattern ? pattern->code : material.code,
            .recipe = pattern ? shared(pattern->recipe) : nullptr,
            .colour = material.defaultColour ? material.defaultColour
                                             : (pattern ? pattern->defaultColour : std::nullopt),
            .classification = material.classificationCode,
        };
        // Set after the record is built because the group is judged by the pattern key chosen
        // above.
        option.group = legendGroupOf(option.pattern, material.materialType);
        options.push_back(std::move(option));
    }
    return options;
}

std::vector<LegendOption> patternOptions(const Reference& reference)
{
    // The type of the last material in the catalogue that uses each pattern.
    std::vector<std::pair<QString, QString>> typeOf;
    for (const GroundMaterial& material : reference.materials) {
        if (!material.pattern)
            continue;
        auto known = std::find_if(typeOf.begin(), typeOf.end(),
            [&](const auto& entry) { return entry.first == material.pattern->code; });
        if (known == typeOf.end())
            typeOf.emplace_back(material.pattern->code, material.materialType);
        else
            known->second = material.materialType;
    }
    std::vector<LegendOption> options;
    options.reserve(reference.patterns.size());
    for (const GroundPattern& pattern : reference.patterns) {
        // A pattern that no material uses has no type here, and its group then rests on the key
        // alone.
        auto type = std::find_if(typeOf.begin(), typeOf.end(),
            [&](const auto& entry) { return entry.first == pattern.code; });
        options.push_back(LegendOption{
            .value = pattern.code,
            .code = pattern.code,
            .label = pattern.name.isEmpty() ? pattern.code : pattern.name,
            .pattern = pattern.code,
            .group = legendGroupOf(pattern.code,
                type == typeOf.end() ? std::nullopt : std::optional<QString>(type->second)),
            .recipe = shared(pattern.recipe),
            .colour = pattern.defaultColour,
        });
    }
    return options;
}

// Built-in keys come without names, recipes or colours, so the label is made from the key and the
// other two stay unset.
std::vector<LegendOption> builtInOptions()
{
    std::vector<LegendOption> options;
    for (const QString& key : patterns::GroundPatterns::codes())
        options.push_back(LegendOption{.value = key,
            .code = key,
            .label = titleOf(key),
            .pattern = key,
            .group = legendGroupOf(key, std::nullopt)});
    return options;
}

} // namespace

// The picker also uses these titles to tell its tabs apart, so they have to differ from each other
// and from "Suggested", "Recent" and "Favourites".
QString legendGroupLabel(LegendGroup group)
{
    switch (group) {
    case LegendGroup::soil:
        return QStringLiteral("Soil");
    case LegendGroup::rock:
        return QStringLiteral("Rock");
    case LegendGroup::fill:
        return QStringLiteral("Fill & made ground");
    case LegendGroup::other:
        break;
    }
    return QStringLiteral("Other");
}

// The first rule that fits decides, so the order matters. A material type of rock or fill
// overrides the key, while a type of soil counts only when no word in the key has settled the
// group: type soil with key "sandstone" still gives rock.
LegendGroup legendGroupOf(const QString& key, const std::optional<QString>& materialType)
{
    if (materialType == QLatin1String("rock"))
        return LegendGroup::rock;
    if (materialType == QLatin1String("fill"))
        return LegendGroup::fill;
    const QString k = key.toLower();
    // These match as whole keys, while "fill" also matches inside a longer key such as
    // "rock_fill", which is therefore fill and not rock.
    static const QStringList fill{"topsoil", "made_ground", "fill", "asphalt", "concrete", "road_base"};
    if (fill.contains(k) || k.contains(QLatin1String("fill")))
        return LegendGroup::fill;
    // Has to come before the soil words, since "siltstone" contains "silt" and "sandstone"
    // contains "sand".
    if (isRockKey(k))
        return LegendGroup::rock;
    // Found anywhere in the key, so "gravelly_sandy_clay" is soil.
    static const QStringList soil{"clay", "silt", "sand", "gravel", "peat", "boulders", "cobbles", "talus", "duricrust"};
    for (const QString& word : soil)
        if (k.contains(word))
            return LegendGroup::soil;
    return materialType == QLatin1String("soil") ? LegendGroup::soil : LegendGroup::other;
}

std::vector<LegendOption> legendOptions(const Reference& reference, const FieldSpec& field)
{
    if (field.lookup == QLatin1String("ground_material_types"))
        return materialOptions(reference);
    if (!reference.patterns.empty())
        return patternOptions(reference);
    return builtInOptions();
}

const FieldSpec& legendField()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const FieldSpec field = FieldSpec::fromJson(
        kit::Json{{"key", "graphic_pattern"}, {"label", "Legend"}, {"kind", "text"}, {"lookup", "ground_patterns"}});
    return field;
}

} // namespace drelk
