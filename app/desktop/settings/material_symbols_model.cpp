/*
 * Keeps the rules for material symbols as free functions over JSON. One table of form fields
 * drives the checks under the inputs, the conversion of typed text and the order of messages after
 * a refused save. Conversion refuses nothing, so text has to pass the check first. Editing works
 * on a symbol laid over full defaults, while drawing takes its own copy of the recipe with numbers
 * forced into range. Publishing drops inactive symbols and replaces one key of the stored
 * reference map.
 */
#include "app/desktop/settings/material_symbols_model.h"

#include "app/log/reference_store.h"
#include "core/src/api_exception.h"
#include "core/src/db/core_tables.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

const std::vector<SymbolField>& symbolFields()
{
    // After the label come recipe, colour, minimum and maximum. A field counts as a number only
    // when it has a minimum, and it must then have a maximum too, because the check reads both.
    static const std::vector<SymbolField> fields {
        {"code", QStringLiteral("Legend code")},
        {"name", QStringLiteral("Name")},
        {"category", QStringLiteral("Category")},
        {"default_colour", QStringLiteral("Fill colour (#RRGGBB)"), false, true},
        {"spacing", QStringLiteral("Spacing"), true, false, 4, 24},
        {"angle", QStringLiteral("Angle"), true, false, 0, 180},
        {"stroke_width", QStringLiteral("Stroke width"), true, false, 0.2, 2},
        {"dot_size", QStringLiteral("Dot size"), true, false, 0.2, 3},
        {"stroke_colour", QStringLiteral("Stroke colour (#RRGGBB)"), true, true},
        {"sort_order", QStringLiteral("Display order"), false, false, 0, 10000},
    };
    return fields;
}

const SymbolField& symbolField(const char* key, bool recipe)
{
    // The recipe flag is part of the lookup, so asking for "spacing" with recipe false throws. The
    // string_view compares the characters; comparing the two pointers would compare addresses.
    for (const SymbolField& field : symbolFields())
        if (field.recipe == recipe && std::string_view(field.key) == key)
            return field;
    throw std::invalid_argument("No such symbol field.");
}

std::optional<QString> checkSymbolField(const SymbolField& field, const QString& text)
{
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    static const QRegularExpression code(QStringLiteral("^[a-z0-9_-]{1,40}$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Required");
    if (field.colour && !colour.match(trimmed).hasMatch())
        return QStringLiteral("Use #RRGGBB");
    if (std::string_view(field.key) == "code" && !code.match(trimmed).hasMatch())
        return QStringLiteral("Use 1–40 lowercase letters, numbers, _ or -");
    // Both bounds are allowed: for spacing 4 and 24 pass, while 25 or text that is no number gets
    // the range message.
    if (field.minimum) {
        const std::optional<double> number = kit::parseDecimal(trimmed);
        if (!number || *number < *field.minimum || *number > *field.maximum)
            return QStringLiteral("Enter ") + kit::formatDouble(*field.minimum) + QStringLiteral(" to ")
                 + kit::formatDouble(*field.maximum);
    }
    return std::nullopt;
}

Json symbolFieldValue(const SymbolField& field, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (field.minimum)
        if (const std::optional<double> number = kit::parseDecimal(trimmed)) {
            // Whole numbers are stored as integers, so 8.0 becomes 8 while 0.7 stays a double. The
            // 1e15 limit keeps the cast far inside the range of long long.
            if (std::floor(*number) == *number && std::abs(*number) < 1e15)
                return static_cast<long long>(*number);
            return *number;
        }
    // Text of a number field that does not parse also ends here and is stored as a string.
    return trimmed.toStdString();
}

Json symbolValue(const Json* symbol)
{
    Json value {{"code", ""}, {"name", ""}, {"category", "Custom"}, {"default_colour", "#FFFFFF"}, {"is_active", true},
                {"sort_order", 100}};
    // The overlay goes one level deep and takes each entry as it is, so a null in the symbol
    // replaces a default and unknown keys are kept.
    if (symbol && symbol->is_object())
        for (const auto& [key, entry] : symbol->items())
            value[key] = entry;
    Json recipe {{"standard_symbol", nullptr}, {"style", "dots"}, {"spacing", 8}, {"angle", 45}, {"stroke_width", 0.7},
                 {"dot_size", 1}, {"stroke_colour", "#44403C"}, {"background_colour", "#FFFFFF"},
                 {"customised_from_standard", true}};
    if (symbol && symbol->is_object() && symbol->contains("recipe") && (*symbol)["recipe"].is_object())
        for (const auto& [key, entry] : (*symbol)["recipe"].items())
            recipe[key] = entry;
    // Set last, because the first loop may have copied the symbol's own partial recipe into the
    // value.
    value["recipe"] = recipe;
    return value;
}

bool symbolMatches(const Json& symbol, const QString& query)
{
    const auto text = [&](const char* key) {
        const Json* value = symbol.is_object() && symbol.contains(key) ? &symbol[key] : nullptr;
        return value && !value->is_null() ? kit::jsonText(*value) : QString();
    };
    // The three texts are joined by spaces, so a query can run from the end of the code into the
    // name. An empty query matches every symbol.
    const QString haystack = (text("code") + QLatin1Char(' ') + text("name") + QLatin1Char(' ') + text("category")).toLower();
    return haystack.contains(query.toLower());
}

Json drawableRecipe(const Json& symbol)
{
    Json recipe = symbol.is_object() && symbol.contains("recipe") && symbol["recipe"].is_object() ? symbol["recipe"]
                                                                                                  : Json::object();
    struct Range {
        const char* key;
        double fallback, low, high;
    };
    // A spacing of 30 is drawn as 24, and a missing or textual one as 8. Other recipe keys pass
    // through unchanged.
    for (const Range& range : {Range {"spacing", 8, 4, 24}, Range {"angle", 45, 0, 180}, Range {"stroke_width", 0.7, 0.2, 2},
                               Range {"dot_size", 1, 0.2, 3}}) {
        const Json* value = recipe.contains(range.key) ? &recipe[range.key] : nullptr;
        if (value && value->is_number() && std::isfinite(value->get<double>()))
            recipe[range.key] = std::clamp(value->get<double>(), range.low, range.high);
        else
            recipe[range.key] = range.fallback;
    }
    return recipe;
}

QString symbolSaveFailure(const kit::ApiException& failure)
{
    if (!failure.errors || failure.errors->empty())
        return failure.message;
    QStringList lines;
    // Marks the messages already taken, so the last loop adds just those whose key is no form
    // field. Errors for name, an unknown key and code come out as code, name, unknown.
    std::vector<bool> used(failure.errors->size(), false);
    const auto take = [&](const QString& key) {
        for (size_t i = 0; i < failure.errors->size(); ++i)
            if (!used[i] && (*failure.errors)[i].first == key) {
                used[i] = true;
                lines << (*failure.errors)[i].second;
            }
    };
    for (const SymbolField& field : symbolFields())
        take(QString::fromLatin1(field.key));
    for (size_t i = 0; i < failure.errors->size(); ++i)
        if (!used[i])
            lines << (*failure.errors)[i].second;
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> publishSymbols(kit::SyncEngine& sync, kit::SyncDatabase& database, ReferenceStore& reference, Json symbols)
{
    auto reading = sync.reference();
    std::optional<Json> stored = co_await std::move(reading);
    // Starts from the whole stored map so that its other keys survive the rewrite.
    Json map = stored && stored->is_object() ? *stored : Json::object();
    Json active = Json::array();
    // Only an explicit false removes a symbol; one without is_active counts as active.
    for (const Json& symbol : symbols)
        if (!(symbol.is_object() && symbol.contains("is_active") && symbol["is_active"] == false))
            active.push_back(symbol);
    map["ground_patterns"] = active;
    // The order matters: a throw from the check leaves both copies as they were, and one from the
    // write leaves the reference in memory unchanged.
    ReferenceStore::check(map);
    auto writing = kit::writeMeta(database, QStringLiteral("sync.bootstrap"), kit::toQString(kit::dumpJson(map)));
    co_await std::move(writing);
    reference.replace(map);
}

} // namespace drelk
