#pragma once
// The registry of open grids: one `GridHandle` per grid document (a hole's table of one
// record type, a project's holes, a project-wide table of one record type), fed from the
// repository's streams, refreshed when the reference data changes, and with its held
// rows kept in the local database under the document's id, so they come back when the
// document is opened again, in this or a later run.

#include "app/data/server_request.h"
#include "app/grid/open/grid_handle.h"
#include "app/grid/open/held_rows_store.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit {
class DeviceStore;
class SyncEngine;
}

namespace drelk {

class AppDatabase;
class LabResultsService;
class ReferenceStore;
class Repository;

// What opens a grid. `id` names the document; `document` is its JSON form, kept with
// its held rows. `of` needs `locationUuid` and `recordType`, `projectTable` needs
// `projectUuid` and `recordType`, `holes` needs `projectUuid`; `view` is optional.
struct GridDocument {
    QString id{};
    Json document{};
    std::optional<QString> locationUuid{};
    std::optional<QString> projectUuid{};
    std::optional<QString> recordType{};
    std::optional<QString> view{};
};

// The parts of the services object the grids reach.
struct GridHandlesServices {
    Repository& repository;
    kit::SyncEngine& sync;
    ReferenceStore& reference;
    AppDatabase& database;
    // Reaches the server for the laboratory results of the samples grids.
    ServerRequest request;
};

class GridHandles {
public:
    GridHandles(GridHandlesServices services, kit::DeviceStore& deviceStore);
    ~GridHandles();
    GridHandles(const GridHandles&) = delete;
    GridHandles& operator=(const GridHandles&) = delete;

    // Shows the refusals the grid stores report; none until set.
    std::function<void(const QString&)> onNotice;

    // Each returns the open handle of the document's id, or builds, keeps and returns a
    // new one at once, before any feed delivered (see `GridHandle::ready`).
    GridHandle& of(const GridDocument& document);
    GridHandle& projectTable(const GridDocument& document);
    GridHandle& holes(const GridDocument& document);

    // The open handle of that document id, or null; opens nothing.
    GridHandle* existing(const QString& documentId) const;
    // Removes and disposes the handle of that id; nothing when none is open.
    void close(const QString& documentId);
    // Commits every open grid, one after the other in the order opened; the sum of the
    // rows that stay held.
    QCoro::Task<int> commitAll();
    // The documents that have held rows in the local database.
    QCoro::Task<std::vector<HeldDocument>> withHeldRows();
    // Disposes every open handle in the order opened, then the laboratory results.
    void dispose();

    LabResultsService& labService() const { return *labService_; }
    // The ids of the open grids, in the order opened.
    QStringList ids() const;

private:
    struct Feeds;
    GridHandle& keep(const GridDocument& document, std::unique_ptr<GridHandle> handle);
    void keepHeld(GridHandle& handle, const GridDocument& document);

    GridHandlesServices services_;
    kit::DeviceStore& deviceStore_;
    std::unique_ptr<LabResultsService> labService_;
    HeldRowsStore held_;
    std::vector<std::pair<QString, std::unique_ptr<GridHandle>>> grids_;
};

} // namespace drelk
