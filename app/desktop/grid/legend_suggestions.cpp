/*
 * Scores each option against what a row says about its soil and returns the best. suggestLegends
 * reads a soil, a qualifier and a classification code, turns them into wanted pattern names with
 * scores, and gives an option the highest score it reaches by name, by classification or by
 * containing the soil word. member and textOf read the JSON so that a missing or null entry gives
 * empty text, and targetKey leads from a code to a pattern name.
 */
#include "app/desktop/grid/legend_suggestions.h"

#include "app/log/value_text.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <algorithm>

namespace drelk {

namespace {

// The pattern a soil classification code stands for.
std::optional<QString> targetKey(const QString& code)
{
    static const std::vector<std::pair<QString, QString>> table{{"CL", "clay"}, {"CI", "clay"}, {"CH", "clay"},
        {"OL", "silt"}, {"OH", "clay"}, {"ML", "silt"}, {"MH", "silt"}, {"PT", "peat"}, {"SW", "sand"},
        {"SP", "sand"}, {"SM", "silty_sand"}, {"SC", "clayey_sand"}, {"GW", "gravel"}, {"GP", "gravel"},
        {"GM", "gravel"}, {"GC", "gravel"}};
    for (const auto& [c, key] : table)
        if (c == code)
            return key;
    return std::nullopt;
}

const kit::Json* member(const kit::Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    auto found = map.find(key);
    return found == map.end() || found->is_null() ? nullptr : &*found;
}

QString textOf(const kit::Json& map, const char* key)
{
    const kit::Json* value = member(map, key);
    return value ? valueText(*value) : QString();
}

} // namespace

std::vector<LegendOption> suggestLegends(const std::vector<LegendOption>& options, const kit::Json& row)
{
    // A row without usable parts reads from this empty object, so the lookups below need no case
    // of their own.
    static const kit::Json noParts = kit::Json::object();
    const kit::Json* partsValue = member(row, "description_parts");
    const kit::Json& parts = partsValue && partsValue->is_object() ? *partsValue : noParts;
    const QString description = member(row, "description") ? textOf(row, "description")
                                                            : textOf(row, "material_description");
    QString soil = textOf(parts, "soil").trimmed().toLower();
    QString qualifier = textOf(parts, "qualifier").trimmed().toLower();

    // Without a soil among the parts, the first word of three or more capitals in the description
    // is the soil, and the word before it becomes the qualifier when it ends in y: "Firm silty
    // CLAY" gives "clay" and "silty", wanted below as "silty_clay".
    if (soil.isEmpty()) {
        static const QRegularExpression letters(QStringLiteral("[A-Za-z]+"));
        QString previous;
        bool first = true;
        for (auto it = letters.globalMatch(description); it.hasNext();) {
            const QString run = it.next().captured();
            if (run.size() >= 3 && run == run.toUpper()) {
                soil = run.toLower();
                if (!first && previous.toLower().endsWith(QLatin1Char('y')))
                    qualifier = previous.toLower();
                break;
            }
            previous = run;
            first = false;
        }
    }
    if (soil == QLatin1String("fill"))
        soil = QStringLiteral("made_ground");
    const std::optional<QString> target = targetKey(textOf(row, "classification_code").trimmed().toUpper());

    std::vector<std::pair<QString, int>> wanted;
    auto want = [&](const QString& key, int score) {
        auto known = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == key; });
        if (known == wanted.end())
            wanted.emplace_back(key, score);
        else
            known->second = score;
    };
    if (!qualifier.isEmpty() && !soil.isEmpty())
        want(qualifier + QLatin1Char('_') + soil, 100);
    if (!soil.isEmpty())
        want(soil, 80);
    if (target)
        want(*target, 70);
    if (wanted.empty())
        return {};

    struct Scored {
        int score;
        const LegendOption* option;
    };
    std::vector<Scored> scored;
    for (const LegendOption& option : options) {
        const QString key = option.pattern.toLower();
        int score = 0;
        for (const auto& [k, s] : wanted)
            if (k == key)
                score = std::max(score, s);
        // Compared by pattern, not by code: a row with CL suits an option classified CH, as both
        // mean clay. The check on target keeps two unknown codes, both without a pattern, from
        // counting as equal.
        if (option.classification && target && targetKey(option.classification->toUpper()) == target)
            score = std::max(score, 90);
        // The length check also keeps out an empty soil, which any pattern name would contain.
        if (soil.size() >= 3 && key.contains(soil))
            score = std::max(score, 30);
        if (score > 0)
            scored.push_back({score, &option});
    }
    // Equal scores keep the order of the options, which then decides which of them are among the
    // eight.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<LegendOption> result;
    for (size_t i = 0; i < scored.size() && i < 8; ++i)
        result.push_back(*scored[i].option);
    return result;
}

} // namespace drelk
