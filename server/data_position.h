#pragma once
// Where the server's data stands, so that a device can tell a server put back from a backup
// (or one that lost its last commits) from the one it synced with. Every start of the
// server begins a lineage, a random identity, and ends the one before at the highest change
// its data holds. A position is "<lineage>:<change>"; a device that holds one the data never
// went through (a lineage it does not know, or past where that lineage ended) has pulled or
// pushed changes this server no longer has, and is told to send again what it lacks.
#include <string>

namespace SQLite {
class Database;
}

namespace server {

// Makes the table when missing, ends the lineage that was current and begins a new one.
void beginLineage(SQLite::Database& db);
// The position now: the current lineage and the highest change of the data.
std::string currentPosition(SQLite::Database& db);
// Whether the data went through the position `known` (as a device holds it).
bool wentThrough(SQLite::Database& db, const std::string& known);

} // namespace server
