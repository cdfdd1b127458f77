/*
 * Turns table descriptions, write records and conditions into SQL text with bound values, and runs
 * it on a connection. A write first goes through the integrity check, which throws before a
 * statement is built. A condition carries its SQL, its values and its column names side by side,
 * so that the columns can be checked against the table just before the clause is used. Throughout,
 * the bound values must stand in the same order as the question marks in the text.
 */
#include "core/src/db/table.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace kit {

namespace {

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

std::string whereClause(const TableInfo& table, const Condition& where)
{
    // The columns are checked here because a condition is built without knowing its table; a wrong
    // name ends in a DatabaseError before the statement runs. An empty condition gives no clause
    // at all, so the statement covers the whole table.
    for (const char* column : where.columns())
        if (!table.column(column))
            throw DatabaseError(std::string("The table \"") + table.name + "\" has no column \"" + column + "\"");
    return where.empty() ? std::string() : " WHERE " + where.sql();
}

void checked(const TableInfo& table, const Assignments& values, bool isInserting)
{
    auto refused = validateIntegrity(table, values, isInserting);
    if (!refused.empty())
        throw InvalidDataError(std::move(refused));
}

std::string refusalText(const std::vector<InvalidField>& fields)
{
    std::string text = "Invalid data:";
    for (const auto& field : fields)
        text += " " + field.field.toStdString() + ": " + field.reason.toStdString() + ";";
    // Takes off the last semicolon, giving for example "Invalid data: name: a required value is
    // missing". The list must not be empty, or the colon of the heading would go instead;
    // checked() throws for a non-empty list only.
    text.pop_back();
    return text;
}

} // namespace

void addAssignment(Assignments& out, const char* column, SqlValue value) { out.push_back({column, std::move(value)}); }

const ColumnInfo* TableInfo::column(std::string_view wanted) const
{
    for (const ColumnInfo& c : columns)
        if (wanted == c.name)
            return &c;
    return nullptr;
}

// A flag column "done" of type INTEGER with default "0" becomes "done" INTEGER NOT NULL DEFAULT 0
// CHECK ("done" IN (0, 1)). Each column ends in a comma because the primary key clause always
// follows the last one.
std::string TableInfo::createSql() const
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(name) + " (";
    for (const ColumnInfo& c : columns) {
        sql += quoted(c.name) + " " + c.type;
        if (!c.nullable)
            sql += " NOT NULL";
        if (c.defaultValue)
            sql += std::string(" DEFAULT ") + c.defaultValue;
        if (c.flag)
            sql += " CHECK (" + quoted(c.name) + " IN (0, 1))";
        sql += ", ";
    }
    return sql + "PRIMARY KEY (" + quoted(primaryKey) + "))";
}

// The base class is initialised before fields_, so the message is made from the list before the
// list is moved away.
InvalidDataError::InvalidDataError(std::vector<InvalidField> fields)
    : DatabaseError(refusalText(fields)), fields_(std::move(fields))
{
}

Condition Condition::equals(const char* column, SqlValue value)
{
    Condition c;
    // IS instead of = lets a NULL value match rows whose column is NULL; with = such a comparison
    // would match nothing.
    c.sql_ = quoted(column) + " IS ?";
    c.values_.push_back(std::move(value));
    c.columns_.push_back(column);
    return c;
}

// An empty side drops out, so a condition can be built up from a default-made one. The parentheses
// keep the grouping when joins are nested: (a && b) || c gives (("a" IS ? AND "b" IS ?) OR "c" IS
// ?). The left values go before the right ones, as their marks do.
Condition Condition::join(const Condition& other, const char* op) const
{
    if (empty())
        return other;
    if (other.empty())
        return *this;
    Condition c;
    c.sql_ = "(" + sql_ + op + other.sql_ + ")";
    c.values_ = values_;
    c.values_.insert(c.values_.end(), other.values_.begin(), other.values_.end());
    c.columns_ = columns_;
    c.columns_.insert(c.columns_.end(), other.columns_.begin(), other.columns_.end());
    return c;
}

std::vector<InvalidField> validateIntegrity(const TableInfo& table, const Assignments& values, bool isInserting)
{
    std::vector<InvalidField> refused;
    for (const ColumnInfo& column : table.columns) {
        const Assignment* given = nullptr;
        // The loop runs to the end, so if a column is given twice, the last value is the one
        // judged.
        for (const Assignment& value : values)
            if (std::string_view(value.column) == column.name)
                given = &value;
        if (given) {
            if (given->value.isNull() && !column.nullable)
                refused.push_back({QString::fromUtf8(column.field), QStringLiteral("the column is not nullable")});
        } else if (isInserting && column.required()) {
            refused.push_back({QString::fromUtf8(column.field), QStringLiteral("a required value is missing")});
        }
    }
    return refused;
}

void insertRow(Connection& connection, const TableInfo& table, const Assignments& values)
{
    checked(table, values, true);
    std::string columns, marks;
    SqlValues bound;
    for (const Assignment& value : values) {
        columns += (columns.empty() ? "" : ", ") + quoted(value.column);
        marks += marks.empty() ? "?" : ", ?";
        bound.push_back(value.value);
    }
    connection.execute("INSERT INTO " + quoted(table.name) + " (" + columns + ") VALUES (" + marks + ")", bound);
}

// The check is that of an insert, so required columns must be given even when the row already
// exists. The update part takes its values from "excluded", the row that failed to go in, so each
// value is bound once. The primary key is left out of the update; a record with nothing else
// leaves an existing row as it is.
void insertOrUpdateRow(Connection& connection, const TableInfo& table, const Assignments& values)
{
    checked(table, values, true);
    std::string columns, marks, updates;
    SqlValues bound;
    for (const Assignment& value : values) {
        columns += (columns.empty() ? "" : ", ") + quoted(value.column);
        marks += marks.empty() ? "?" : ", ?";
        if (std::string_view(value.column) != table.primaryKey)
            updates += (updates.empty() ? "" : ", ") + quoted(value.column) + " = excluded." + quoted(value.column);
        bound.push_back(value.value);
    }
    const std::string onConflict = updates.empty() ? " DO NOTHING" : " DO UPDATE SET " + updates;
    connection.execute("INSERT INTO " + quoted(table.name) + " (" + columns + ") VALUES (" + marks + ") ON CONFLICT (" +
                           quoted(table.primaryKey) + ")" + onConflict,
                       bound);
}

int updateRows(Connection& connection, const TableInfo& table, const Assignments& values, const Condition& where)
{
    checked(table, values, false);
    // Without columns there would be no valid SET list, so nothing is run.
    if (values.empty())
        return 0;
    std::string sets;
    SqlValues bound;
    for (const Assignment& value : values) {
        sets += (sets.empty() ? "" : ", ") + quoted(value.column) + " = ?";
        bound.push_back(value.value);
    }
    const std::string clause = whereClause(table, where);
    // The SET marks come before the WHERE marks in the text, so the condition's values are added
    // last.
    bound.insert(bound.end(), where.values().begin(), where.values().end());
    return connection.execute("UPDATE " + quoted(table.name) + " SET " + sets + clause, bound);
}

int deleteRows(Connection& connection, const TableInfo& table, const Condition& where)
{
    return connection.execute("DELETE FROM " + quoted(table.name) + whereClause(table, where), where.values());
}

void selectRows(Connection& connection, const TableInfo& table, const Condition& where,
                const std::function<void(const SqlRow&)>& each)
{
    // The rowid order gives the rows a fixed sequence, which SQL does not promise without ORDER
    // BY.
    connection.query("SELECT * FROM " + quoted(table.name) + whereClause(table, where) + " ORDER BY rowid",
                     where.values(), each);
}

QString describeRow(const char* className, const Json& fields)
{
    QString text = QString::fromUtf8(className) + QLatin1Char('(');
    bool first = true;
    for (const auto& [key, value] : fields.items()) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += toQString(key) + QStringLiteral(": ") + (value.is_null() ? QStringLiteral("null") : jsonText(value));
    }
    return text + QLatin1Char(')');
}

} // namespace kit
