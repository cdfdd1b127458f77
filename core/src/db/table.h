#pragma once
// Typed tables over the layer: a table's columns (from which its CREATE TABLE text is
// made), the write records ("companions") that give a value or nothing for each column,
// the check of a write record before it is written, and the common statements (insert,
// insert-or-update on the primary key, update, delete, select) with bound values. Column
// and table names come only from the fixed table descriptions; values are always bound.

#include "core/src/db/connection.h"
#include "core/src/db/database.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kit {

struct ColumnInfo {
    const char* name;                     // the SQL column
    const char* field;                    // the row field, named in refusals
    const char* type;                     // "TEXT", "INTEGER" or "BLOB"
    bool nullable = false;
    const char* defaultValue = nullptr;   // SQL text of the default, or none
    bool flag = false;                    // 0 or 1, under CHECK ("name" IN (0, 1))

    // Must be given on insert: not nullable and without a default.
    bool required() const { return !nullable && !defaultValue; }
};

struct TableInfo {
    const char* name;
    std::vector<ColumnInfo> columns;
    const char* primaryKey = "uuid";

    // The table's name in a query: the alias when it is used under one, else its own.
    QString aliasedName(const QString& alias = {}) const { return alias.isEmpty() ? QString::fromUtf8(name) : alias; }
    const ColumnInfo* column(std::string_view name) const;
    // CREATE TABLE IF NOT EXISTS with the columns, defaults, checks and primary key.
    std::string createSql() const;
};

// One given column of a write record.
struct Assignment {
    const char* column;
    SqlValue value;
};
using Assignments = std::vector<Assignment>;
void addAssignment(Assignments& out, const char* column, SqlValue value);

// A column of a write record: absent, or given with a value or with none (NULL).
// `Field<T> f = std::nullopt;` gives none; a default-made field is absent.
template <class T>
class Field {
public:
    Field() = default;
    Field(std::nullopt_t) : given_(true) {}
    Field(std::optional<T> value) : given_(true), value_(std::move(value)) {}
    template <class U>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, std::optional<T>>)
    Field(U&& value) : given_(true), value_(T(std::forward<U>(value)))
    {
    }

    bool given() const { return given_; }
    const std::optional<T>& value() const { return value_; }
    bool operator==(const Field&) const = default;

    void addTo(Assignments& out, const char* column) const
    {
        if (given_)
            addAssignment(out, column, value_ ? SqlValue(*value_) : SqlValue());
    }

private:
    bool given_ = false;
    std::optional<T> value_;
};

// A column that a check refused, with the reason.
struct InvalidField {
    QString field;
    QString reason;
    bool operator==(const InvalidField&) const = default;
};

// The write record failed its check; the message names every refused field.
class InvalidDataError : public DatabaseError {
public:
    explicit InvalidDataError(std::vector<InvalidField> fields);
    const std::vector<InvalidField>& fields() const { return fields_; }

private:
    std::vector<InvalidField> fields_;
};

// Rows that match: equality of columns with values, joined with && and ||. An empty
// condition matches every row.
class Condition {
public:
    Condition() = default;
    static Condition equals(const char* column, SqlValue value);
    Condition operator&&(const Condition& other) const { return join(other, " AND "); }
    Condition operator||(const Condition& other) const { return join(other, " OR "); }

    bool empty() const { return sql_.empty(); }
    const std::string& sql() const { return sql_; }
    const SqlValues& values() const { return values_; }
    const std::vector<const char*>& columns() const { return columns_; }

private:
    Condition join(const Condition& other, const char* op) const;
    std::string sql_;
    SqlValues values_;
    std::vector<const char*> columns_;
};

// Checks a write record: a given NULL in a column that is not nullable, and (when
// inserting) a missing column that must be given, are refused.
std::vector<InvalidField> validateIntegrity(const TableInfo& table, const Assignments& values, bool isInserting = false);

void insertRow(Connection& connection, const TableInfo& table, const Assignments& values);
// Inserts, or when a row with the same primary key exists, overwrites exactly the given
// columns of it.
void insertOrUpdateRow(Connection& connection, const TableInfo& table, const Assignments& values);
int updateRows(Connection& connection, const TableInfo& table, const Assignments& values, const Condition& where);
int deleteRows(Connection& connection, const TableInfo& table, const Condition& where);
void selectRows(Connection& connection, const TableInfo& table, const Condition& where,
                const std::function<void(const SqlRow&)>& each);

// A row class's text form: the class name and every field as "name: value".
QString describeRow(const char* className, const Json& fields);

// The typed face of one table. `Row` has `static Row read(const SqlRow&)` and equality;
// `Companion` has `Assignments assignments() const`.
template <class Row, class Companion>
class Table {
public:
    explicit Table(const TableInfo& info) : info_(info) {}
    const TableInfo& info() const { return info_; }
    QString aliasedName(const QString& alias = {}) const { return info_.aliasedName(alias); }

    std::vector<InvalidField> validateIntegrity(const Companion& row, bool isInserting = false) const
    {
        return kit::validateIntegrity(info_, row.assignments(), isInserting);
    }
    void insert(Connection& c, const Companion& row) const { insertRow(c, info_, row.assignments()); }
    void insertOnConflictUpdate(Connection& c, const Companion& row) const { insertOrUpdateRow(c, info_, row.assignments()); }
    int update(Connection& c, const Companion& row, const Condition& where) const
    {
        return updateRows(c, info_, row.assignments(), where);
    }
    int remove(Connection& c, const Condition& where = {}) const { return deleteRows(c, info_, where); }

    std::vector<Row> select(Connection& c, const Condition& where = {}) const
    {
        std::vector<Row> rows;
        selectRows(c, info_, where, [&rows](const SqlRow& row) { rows.push_back(Row::read(row)); });
        return rows;
    }
    // The single matching row or nothing; more than one is an error.
    std::optional<Row> single(Connection& c, const Condition& where) const
    {
        auto rows = select(c, where);
        if (rows.size() > 1)
            throw DatabaseError(std::string("More than one row of \"") + info_.name + "\" matches");
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }
    // The matching rows now and after every commit that changes them.
    Subscription watch(Database& database, Condition where, std::function<void(const std::vector<Row>&)> onRows) const
    {
        return database.watch<std::vector<Row>>(
            {QString::fromUtf8(info_.name)}, [table = *this, where](Connection& c) { return table.select(c, where); }, std::move(onRows));
    }

private:
    const TableInfo& info_;
};

} // namespace kit

// The members every row class declares (defined by KIT_ROW_TABLE from its table's one
// description): reading a row, its JSON form, its text for messages, and comparison.
#define KIT_ROW_MEMBERS(Row)                     \
    static Row read(const ::kit::SqlRow& row);   \
    ::kit::Json toJson() const;                  \
    QString toString() const;                    \
    bool operator==(const Row&) const = default;

// The members every write record declares after its columns: the rowid to write, when
// one is given, and the assignments of the given columns.
#define KIT_WRITE_RECORD_MEMBERS         \
    std::optional<long long> rowid{};    \
    ::kit::Assignments assignments() const;
