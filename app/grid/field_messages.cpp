/*
 * Stores messages as key and message pairs in a vector searched front to back; adding goes through
 * `set`, which keeps each key to a single entry.
 */
#include "app/grid/field_messages.h"

#include <algorithm>

namespace drelk {

std::optional<QString> FieldMessages::value(const QString& key) const
{
    for (const auto& [k, message] : entries_)
        if (k == key)
            return message;
    return std::nullopt;
}

void FieldMessages::set(const QString& key, const QString& message)
{
    for (auto& [k, m] : entries_)
        if (k == key) {
            m = message;
            return;
        }
    // Reached only when no entry has the key, so a removed key set again joins at the end.
    entries_.emplace_back(key, message);
}

void FieldMessages::remove(const QString& key)
{
    std::erase_if(entries_, [&key](const Entry& e) { return e.first == key; });
}

void FieldMessages::put(const QString& key, const std::optional<QString>& message)
{
    if (message)
        set(key, *message);
    else
        remove(key);
}

} // namespace drelk
