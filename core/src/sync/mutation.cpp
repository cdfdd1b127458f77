/*
 * Describes the "mutations" table once, tying each SQL column to its camelCase name and to the
 * matching members of Mutation and MutationsCompanion. The last line hands this description to
 * KIT_ROW_TABLE under the name mutationsTable.
 */
#include "core/src/sync/mutation.h"

#include "core/src/db/row_table.h"

namespace kit {

namespace {

const RowTable<Mutation, MutationsCompanion>& mutations()
{
    using R = Mutation;
    using C = MutationsCompanion;
    // Built at the first call and shared by later ones. A new column needs a member in both types.
    // The extra last argument of status, attempts and unanswered is SQL text, which is why
    // 'pending' carries its own quotes and 0 is written as a string.
    static const auto table = RowTable<R, C>("mutations", "client_operation_id")
                                  .column("client_operation_id", "clientOperationId", &R::clientOperationId,
                                          &C::clientOperationId)
                                  .column("subject_type", "subjectType", &R::subjectType, &C::subjectType)
                                  .column("operation", "operation", &R::operation, &C::operation)
                                  .column("uuid", "uuid", &R::uuid, &C::uuid)
                                  .column("parent_uuid", "parentUuid", &R::parentUuid, &C::parentUuid)
                                  .column("base_version", "baseVersion", &R::baseVersion, &C::baseVersion)
                                  .column("attributes", "attributes", &R::attributes, &C::attributes)
                                  .column("status", "status", &R::status, &C::status, "'pending'")
                                  .column("result", "result", &R::result, &C::result)
                                  .column("attempts", "attempts", &R::attempts, &C::attempts, "0")
                                  .column("created_at", "createdAt", &R::createdAt, &C::createdAt)
                                  .column("unanswered", "unanswered", &R::unanswered, &C::unanswered, "0");
    return table;
}

} // namespace

KIT_ROW_TABLE(Mutation, MutationsCompanion, mutationsTable, mutations)

} // namespace kit
