#pragma once
// The worker-side face of a database file: statements with bound values, rows read by
// column name, nested transactions, and the record of which tables committed writes
// touched. A `Connection` lives on the database's worker thread; code reaches it only
// inside `Database::call` and `Database::transaction`.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace SQLite {
class Statement;
}

namespace kit {

// A failure of the database: SQLite's own errors, and the layer's refusals.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
    // SQLite's (extended) result code, 0 for the layer's own refusals.
    int code() const { return code_; }

private:
    int code_;
};

// One value bound to a statement: NULL, integer, real, text or blob. Flags bind as 0 or 1,
// times as whole seconds since the epoch (the fraction dropped), absent optionals as NULL.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullopt_t) {}
    SqlValue(int value) : value_(static_cast<long long>(value)) {}
    SqlValue(long value) : value_(static_cast<long long>(value)) {}
    SqlValue(long long value) : value_(value) {}
    SqlValue(bool value) : value_(value ? 1LL : 0LL) {}
    SqlValue(double value) : value_(value) {}
    SqlValue(const QString& value) : value_(value) {}
    SqlValue(const char* value) : value_(QString::fromUtf8(value)) {}
    SqlValue(const QByteArray& blob) : value_(blob) {}
    SqlValue(const QDateTime& time);
    SqlValue(const std::optional<long long>& value);
    SqlValue(const std::optional<QString>& value);
    template <class T>
    SqlValue(const std::optional<T>& value) : SqlValue(value ? SqlValue(*value) : SqlValue())
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const std::variant<std::monostate, long long, double, QString, QByteArray>& variant() const { return value_; }
    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, long long, double, QString, QByteArray> value_;
};

using SqlValues = std::vector<SqlValue>;

// The current row of a query. Columns are found by name; with a prefix (a joined table's
// name) the name looked up is "prefix.column". Reading NULL from a column that must hold a
// value is an error; the optional readers give nullopt instead.
class SqlRow {
public:
    SqlRow(const SQLite::Statement& statement, QString prefix = {}) : statement_(statement), prefix_(std::move(prefix)) {}
    SqlRow withPrefix(const QString& prefix) const { return SqlRow(statement_, prefix); }

    QString text(const char* column) const;
    std::optional<QString> optionalText(const char* column) const;
    long long integer(const char* column) const;
    std::optional<long long> optionalInteger(const char* column) const;
    double real(const char* column) const;
    bool flag(const char* column) const;
    // Whole seconds since the epoch, read back as a local time.
    QDateTime time(const char* column) const;
    std::optional<QDateTime> optionalTime(const char* column) const;
    QByteArray blob(const char* column) const;
    bool isNull(const char* column) const;

private:
    int indexOf(const char* column) const;
    int indexNotNull(const char* column) const;
    const SQLite::Statement& statement_;
    QString prefix_;
};

class Connection {
public:
    // Opens (or creates) the file and reads its header, so that a file that is not an
    // SQLite database fails here, before anything is written to it.
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString path() const;

    // Runs one statement with the values bound in order; gives the number of rows changed.
    int execute(std::string_view sql, const SqlValues& values = {});
    // Runs a query and calls `each` for every result row.
    void query(std::string_view sql, const SqlValues& values, const std::function<void(const SqlRow&)>& each);
    // The first column of the first row, or nullopt when there is no row.
    std::optional<SqlValue> queryValue(std::string_view sql, const SqlValues& values = {});
    // Runs several statements without values (schema text).
    void executeScript(const char* sql);

    // Runs `work` atomically: the outermost call is a transaction, inner calls savepoints.
    // An exception rolls back everything done inside and is passed on.
    void transaction(const std::function<void()>& work);

    int userVersion();
    void setUserVersion(int version);

    // The tables that writes committed since the last call touched, in first-touched order.
    std::vector<QString> takeCommittedTables();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kit
