#pragma once
// Messages of a row's cells by field key, in the order they were first set.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class FieldMessages {
public:
    using Entry = std::pair<QString, QString>;

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    std::optional<QString> value(const QString& key) const;
    // Replaces the message of the key in its place, or adds it at the end.
    void set(const QString& key, const QString& message);
    void remove(const QString& key);
    // `message` when given, else removes the key.
    void put(const QString& key, const std::optional<QString>& message);

    bool operator==(const FieldMessages&) const = default;

private:
    std::vector<Entry> entries_;
};

} // namespace drelk
