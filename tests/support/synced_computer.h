#pragma once

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace drelk::test {

// One computer of a test with two or more: its own database, signed in to the local
// server, with the sync parts wired as the services object wires them.
struct SyncedComputer {
    SyncedComputer(const testing_support::LocalServer& server, const QString& email)
        : database(folder.filePath("device.sqlite"))
        , deviceUuid(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , api(server.origin())
        , media(api, mediaClient)
        , photos(database, media, photoClient)
        , adapter(database, photos, kit::Clock::system())
        , engine(database, api, adapter, kit::Clock::system())
        , repository(database, engine.queue(), deviceUuid, kit::Clock::system())
    {
        api.token = server.signIn(email, deviceUuid);
        adapter.setEngine(engine);
        testing_support::awaitTask(database.ready());
    }
    // One sync run, which must end without an error.
    void sync()
    {
        testing_support::awaitTask(engine.sync());
        EXPECT_FALSE(engine.lastError()) << engine.lastError()->toStdString();
    }

    QTemporaryDir folder;
    AppDatabase database;
    QString deviceUuid;
    kit::Api api;
    QNetworkAccessManager mediaClient;
    QNetworkAccessManager photoClient;
    kit::MediaUploader media;
    PhotoUploader photos;
    LogSyncAdapter adapter;
    kit::SyncEngine engine;
    Repository repository;
};

} // namespace drelk::test
