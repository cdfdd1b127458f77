#pragma once
// A computer of the page benchmarks that cannot reach its server (every sync goes offline
// at once): a device store in memory, a session, and the program's services over a new
// database in a folder of its own.

#include "app/db/app_database.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/device_store.h"
#include "core/src/session.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

namespace drelk::bench {

struct OfflineComputer {
    QTemporaryDir folder;
    kit::MemoryDeviceStore store;
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    kit::Session session{api, store};
    std::unique_ptr<AppServices> services = testing_support::awaitTask(
        AppServices::create(session, std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("device.sqlite")))));
};

// Runs events until `done` holds, at most two minutes.
template <class F> bool waitUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace drelk::bench
