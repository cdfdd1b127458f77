#pragma once
// The first value of a repository stream, awaited; the stream ends with it.

#include "app/data/repository.h"

#include <QCoroTask>

namespace drelk {

QCoro::Task<std::optional<LocationOnDevice>> firstLocation(Repository& repository, QString holeUuid);
QCoro::Task<std::vector<LocationOnDevice>> firstLocations(Repository& repository, QString investigationUuid);
QCoro::Task<Repository::HolesByInvestigation> firstHoles(Repository& repository);
QCoro::Task<kit::Json> firstRecords(Repository& repository, QString holeUuid);
QCoro::Task<std::vector<FieldSheet>> firstFieldSheets(Repository& repository, QString holeUuid);

} // namespace drelk
