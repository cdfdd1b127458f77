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

const Json* valueAt(const Json& map, const QString& dottedKey)
{
    const Json* current = &map;
    for (const QString& part : dottedKey.split(QLatin1Char('.'))) {
        if (!current->is_object())
            return nullptr;
        const auto it = current->find(part.toStdString());
        if (it == current->end())
            return nullptr;
        current = &*it;
    }
    return current;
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
