#include "app/services.h"

#include "app/data/repository.h"
#include "app/data/server_request.h"
#include "app/db/app_database.h"
#include "app/log/reference_store.h"
#include "app/sync/claim_keeper.h"
#include "app/sync/engine_for_claims.h"
#include "app/sync/held_elsewhere_watch.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/session.h"
#include "core/src/storage_status.h"
#include "app/widgets/settings/sign_out_with_care.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/origin_watch.h"
#include "core/src/sync/sync_engine.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace drelk {

LogSyncParts::LogSyncParts() = default;
LogSyncParts::LogSyncParts(LogSyncParts&&) noexcept = default;
LogSyncParts::~LogSyncParts()
{
    // The engine goes first: it holds the adapter, which holds the uploaders.
    engine.reset();
    adapter.reset();
    photos.reset();
    media.reset();
}

LogSyncParts logSyncEngine(AppDatabase& database, kit::Api& api)
{
    LogSyncParts parts;
    parts.mediaClient = std::make_unique<QNetworkAccessManager>();
    parts.photoClient = std::make_unique<QNetworkAccessManager>();
    parts.media = std::make_unique<kit::MediaUploader>(api, *parts.mediaClient);
    parts.photos = std::make_unique<PhotoUploader>(database, *parts.media, *parts.photoClient);
    parts.adapter = std::make_unique<LogSyncAdapter>(database, *parts.photos, kit::Clock::system());
    parts.engine = std::make_unique<kit::SyncEngine>(database, api, *parts.adapter, kit::Clock::system());
    parts.adapter->setEngine(*parts.engine);
    return parts;
}

QCoro::Task<std::unique_ptr<AppServices>> AppServices::create(kit::Session& session,
    std::unique_ptr<AppDatabase> database)
{
    auto storage = std::make_unique<kit::StorageStatus>();
    auto checking = storage->check();
    co_await std::move(checking);
    LogSyncParts sync = logSyncEngine(*database, session.api());
    auto reference = std::make_unique<ReferenceStore>();
    reference->loadBundledSchema();
    auto restoring = sync.engine->restore();
    co_await std::move(restoring);
    sync.engine->watchConnectivity();
    kit::SyncEngine* engine = sync.engine.get();
    session.onSignOut = [engine]() { return engine->clearPulledData(); };
    session.onForget = [engine]() { return engine->forgetEverything(); };
    // Queued changes of any status and photos not yet uploaded outlive a sign-out, and the
    // same account's next sign-in must find them.
    session.unsentChangeCount = [db = database.get()]() { return unsentChangeCount(*db); };
    auto reading = session.deviceUuid();
    const QString deviceUuid = co_await std::move(reading);
    auto repository = std::make_unique<Repository>(*database, engine->queue(), deviceUuid, kit::Clock::system());
    auto engineForClaims = std::make_unique<EngineForClaims>(*engine);
    const QString deviceName = session.account() ? session.account()->deviceName : QStringLiteral("this device");
    auto claims = std::make_unique<ClaimKeeper>(*database, requestVia(session.api()), *engineForClaims, deviceName,
        deviceUuid, kit::Clock::system());
    std::unique_ptr<AppServices> services(new AppServices(session, std::move(database), std::move(sync),
        std::move(repository), std::move(storage), std::move(reference), std::move(engineForClaims),
        std::move(claims)));
    // The reference data the engine last pulled replaces the bundled schema's; one that
    // does not read leaves the bundled schema and says so.
    auto loading = services->loadReference();
    co_await std::move(loading);
    services->followDeviceUuid();
    // A hole held by another device reads free soon after it is given back there.
    services->heldElsewhere_ = std::make_unique<HeldElsewhereWatch>(services->database(), *services->engineForClaims_,
        services->claims(), kit::Clock::system());
    // What waited through a sign-in (the queue a lost sign-in kept) is sent once the user
    // is signed in again, without waiting for an edit or a tap.
    QObject::connect(&session, &kit::Session::changed, services.get(),
        [&session, engine, signedIn = static_cast<bool>(session.account())]() mutable {
            const bool now = static_cast<bool>(session.account());
            if (now && !signedIn)
                engine->scheduleSync(std::chrono::milliseconds(0));
            signedIn = now;
        });
    // Where the platform cannot tell that the network is back, the server's return is probed.
    new kit::OriginWatch(services->sync(), kit::Clock::system(), kit::OriginWatch::connecting(session.api().origin()),
        services.get());
    // A device's claims end with its sign-in: they go back while the token still counts.
    ClaimKeeper* keeper = services->claims_.get();
    session.beforeSignOut = [keeper]() { return keeper->releaseEverything(); };
    co_return services;
}

AppServices::AppServices(kit::Session& session, std::unique_ptr<AppDatabase> database, LogSyncParts sync,
    std::unique_ptr<Repository> repository, std::unique_ptr<kit::StorageStatus> storage,
    std::unique_ptr<ReferenceStore> reference, std::unique_ptr<EngineForClaims> engineForClaims,
    std::unique_ptr<ClaimKeeper> claims)
    : session_(session)
    , database_(std::move(database))
    , sync_(std::move(sync))
    , repository_(std::move(repository))
    , storage_(std::move(storage))
    , reference_(std::move(reference))
    , engineForClaims_(std::move(engineForClaims))
    , claims_(std::move(claims))
{
    connect(sync_.engine.get(), &kit::SyncEngine::changed, this, [this] {
        const auto& outcome = sync_.engine->lastOutcome();
        if (outcome && outcome->referenceRefreshed)
            loadReferenceDetached();
        else if (sync_.adapter->referenceRefused())
            setReferenceProblem(referenceUnreadable);
    });
    ClaimKeeper* keeper = claims_.get();
    repository_->onEdited = [keeper](const QString& holeUuid) { keeper->edited(holeUuid); };
}

AppServices::~AppServices()
{
    // The hooks reach the engine, the database and the keeper, which go with the services.
    session_.beforeSignOut = nullptr;
    session_.onSignOut = nullptr;
    session_.onForget = nullptr;
    session_.unsentChangeCount = nullptr;
    claims_->dispose();
    // Work the repository queued still reads it and the change queue: it runs before they go.
    database_->waitForQueuedWork();
}

void AppServices::loadReferenceDetached()
{
    [](QPointer<AppServices> self) -> QCoro::Task<> {
        auto loading = self->loadReference();
        co_await std::move(loading);
    }(QPointer<AppServices>(this));
}

QCoro::Task<> AppServices::loadReference()
{
    QPointer<AppServices> self(this);
    std::optional<kit::Json> document;
    bool readable = true;
    try {
        auto reading = sync_.engine->reference();
        document = co_await std::move(reading);
    } catch (const std::exception& failure) {
        qWarning("Stored reference data: %s", failure.what());
        readable = false;
    }
    if (!self)
        co_return;
    if (readable) {
        try {
            reference_->replace(document ? *document : kit::Json());
        } catch (const std::exception& failure) {
            qWarning("Reference data: %s", failure.what());
            readable = false;
        }
    }
    setReferenceProblem(readable ? std::nullopt : std::optional<QString>(referenceUnreadable));
}

void AppServices::setReferenceProblem(std::optional<QString> problem)
{
    if (problem == referenceProblem_)
        return;
    referenceProblem_ = std::move(problem);
    emit referenceProblemChanged();
}

void AppServices::followDeviceUuid()
{
    connect(&session_, &kit::Session::changed, this, [this] {
        const auto& account = session_.account();
        if (account && !account->deviceUuid.isEmpty() && account->deviceUuid != repository_->deviceUuid) {
            repository_->deviceUuid = account->deviceUuid;
            claims_->deviceUuid = account->deviceUuid;
        }
    });
}

void AppServices::setLinkedHole(std::optional<QString> uuid)
{
    if (uuid == linkedHole_)
        return;
    linkedHole_ = std::move(uuid);
    emit linkedHoleChanged();
}

} // namespace drelk
