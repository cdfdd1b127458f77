#pragma once
// Keeps the open tabs of the desktop window in the device's settings under one key per
// server (not in the server's database, which a new sign-in clears): puts them back once
// at start, reopens the tables that have held rows, and from then on
// stores every change of the documents. Nothing is stored before the restore has run, so
// an empty window at start never overwrites the stored tabs.

#include "app/desktop/desktop_document.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <vector>

namespace kit {
class DeviceStore;
}

namespace drelk {

class DocumentsController;

class TabStore : public QObject {
    Q_OBJECT
public:
    // Whether a stored document's hole or project is still on the device.
    using Exists = std::function<bool(const DesktopDocument&)>;
    // The documents that have held rows stored, in their stored order; fails with a JSON
    // parse error when a stored value is not JSON.
    using HeldRows = std::function<QCoro::Task<std::vector<DesktopDocument>>()>;

    // `store` and `documents` must outlive the tab store; `key` names the tabs in `store`.
    TabStore(kit::DeviceStore& store, QString key, DocumentsController& documents, Exists exists, HeldRows heldRows,
        QObject* parent = nullptr);

    // The key of the open tabs of the server at `origin`.
    static QString keyFor(const QString& origin);

    // Runs once (later calls do nothing): reads the stored tabs, restores them, shows the
    // documents with held rows kept, then stores every change. A stored value that is not
    // JSON is ignored and the held-row documents are not reopened in that run. When the
    // store is gone after a wait, it stops quietly.
    QCoro::Task<> restore();
    bool started() const { return started_; }

private:
    void keepTabs();

    kit::DeviceStore& store_;
    QString key_;
    DocumentsController& documents_;
    Exists exists_;
    HeldRows heldRows_;
    bool started_ = false;
};

} // namespace drelk
