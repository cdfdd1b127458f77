/*
 * Restores the open tabs from the device store at start and writes them back on each later change.
 * restore() first hands the stored JSON to the documents controller, then shows the documents with
 * held rows that are not open yet, and only at its end connects keepTabs() to the controller's
 * changes.
 */
#include "app/desktop/tab_store.h"

#include "app/desktop/documents_controller.h"
#include "core/src/db/database_file.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QPointer>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace drelk {

TabStore::TabStore(kit::DeviceStore& store, QString key, DocumentsController& documents, Exists exists,
    HeldRows heldRows, QObject* parent)
    : QObject(parent), store_(store), key_(std::move(key)), documents_(documents), exists_(std::move(exists)),
      heldRows_(std::move(heldRows))
{
}

QString TabStore::keyFor(const QString& origin)
{
    return QStringLiteral("drelk.open_tabs.") + kit::databaseNameFor(QUrl(origin));
}

QCoro::Task<> TabStore::restore()
{
    if (started_)
        co_return;
    // Set before the first wait, so a second call made while the store is still being read also
    // returns at once.
    started_ = true;
    QPointer<TabStore> self(this);
    auto reading = store_.read(key_);
    const std::optional<QString> stored = co_await std::move(reading);
    if (!self)
        co_return;
    try {
        if (stored)
            documents_.restore(kit::parseJson(kit::toStdString(*stored)), exists_);
        auto asking = heldRows_();
        const std::vector<DesktopDocument> held = co_await std::move(asking);
        for (const auto& document : held) {
            // Checks again after the wait for the held rows and after each document shown; the
            // check below the try block covers an empty list.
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
    // Connected last, so the changes made by restoring do not write a half-restored list.
    connect(&documents_, &DocumentsController::changed, this, &TabStore::keepTabs);
}

void TabStore::keepTabs()
{
    // Writes the whole list each time, without waiting for the write to finish.
    kit::runDetached(store_.write(key_, kit::toQString(kit::dumpJson(documents_.toJson()))), "storing the open tabs");
}

} // namespace drelk
