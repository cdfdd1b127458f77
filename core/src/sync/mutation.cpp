#include "core/src/sync/mutation.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace kit {

namespace {

Json optionalText(const std::optional<QString>& value) { return value ? Json(toStdString(*value)) : Json(); }

} // namespace

Mutation Mutation::read(const SqlRow& row)
{
    return {.clientOperationId = row.text("client_operation_id"),
            .subjectType = row.text("subject_type"),
            .operation = row.text("operation"),
            .uuid = row.text("uuid"),
            .parentUuid = row.optionalText("parent_uuid"),
            .baseVersion = row.optionalInteger("base_version"),
            .attributes = row.text("attributes"),
            .status = row.text("status"),
            .result = row.optionalText("result"),
            .attempts = row.integer("attempts"),
            .createdAt = row.time("created_at")};
}

Json Mutation::toJson() const
{
    return {{"clientOperationId", toStdString(clientOperationId)},
            {"subjectType", toStdString(subjectType)},
            {"operation", toStdString(operation)},
            {"uuid", toStdString(uuid)},
            {"parentUuid", optionalText(parentUuid)},
            {"baseVersion", baseVersion ? Json(*baseVersion) : Json()},
            {"attributes", toStdString(attributes)},
            {"status", toStdString(status)},
            {"result", optionalText(result)},
            {"attempts", attempts},
            {"createdAt", createdAt.toMSecsSinceEpoch()}};
}

QString Mutation::toString() const { return describeRow("Mutation", toJson()); }

Assignments MutationsCompanion::assignments() const
{
    Assignments out;
    clientOperationId.addTo(out, "client_operation_id");
    subjectType.addTo(out, "subject_type");
    operation.addTo(out, "operation");
    uuid.addTo(out, "uuid");
    parentUuid.addTo(out, "parent_uuid");
    baseVersion.addTo(out, "base_version");
    attributes.addTo(out, "attributes");
    status.addTo(out, "status");
    result.addTo(out, "result");
    attempts.addTo(out, "attempts");
    createdAt.addTo(out, "created_at");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

} // namespace kit
