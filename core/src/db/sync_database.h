#pragma once
// The database the core's sync machinery works on: one that holds the core tables beside
// the program's own, lists all its tables in a fixed order, and runs transactions.

#include "core/src/db/database.h"
#include "core/src/db/table.h"

#include <vector>

namespace kit {

class SyncDatabase : public Database {
public:
    using Database::Database;
    // Every table of the schema, in the order they are created, cleared and forgotten.
    virtual const std::vector<const TableInfo*>& allTables() const = 0;
};

// Drops every table of the list, in its order, so that a schema creation that stopped
// half-way leaves nothing behind for the next one to trip on.
void discardUnfinishedCreation(Connection& connection, const std::vector<const TableInfo*>& tables);

} // namespace kit
