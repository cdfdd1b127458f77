/*
 * Keeps one row per lineage in sync_lineages and checks positions against those rows. The open
 * lineage is the one whose last_seq is NULL; its end is read live from sync_rows. beginLineage has
 * to run first, since it makes the table the other two query.
 */
#include "server/data_position.h"

#include "server/crypto.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace server {
namespace {

long long highestChange(SQLite::Database& db)
{
    SQLite::Statement last(db, "SELECT COALESCE(MAX(seq), 0) FROM sync_rows");
    last.executeStep();
    return last.getColumn(0).getInt64();
}

} // namespace

void beginLineage(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS sync_lineages (id TEXT PRIMARY KEY, first_seq INTEGER NOT NULL, last_seq INTEGER)");
    const long long highest = highestChange(db);
    // Comes before the insert because it closes every open row; run afterwards, it would close the
    // new lineage too.
    SQLite::Statement end(db, "UPDATE sync_lineages SET last_seq = ? WHERE last_seq IS NULL");
    end.bind(1, static_cast<int64_t>(highest));
    end.exec();
    SQLite::Statement begin(db, "INSERT INTO sync_lineages (id, first_seq) VALUES (?, ?)");
    begin.bind(1, randomUuid());
    begin.bind(2, static_cast<int64_t>(highest));
    begin.exec();
}

std::string currentPosition(SQLite::Database& db)
{
    SQLite::Statement current(db, "SELECT id FROM sync_lineages WHERE last_seq IS NULL");
    // Without an open lineage the position is an empty text, which wentThrough refuses for want of
    // a colon.
    if (!current.executeStep())
        return {};
    return current.getColumn(0).getString() + ":" + std::to_string(highestChange(db));
}

bool wentThrough(SQLite::Database& db, const std::string& known)
{
    const auto colon = known.rfind(':');
    if (colon == std::string::npos)
        return false;
    long long change = 0;
    try {
        size_t used = 0;
        change = std::stoll(known.substr(colon + 1), &used);
        // stoll stops at the first character it cannot use, so comparing lengths catches trailing
        // text: "12x" uses 2 characters of 3 and is refused.
        if (used != known.size() - colon - 1 || change < 0)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    SQLite::Statement lineage(db, "SELECT first_seq, last_seq FROM sync_lineages WHERE id = ?");
    lineage.bind(1, known.substr(0, colon));
    if (!lineage.executeStep())
        return false;
    // A lineage that ended at 40 accepts 40 and refuses 41, even when later lineages have gone
    // further.
    const long long end = lineage.getColumn(1).isNull() ? highestChange(db) : lineage.getColumn(1).getInt64();
    return change <= end;
}

} // namespace server
