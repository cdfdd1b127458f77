#include "app/desktop/tab_store.h"

#include "app/desktop/documents_controller.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QPointer>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString openTabsKey = QStringLiteral("open_tabs");

} // namespace

TabStore::TabStore(kit::SyncDatabase& database, DocumentsController& documents, Exists exists, HeldRows heldRows,
    QObject* parent)
    : QObject(parent), database_(database), documents_(documents), exists_(std::move(exists)),
      heldRows_(std::move(heldRows))
{
}

QCoro::Task<> TabStore::restore()
{
    if (started_)
        co_return;
    started_ = true;
    QPointer<TabStore> self(this);
    auto reading = kit::readMeta(database_, openTabsKey);
    const std::optional<QString> stored = co_await std::move(reading);
    if (!self)
        co_return;
    try {
        if (stored)
            documents_.restore(kit::parseJson(kit::toStdString(*stored)), exists_);
        auto asking = heldRows_();
        const std::vector<DesktopDocument> held = co_await std::move(asking);
        for (const auto& document : held) {
            if (!self)
                co_return;
            const auto& open = documents_.open();
            if (exists_(document) && std::find(open.begin(), open.end(), document) == open.end())
                documents_.show(document, true);
        }
    } catch (const nlohmann::json::parse_error&) {
        // A broken stored value: nothing more is reopened; the next change replaces it.
    }
    if (!self)
        co_return;
    connect(&documents_, &DocumentsController::changed, this, &TabStore::keepTabs);
}

void TabStore::keepTabs()
{
    kit::runDetached(kit::writeMeta(database_, openTabsKey, kit::toQString(kit::dumpJson(documents_.toJson()))),
        "storing the open tabs");
}

} // namespace drelk
