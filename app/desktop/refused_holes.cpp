#include "app/desktop/refused_holes.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/db/connection.h"

namespace drelk {

kit::Subscription watchRefusedHoles(Repository& repository, std::function<void(const QSet<QString>&)> onHoles)
{
    return repository.database.watch<QSet<QString>>(
        {QStringLiteral("mutations")},
        [](kit::Connection& c) {
            QSet<QString> holes;
            c.query("SELECT uuid FROM mutations WHERE subject_type = 'geo_subsurface_locations' AND operation = "
                    "'create' AND status <> 'pending'",
                    {}, [&holes](const kit::SqlRow& row) { holes.insert(row.text("uuid")); });
            return holes;
        },
        std::move(onHoles));
}

} // namespace drelk
