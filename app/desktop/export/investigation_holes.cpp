/*
 * Reads the holes of several investigations in turn by taking the first value of a watch on the
 * repository for each.
 */
#include "app/desktop/export/investigation_holes.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"

namespace drelk {

QCoro::Task<std::vector<LocationOnDevice>> holesOfInvestigations(Repository& repository, QStringList investigations)
{
    std::vector<LocationOnDevice> holes;
    for (const QString& investigation : investigations) {
        auto reading = firstEmission<std::vector<LocationOnDevice>>(
            repository.database, [&](std::function<void(const std::vector<LocationOnDevice>&)> onValue) {
                return repository.watchLocations(investigation, std::move(onValue));
            });
        const std::vector<LocationOnDevice> found = co_await std::move(reading);
        // Appending after each await keeps the order of the given list; an investigation named
        // twice contributes its holes twice.
        holes.insert(holes.end(), found.begin(), found.end());
    }
    co_return holes;
}

} // namespace drelk
