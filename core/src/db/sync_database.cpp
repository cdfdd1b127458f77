/*
 * Drops the listed tables in order, one script each; a table that does not exist is skipped.
 */
#include "core/src/db/sync_database.h"

namespace kit {

void discardUnfinishedCreation(Connection& connection, const std::vector<const TableInfo*>& tables)
{
    for (const TableInfo* table : tables)
        connection.executeScript((std::string("DROP TABLE IF EXISTS \"") + table->name + "\"").c_str());
}

} // namespace kit
