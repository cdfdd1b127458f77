/*
 * Runs SQL on one SQLite connection, caching prepared statements by their text and recording which
 * tables are written. A run goes through `prepare`, a `Running` guard, `bindAll` and then
 * stepping; the guard makes the statement reusable even when the run throws. Table names come from
 * SQLite's authorizer callback while a statement is compiled. They wait in `pending` during a
 * transaction and move to `committed` once the outermost COMMIT succeeds. SQLite exceptions caught
 * here leave as `DatabaseError`.
 */
#include "core/src/db/connection.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

namespace kit {

namespace {

// Keeps the names unique and in the order they were first added.
void addName(std::vector<QString>& names, const QString& name)
{
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

DatabaseError translated(const SQLite::Exception& e)
{
    return DatabaseError(e.what(), e.getExtendedErrorCode());
}

void bindAll(SQLite::Statement& statement, const SqlValues& values)
{
    // SQLite numbers parameters from 1. A parameter left without a value reads as NULL, because
    // `Running` clears the bindings after each run.
    int index = 1;
    for (const SqlValue& value : values) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // `bind` with an index alone binds NULL. The text and blob overloads copy their
                // data, so the temporary string may go away before the statement runs.
                if constexpr (std::is_same_v<V, std::monostate>)
                    statement.bind(index);
                else if constexpr (std::is_same_v<V, long long>)
                    statement.bind(index, static_cast<int64_t>(v));
                else if constexpr (std::is_same_v<V, double>)
                    statement.bind(index, v);
                else if constexpr (std::is_same_v<V, QString>)
                    statement.bind(index, v.toStdString());
                else
                    statement.bind(index, v.constData(), static_cast<int>(v.size()));
            },
            value.variant());
        ++index;
    }
}

} // namespace

SqlValue::SqlValue(const QDateTime& time)
{
    // An invalid time leaves the variant at its first alternative, which binds as NULL.
    if (time.isValid())
        value_ = static_cast<long long>(time.toSecsSinceEpoch());
}

SqlValue::SqlValue(const std::optional<long long>& value)
{
    if (value)
        value_ = *value;
}

SqlValue::SqlValue(const std::optional<QString>& value)
{
    if (value)
        value_ = *value;
}

// ---------------------------------------------------------------- rows

int SqlRow::indexOf(const char* column) const
{
    try {
        // With prefix "a", column "b" is looked up as "a.b", so a joining query must give its
        // result columns such aliases. A name the result lacks throws.
        if (prefix_.isEmpty())
            return statement_.getColumnIndex(column);
        return statement_.getColumnIndex((prefix_ + QLatin1Char('.') + QLatin1String(column)).toUtf8().constData());
    } catch (const SQLite::Exception& e) {
        throw translated(e);
    }
}

int SqlRow::indexNotNull(const char* column) const
{
    // SQLite would convert NULL to 0 or an empty text without complaint, so the check has to come
    // before the value is read.
    const int index = indexOf(column);
    if (statement_.isColumnNull(index))
        throw DatabaseError(std::string("The column \"") + column + "\" holds NULL where a value is required");
    return index;
}

bool SqlRow::isNull(const char* column) const { return statement_.isColumnNull(indexOf(column)); }

QString SqlRow::text(const char* column) const
{
    return QString::fromUtf8(statement_.getColumn(indexNotNull(column)).getText());
}

std::optional<QString> SqlRow::optionalText(const char* column) const
{
    const int index = indexOf(column);
    if (statement_.isColumnNull(index))
        return std::nullopt;
    return QString::fromUtf8(statement_.getColumn(index).getText());
}

long long SqlRow::integer(const char* column) const { return statement_.getColumn(indexNotNull(column)).getInt64(); }

std::optional<long long> SqlRow::optionalInteger(const char* column) const
{
    const int index = indexOf(column);
    if (statement_.isColumnNull(index))
        return std::nullopt;
    return statement_.getColumn(index).getInt64();
}

double SqlRow::real(const char* column) const { return statement_.getColumn(indexNotNull(column)).getDouble(); }

bool SqlRow::flag(const char* column) const { return integer(column) != 0; }

QDateTime SqlRow::time(const char* column) const { return QDateTime::fromSecsSinceEpoch(integer(column)); }

std::optional<QDateTime> SqlRow::optionalTime(const char* column) const
{
    const auto seconds = optionalInteger(column);
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds);
}

QByteArray SqlRow::blob(const char* column) const
{
    const auto value = statement_.getColumn(indexNotNull(column));
    // Copies the bytes out: SQLite's pointer is valid only until the statement steps again or is
    // reset.
    return QByteArray(static_cast<const char*>(value.getBlob()), value.getBytes());
}


// ---------------------------------------------------------------- connection

namespace {

// A prepared statement kept for reuse, with the tables it writes (read by the authorizer
// while it was prepared).
struct CachedStatement {
    std::unique_ptr<SQLite::Statement> statement;
    std::vector<QString> writes;
    // True while a run is using the statement; `prepare` must not hand it out then, as rebinding
    // would disturb the outer run.
    bool busy = false;
};

} // namespace

struct Connection::Impl {
    explicit Impl(const QString& path) : path(path), db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
        // SQLite calls the authorizer while compiling, not for each row, so the recorded tables
        // follow from the statement and not from how many rows it changed. Tables written by
        // triggers are reported too.
        sqlite3_set_authorizer(db.getHandle(), &Impl::authorize, this);
    }

    // Notes the tables a statement writes while it is being prepared.
    static int authorize(void* self, int action, const char* a1, const char* a2, const char*, const char*)
    {
        auto* impl = static_cast<Impl*>(self);
        // Null outside `prepare` and `executeScript`, for instance when SQLite recompiles a cached
        // statement by itself after a schema change.
        if (!impl->collecting)
            return SQLITE_OK;
        const char* table = nullptr;
        switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_CREATE_TABLE:
        case SQLITE_DROP_TABLE:
            table = a1;
            break;
        case SQLITE_ALTER_TABLE:
            // For ALTER TABLE the first argument is the database name and the table comes second.
            table = a2;
            break;
        default:
            break;
        }
        // Schema changes also write SQLite's internal tables, such as sqlite_master; those are
        // left out.
        if (table && std::string_view(table).substr(0, 7) != "sqlite_")
            addName(*impl->collecting, QString::fromUtf8(table));
        return SQLITE_OK;
    }

    // Gives the cached statement for this text, compiling it on first use. `spare` belongs to the
    // caller and must outlive the returned reference, which may point into it.
    CachedStatement& prepare(std::string_view sql, std::unique_ptr<CachedStatement>& spare)
    {
        auto found = cache.find(std::string(sql));
        if (found != cache.end() && !found->second->busy)
            return *found->second;
        auto fresh = std::make_unique<CachedStatement>();
        collecting = &fresh->writes;
        try {
            fresh->statement = std::make_unique<SQLite::Statement>(db, std::string(sql));
        } catch (const SQLite::Exception& e) {
            // `collecting` points into `fresh`, which is destroyed as the exception leaves, so it
            // must be cleared first.
            collecting = nullptr;
            throw translated(e);
        }
        collecting = nullptr;
        if (found != cache.end()) {
            // The cached one is running (a nested use of the same text): use a spare.
            spare = std::move(fresh);
            return *spare;
        }
        // The map holds pointers, so this reference stays valid when nested calls add entries and
        // the map rehashes.
        return *cache.emplace(std::string(sql), std::move(fresh)).first->second;
    }

    void touched(const std::vector<QString>& tables)
    {
        // Outside a transaction a finished statement is already committed, so its tables skip
        // `pending`.
        for (const QString& table : tables)
            addName(depth > 0 ? pending : committed, table);
    }

    QString path;
    // Declared before `cache` and so destroyed after it: the statements must be finalised before
    // the database closes.
    SQLite::Database db;
    std::unordered_map<std::string, std::unique_ptr<CachedStatement>> cache;
    std::vector<QString>* collecting = nullptr;
    std::vector<QString> pending;
    std::vector<QString> committed;
    int depth = 0;
};

namespace {

// Marks a cached statement busy for the length of one run, and resets it afterwards.
class Running {
public:
    explicit Running(CachedStatement& cached) : cached_(cached) { cached_.busy = true; }
    ~Running()
    {
        cached_.busy = false;
        // Resetting a statement whose step failed reports that error again; `tryReset` returns it
        // instead of throwing from a destructor.
        cached_.statement->tryReset();
        cached_.statement->clearBindings();
    }

private:
    CachedStatement& cached_;
};

} // namespace

Connection::Connection(const QString& path)
{
    try {
        // Opening alone does not look at the contents, so a foreign file is noticed only at the
        // first read below.
        d = std::make_unique<Impl>(path);
        // Reading the header makes SQLite check the file; it writes nothing.
        d->db.execAndGet("PRAGMA user_version");
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode();
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            throw DatabaseError(("Cannot open " + path + ": the file is not an SQLite database.").toStdString(), code);
        throw translated(e);
    }
}

Connection::~Connection() = default;

QString Connection::path() const { return d->path; }

int Connection::execute(std::string_view sql, const SqlValues& values)
{
    std::unique_ptr<CachedStatement> spare;
    CachedStatement& cached = d->prepare(sql, spare);
    Running running(cached);
    try {
        bindAll(*cached.statement, values);
        // Steps to the end, discarding any rows, so that the statement completes before its tables
        // are noted.
        while (cached.statement->executeStep()) {
        }
    } catch (const SQLite::Exception& e) {
        throw translated(e);
    }
    d->touched(cached.writes);
    // SQLite counts the latest INSERT, UPDATE or DELETE; other statements leave the earlier count
    // standing.
    return d->db.getChanges();
}

void Connection::query(std::string_view sql, const SqlValues& values, const std::function<void(const SqlRow&)>& each)
{
    std::unique_ptr<CachedStatement> spare;
    CachedStatement& cached = d->prepare(sql, spare);
    Running running(cached);
    try {
        bindAll(*cached.statement, values);
        // One row object serves the whole loop and reads whatever row the statement is on, so
        // `each` must take its values out during the call.
        const SqlRow row(*cached.statement);
        while (cached.statement->executeStep())
            each(row);
    } catch (const SQLite::Exception& e) {
        throw translated(e);
    }
    d->touched(cached.writes);
}

std::optional<SqlValue> Connection::queryValue(std::string_view sql, const SqlValues& values)
{
    std::unique_ptr<CachedStatement> spare;
    CachedStatement& cached = d->prepare(sql, spare);
    Running running(cached);
    try {
        bindAll(*cached.statement, values);
        // No row gives nullopt, while a row whose first column is NULL gives a null `SqlValue`.
        if (!cached.statement->executeStep())
            return std::nullopt;
        const auto column = cached.statement->getColumn(0);
        // The type is that of the stored value, which in SQLite may differ from the column's
        // declared type.
        switch (column.getType()) {
        case SQLITE_INTEGER:
            return SqlValue(static_cast<long long>(column.getInt64()));
        case SQLITE_FLOAT:
            return SqlValue(column.getDouble());
        case SQLITE_TEXT:
            return SqlValue(QString::fromUtf8(column.getText()));
        case SQLITE_BLOB:
            return SqlValue(QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes()));
        default:
            return SqlValue();
        }
    } catch (const SQLite::Exception& e) {
        throw translated(e);
    }
}

void Connection::executeScript(const char* sql)
{
    // One list gathers the tables of all statements in the script, as SQLite compiles and runs
    // them in turn.
    std::vector<QString> writes;
    d->collecting = &writes;
    try {
        d->db.exec(sql);
    } catch (const SQLite::Exception& e) {
        d->collecting = nullptr;
        throw translated(e);
    }
    d->collecting = nullptr;
    d->touched(writes);
}

void Connection::transaction(const std::function<void()>& work)
{
    // The depth names the savepoint: the outermost call has level 0 and uses BEGIN, a call inside
    // it opens "level1", and one inside that "level2".
    const int level = d->depth;
    const std::string savepoint = "SAVEPOINT level" + std::to_string(level);
    // IMMEDIATE takes the write lock at once, so a lock held elsewhere fails here and not halfway
    // through `work`. The depth rises only after this succeeds.
    executeScript(level == 0 ? "BEGIN IMMEDIATE" : savepoint.c_str());
    ++d->depth;
    try {
        work();
    } catch (...) {
        --d->depth;
        if (level == 0) {
            // After some errors, such as a full disk, SQLite has already rolled back; autocommit
            // is then on and there is nothing left to undo.
            if (!sqlite3_get_autocommit(d->db.getHandle()))
                d->db.tryExec("ROLLBACK");
            d->pending.clear();
        } else {
            // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE must follow.
            // `tryExec` does not throw, which lets the original exception pass on.
            const std::string undo = "ROLLBACK TO level" + std::to_string(level) + "; RELEASE level" + std::to_string(level);
            d->db.tryExec(undo.c_str());
        }
        throw;
    }
    --d->depth;
    if (level > 0) {
        // Releasing merges the changes into the enclosing transaction, which can still undo them,
        // so the table names stay in `pending`.
        executeScript(("RELEASE level" + std::to_string(level)).c_str());
        return;
    }
    try {
        d->db.exec("COMMIT");
    } catch (const SQLite::Exception& e) {
        // A COMMIT refused because the database is busy leaves the transaction open, and the next
        // BEGIN would fail if it were not rolled back.
        if (!sqlite3_get_autocommit(d->db.getHandle()))
            d->db.tryExec("ROLLBACK");
        d->pending.clear();
        throw translated(e);
    }
    for (const QString& table : d->pending)
        addName(d->committed, table);
    d->pending.clear();
}


int Connection::userVersion()
{
    const auto value = queryValue("PRAGMA user_version");
    const auto* number = value ? std::get_if<long long>(&value->variant()) : nullptr;
    return number ? static_cast<int>(*number) : 0;
}

void Connection::setUserVersion(int version)
{
    executeScript(("PRAGMA user_version = " + std::to_string(version)).c_str());
}

std::vector<QString> Connection::takeCommittedTables()
{
    std::vector<QString> out;
    // The swap empties the record, so a commit's tables are handed out once.
    out.swap(d->committed);
    return out;
}

} // namespace kit
