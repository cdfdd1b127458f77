#pragma once
// The services object: everything the pages reach for the life of the program — the
// session, the server's database, the sync engine, the repository, the storage status,
// the reference data and the hole claims — and the notifier through which a link asks
// the desktop window to open a hole.

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kit {
class Api;
class MediaUploader;
class Session;
class StorageStatus;
class SyncEngine;
}

namespace drelk {

class AppDatabase;
class ClaimKeeper;
class HeldElsewhereWatch;
class LogSyncAdapter;
class PhotoUploader;
class ReferenceStore;
class Repository;

// The sync engine of the program with the parts it is made of, kept together.
struct LogSyncParts {
    std::unique_ptr<QNetworkAccessManager> mediaClient;
    std::unique_ptr<QNetworkAccessManager> photoClient;
    std::unique_ptr<kit::MediaUploader> media;
    std::unique_ptr<PhotoUploader> photos;
    std::unique_ptr<LogSyncAdapter> adapter;
    std::unique_ptr<kit::SyncEngine> engine;
    LogSyncParts();
    LogSyncParts(LogSyncParts&&) noexcept;
    ~LogSyncParts();
};

LogSyncParts logSyncEngine(AppDatabase& database, kit::Api& api);

class AppServices : public QObject {
    Q_OBJECT
public:
    static inline const QString referenceUnreadable =
        QStringLiteral("The server's reference data could not be read; the last good copy stays in use.");

    // Builds the services over the session made at start-up and the prepared database.
    static QCoro::Task<std::unique_ptr<AppServices>> create(kit::Session& session,
        std::unique_ptr<AppDatabase> database);
    ~AppServices() override;

    kit::Session& session() const { return session_; }
    AppDatabase& database() const { return *database_; }
    kit::SyncEngine& sync() const { return *sync_.engine; }
    Repository& repository() const { return *repository_; }
    kit::StorageStatus& storage() const { return *storage_; }
    ReferenceStore& reference() const { return *reference_; }
    ClaimKeeper& claims() const { return *claims_; }
    // Asks for a run every half minute while a hole here is held by another device.
    HeldElsewhereWatch& heldElsewhere() const { return *heldElsewhere_; }

    // The uuid of a hole a link asks the desktop window to open; empty when made.
    const std::optional<QString>& linkedHole() const { return linkedHole_; }
    void setLinkedHole(std::optional<QString> uuid);

    // Set when the stored reference data could not be read, or the server sent a document
    // that the engine refused; none otherwise.
    const std::optional<QString>& referenceProblem() const { return referenceProblem_; }

    // Reads the engine's stored reference data into the reference store. A document that
    // does not read keeps the data the store holds and sets `referenceProblem`.
    QCoro::Task<> loadReference();

signals:
    void linkedHoleChanged();
    void referenceProblemChanged();

private:
    AppServices(kit::Session& session, std::unique_ptr<AppDatabase> database, LogSyncParts sync,
        std::unique_ptr<Repository> repository, std::unique_ptr<kit::StorageStatus> storage,
        std::unique_ptr<ReferenceStore> reference, std::unique_ptr<class EngineForClaims> engineForClaims,
        std::unique_ptr<ClaimKeeper> claims);
    void followDeviceUuid();
    void loadReferenceDetached();
    void setReferenceProblem(std::optional<QString> problem);

    kit::Session& session_;
    std::unique_ptr<AppDatabase> database_;
    LogSyncParts sync_;
    std::unique_ptr<Repository> repository_;
    std::unique_ptr<kit::StorageStatus> storage_;
    std::unique_ptr<ReferenceStore> reference_;
    std::unique_ptr<class EngineForClaims> engineForClaims_;
    std::unique_ptr<ClaimKeeper> claims_;
    std::unique_ptr<HeldElsewhereWatch> heldElsewhere_;
    std::optional<QString> linkedHole_;
    std::optional<QString> referenceProblem_;
};

} // namespace drelk
