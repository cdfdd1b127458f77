#pragma once
// A table described once: each column's SQL name, field name and default, bound to the
// member of the row class it is read into and to the member of the write record that
// gives it. The SQL type, NOT NULL and the 0-or-1 check follow from the row member's type
// (text, whole number, flag, time or bytes; optional when the column is nullable). From
// this one list come the table's columns (its CREATE TABLE text and the refusals of a
// write record), reading a row, a row's JSON form and a write record's assignments.
// Included by the .cpp files that describe tables, not by headers, as it is all templates.

#include "core/src/db/table.h"
#include "core/src/json_values.h"

#include <QByteArray>
#include <QDateTime>
#include <nlohmann/json.hpp>

#include <functional>
#include <type_traits>

namespace kit {

namespace row_table_detail {

template <class T>
struct Stored {
    using type = T;
    static constexpr bool optional = false;
};
template <class T>
struct Stored<std::optional<T>> {
    using type = T;
    static constexpr bool optional = true;
};

template <class T>
constexpr const char* sqlType()
{
    if constexpr (std::is_same_v<T, QString>)
        return "TEXT";
    else if constexpr (std::is_same_v<T, QByteArray>)
        return "BLOB";
    else
        return "INTEGER";
}

template <class T>
T readValue(const SqlRow& row, const char* column)
{
    if constexpr (std::is_same_v<T, QString>)
        return row.text(column);
    else if constexpr (std::is_same_v<T, std::optional<QString>>)
        return row.optionalText(column);
    else if constexpr (std::is_same_v<T, long long>)
        return row.integer(column);
    else if constexpr (std::is_same_v<T, std::optional<long long>>)
        return row.optionalInteger(column);
    else if constexpr (std::is_same_v<T, bool>)
        return row.flag(column);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return row.time(column);
    else if constexpr (std::is_same_v<T, std::optional<QDateTime>>)
        return row.optionalTime(column);
    else {
        static_assert(std::is_same_v<T, QByteArray>, "a column is text, a whole number, a flag, a time or bytes");
        return row.blob(column);
    }
}

// Text as text, times as whole milliseconds since the epoch, bytes as a list of numbers,
// nothing as null.
inline Json jsonValue(const QString& value) { return toStdString(value); }
inline Json jsonValue(long long value) { return value; }
inline Json jsonValue(bool value) { return value; }
inline Json jsonValue(const QDateTime& value) { return value.toMSecsSinceEpoch(); }
inline Json jsonValue(const QByteArray& value)
{
    Json bytes = Json::array();
    for (const char byte : value)
        bytes.push_back(static_cast<unsigned char>(byte));
    return bytes;
}
template <class T>
Json jsonValue(const std::optional<T>& value)
{
    return value ? jsonValue(*value) : Json();
}

} // namespace row_table_detail

template <class Row, class Companion>
class RowTable {
public:
    explicit RowTable(const char* name, const char* primaryKey = "uuid") : info_{name, {}, primaryKey} {}

    // Adds the column `name`, shown as `field`, read into `row` and given by `write`.
    template <class T>
    RowTable& column(const char* name, const char* field, T Row::*row,
                     Field<typename row_table_detail::Stored<T>::type> Companion::*write,
                     const char* defaultValue = nullptr)
    {
        using Value = typename row_table_detail::Stored<T>::type;
        info_.columns.push_back({name, field, row_table_detail::sqlType<Value>(), row_table_detail::Stored<T>::optional,
                                 defaultValue, std::is_same_v<Value, bool>});
        read_.push_back([name, row](Row& out, const SqlRow& in) { out.*row = row_table_detail::readValue<T>(in, name); });
        json_.push_back([field, row](const Row& in, Json& out) { out[field] = row_table_detail::jsonValue(in.*row); });
        assign_.push_back([name, write](const Companion& in, Assignments& out) { (in.*write).addTo(out, name); });
        return *this;
    }

    const TableInfo& info() const { return info_; }

    Row read(const SqlRow& in) const
    {
        Row row{};
        for (const auto& each : read_)
            each(row, in);
        return row;
    }

    Json toJson(const Row& row) const
    {
        Json json = Json::object();
        for (const auto& each : json_)
            each(row, json);
        return json;
    }

    // The given columns in the table's order, then the rowid when one is given.
    Assignments assignments(const Companion& record) const
    {
        Assignments out;
        for (const auto& each : assign_)
            each(record, out);
        if (record.rowid)
            out.push_back({"rowid", *record.rowid});
        return out;
    }

private:
    TableInfo info_;
    std::vector<std::function<void(Row&, const SqlRow&)>> read_;
    std::vector<std::function<void(const Row&, Json&)>> json_;
    std::vector<std::function<void(const Companion&, Assignments&)>> assign_;
};

} // namespace kit

// Defines a row class's read, toJson and toString, its write record's assignments and the
// function that gives the table's columns, all from `table()`, a RowTable<Row, Companion>.
#define KIT_ROW_TABLE(Row, Companion, infoFunction, table)                                  \
    const ::kit::TableInfo& infoFunction() { return table().info(); }                      \
    Row Row::read(const ::kit::SqlRow& in) { return table().read(in); }                    \
    ::kit::Json Row::toJson() const { return table().toJson(*this); }                      \
    QString Row::toString() const { return ::kit::describeRow(#Row, toJson()); }           \
    ::kit::Assignments Companion::assignments() const { return table().assignments(*this); }
