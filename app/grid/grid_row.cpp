/*
 * Keeps a row's stored record apart from its edited copy, so that reverting just drops the copy.
 * Changing a value takes two steps: edit() gives the map to write to, and touch() notes the key
 * that makes the row dirty. Dotted keys are resolved by valueAtPath, which points into the map
 * without copying.
 */
#include "app/grid/grid_row.h"

namespace drelk {

GridRow GridRow::make(QString key, std::optional<QString> uuid, Json stored)
{
    GridRow row;
    row.stored = stored.is_object() ? std::move(stored) : Json::object();
    row.key = std::move(key);
    row.uuid = std::move(uuid);
    return row;
}

// The copy is made on the first call. Writing through the reference does not make the row dirty;
// that takes touch(). revert() and resetWorking() end the reference's life.
Json& GridRow::edit()
{
    if (!edited_)
        edited_ = stored;
    return *edited_;
}

bool GridRow::unsent() const
{
    const auto it = stored.find("_dirty");
    return it != stored.end() && it->is_boolean() && it->get<bool>();
}

bool GridRow::inReview() const
{
    const auto it = stored.find("_review");
    return it != stored.end() && it->is_boolean() && it->get<bool>();
}

FieldMessages GridRow::errors() const
{
    FieldMessages all = validationErrors;
    for (const auto& [key, message] : textErrors)
        all.set(key, message);
    return all;
}

void GridRow::touch(const QString& fieldKey)
{
    if (!touched.contains(fieldKey))
        touched << fieldKey;
}

const Json* valueAtPath(const Json& map, const QString& dottedKey)
{
    // Read in many loops over every row: the parts are compared in place, with no list
    // of parts or converted key made.
    const Json* current = &map;
    const QStringView key(dottedKey);
    qsizetype start = 0;
    for (;;) {
        // For "result_data.blows" the dot is at 11, so the first part is "result_data" and the
        // search goes on at 12; "blows" has no dot and ends it.
        const qsizetype dot = key.indexOf(QLatin1Char('.'), start);
        const QStringView part = key.mid(start, dot < 0 ? key.size() - start : dot - start);
        if (!current->is_object())
            return nullptr;
        const Json* next = nullptr;
        for (auto it = current->begin(); it != current->end() && !next; ++it)
            if (QAnyStringView::equal(QUtf8StringView(it.key().data(), qsizetype(it.key().size())), part))
                next = &*it;
        if (!next)
            return nullptr;
        current = next;
        // A key that is present with a JSON null gives a pointer to that null, so callers test for
        // both.
        if (dot < 0)
            return current;
        start = dot + 1;
    }
}

void GridRow::revert()
{
    edited_.reset();
    touched.clear();
    validationErrors = {};
    textErrors = {};
    flags = {};
    held = false;
    saveError.reset();
}

} // namespace drelk
