#pragma once
// The one object through which pages read, watch and write the program's rows.
//
// Writes: each is one transaction that writes the row (dirty, updated-at stamped in UTC)
// and queues its mutation, so that a failure leaves neither. A new photo or field sheet
// queues nothing (the photo uploader sends it); stored images are written without a
// mutation. The repository never schedules a sync: its callers do. A write under a hole
// reports the hole through `onEdited` after it has committed, without waiting.
//
// Streams: each emits its answer at once and again after every commit that touched one
// of the tables it watches (and its answer changed); destroying the subscription ends it.

#include "app/data/rows_on_device.h"
#include "app/db/app_tables.h"
#include "core/src/db/subscription.h"
#include "core/src/json_fwd.h"
#include "core/src/sync/mutation.h"

#include <QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Clock;
class MutationQueue;
struct PhotoFile;
}

namespace drelk {

class AppDatabase;
class DcpOnHole;
class TerrainSurface;
struct SiteAlignment;
struct SiteBoundary;
struct SiteOverlay;

// Subject types of queued changes.
namespace Subjects {
inline constexpr const char* projects = "projects";
inline constexpr const char* investigations = "geo_subsurface_investigations";
inline constexpr const char* locations = "geo_subsurface_locations";
inline constexpr const char* photos = "geo_subsurface_photos";
inline constexpr const char* fieldSheets = "geo_subsurface_references";
inline constexpr const char* dcpTests = "geo_subsurface_dcp_tests";
inline constexpr const char* sections = "desktop_sections";
// "geo_subsurface_" followed by the record type.
QString record(const QString& recordType);
} // namespace Subjects

// The 17 record kinds in the order the record streams list them.
const QStringList& recordKindOrder();

struct CreatedProject {
    QString log;
    QString project;
};

struct LogDefaults {
    std::optional<QString> coordinateSystem;
    std::optional<QString> datum;
};

// Named arguments of `createDcp`.
struct DcpInput {
    std::vector<int> blows{};
    QString notes{};
    bool refusal = false;
    QString soilType{};
    double preDrillDepth = 0;
    std::optional<QDateTime> testedAt{};
};

struct RowWrite;

class Repository {
public:
    Repository(AppDatabase& database, kit::MutationQueue& queue, QString deviceUuid, kit::Clock& clock);

    AppDatabase& database;
    kit::MutationQueue& queue;
    QString deviceUuid;
    std::function<void(const QString& holeUuid)> onEdited;

    // --- records ---
    QCoro::Task<QString> saveRecord(kit::Json attributes, QString holeUuid, QString recordType,
                                    std::optional<QString> uuid = std::nullopt, bool makeSamples = true);
    QCoro::Task<void> deleteRecord(QString uuid);
    // In one transaction: deletes the hole's records of these uuids (those it holds) and
    // saves each of `added` as a new record of the type, each change queued; a failure
    // leaves every row and the queue as they were. Gives the new records' uuids in order.
    QCoro::Task<QStringList> replaceRecords(QString holeUuid, QString recordType, QStringList removed,
                                            std::vector<kit::Json> added);
    // The writes in order, all in one transaction, each row stamped and its change queued:
    // a failure, or `cancelled` found set between two writes, rolls every one of them back
    // (the latter fails with RowWritesCancelled). `written` counts the writes made so far,
    // for a progress bar; both are read on the database worker. Records are saved without
    // automatic samples; a hole to update that is not here fails the whole run.
    QCoro::Task<void> writeRows(QString investigationUuid, std::vector<RowWrite> writes,
                                std::shared_ptr<std::atomic<bool>> cancelled, std::shared_ptr<std::atomic<int>> written);

    // --- reads and streams ---
    QCoro::Task<std::optional<Investigation>> investigation(QString uuid);
    kit::Subscription watchProjects(std::function<void(const std::vector<ProjectOnDevice>&)> onValue);
    kit::Subscription watchLocation(QString holeUuid, std::function<void(const std::optional<LocationOnDevice>&)> onValue);
    // Hole uuid → record type → record documents (with "uuid"), in the order read. With
    // no holes it gives one empty map and nothing more.
    kit::Subscription watchRecordsOf(QStringList holeUuids, QStringList recordTypes,
                                     std::function<void(const kit::Json&)> onValue);
    // Record type → documents (with "uuid" and "_dirty", and "_review" true on a record whose
    // change waits in the sync review) sorted by depth; every kind present.
    kit::Subscription watchAllRecords(QString holeUuid, std::function<void(const kit::Json&)> onValue);
    using HolesByInvestigation = std::vector<std::pair<QString, std::vector<LocationOnDevice>>>;
    kit::Subscription watchHoles(std::function<void(const HolesByInvestigation&)> onValue);
    kit::Subscription watchLocations(QString investigationUuid,
                                     std::function<void(const std::vector<LocationOnDevice>&)> onValue);
    kit::Subscription watchInvestigations(std::function<void(const std::vector<InvestigationOnDevice>&)> onValue);
    kit::Subscription watchHoleCounts(std::function<void(const std::vector<std::pair<QString, HoleCounts>>&)> onValue);
    kit::Subscription watchDeepestRecords(std::function<void(const std::vector<std::pair<QString, double>>&)> onValue);
    kit::Subscription watchPhotos(QString holeUuid, std::function<void(const std::vector<Photo>&)> onValue);
    kit::Subscription watchFieldSheets(QString holeUuid, std::function<void(const std::vector<FieldSheet>&)> onValue);
    kit::Subscription watchDcpTests(QString holeUuid, std::function<void(const std::vector<DcpOnHole>&)> onValue);
    kit::Subscription watchSections(QString projectUuid, std::optional<QString> kind,
                                    std::function<void(const std::vector<SectionOnDevice>&)> onValue);
    using SectionsByProject = std::vector<std::pair<QString, std::vector<SectionOnDevice>>>;
    kit::Subscription watchAllSections(std::function<void(const SectionsByProject&)> onValue);
    kit::Subscription watchSection(QString uuid, std::function<void(const std::optional<SectionOnDevice>&)> onValue);
    // The project's site documents of one kind read as their models, in the order of
    // `watchSections`. A document its reader refuses is reported and the emission skipped.
    kit::Subscription watchAlignments(QString projectUuid, std::function<void(const std::vector<SiteAlignment>&)> onValue);
    kit::Subscription watchSurfaces(QString projectUuid, std::function<void(const std::vector<TerrainSurface>&)> onValue);
    kit::Subscription watchBoundaries(QString projectUuid, std::function<void(const std::vector<SiteBoundary>&)> onValue);
    kit::Subscription watchOverlays(QString projectUuid, std::function<void(const std::vector<SiteOverlay>&)> onValue);

    // --- projects, investigations and holes ---
    QCoro::Task<CreatedProject> createProject(kit::Json projectFields, kit::Json investigationFields);
    static kit::Json projectDocument(const kit::Json& current, const kit::Json& fields);
    QCoro::Task<void> updateProject(QString uuid, kit::Json fields);
    // Like `updateProject`, with the changes made from the stored document inside the
    // transaction that writes them, so that nothing committed in between is overwritten.
    // `changesOf` runs on the database worker and must only read its argument.
    QCoro::Task<void> updateProjectWith(QString uuid, std::function<kit::Json(const kit::Json& document)> changesOf);
    QCoro::Task<void> archiveProject(QString uuid);
    QCoro::Task<long long> unsentUnderProject(QString uuid);
    QCoro::Task<LogDefaults> lastLogDefaults();
    QCoro::Task<QString> createLog(QString projectUuid, kit::Json fields);
    QCoro::Task<void> updateLog(QString uuid, kit::Json fields);
    QCoro::Task<QString> createLocation(QString investigationUuid, kit::Json fields,
                                        std::optional<QString> uuid = std::nullopt);
    // Several new holes of the investigation in one transaction, in order; a failure
    // makes none. Gives their uuids.
    QCoro::Task<QStringList> createLocations(QString investigationUuid, std::vector<kit::Json> holes);
    QCoro::Task<void> updateLocation(QString uuid, kit::Json fields);
    // Sets values at dotted keys ("borehole_data.driller") of the hole as stored when the
    // write runs, so a nested map keeps the entries another change gave it meanwhile; no
    // value removes a nested entry and leaves a top-level key with null. The top-level
    // values so made are queued. Nothing is written for no changes.
    using KeyedChanges = std::vector<std::pair<QString, std::optional<kit::Json>>>;
    QCoro::Task<void> updateLocationKeys(QString uuid, KeyedChanges changes);
    QCoro::Task<QString> saveLocation(kit::Json fields, QString investigationUuid, QString holeUuid);
    // Deletes a hole that never reached the server and has no records, with its photos,
    // field sheets, DCP tests, stored images and their queued changes.
    QCoro::Task<void> deleteUnsentLocation(QString uuid);

    // --- photos, field sheets, DCP tests and stored images ---
    QCoro::Task<std::optional<kit::PhotoFile>> photoFile(QString uuid);
    QCoro::Task<void> saveBlob(QString uuid, QByteArray bytes, long long height, long long width);
    QCoro::Task<void> deleteBlob(QString uuid);
    QCoro::Task<QString> addPhoto(QString holeUuid, QByteArray bytes, kit::Json document, long long height, long long width);
    QCoro::Task<void> updatePhoto(QString uuid, kit::Json fields);
    QCoro::Task<void> deletePhoto(QString uuid);
    QCoro::Task<QString> addFieldSheet(QString holeUuid, QByteArray bytes, long long height, QString title, long long width);
    QCoro::Task<void> updateFieldSheet(QString uuid, kit::Json fields);
    QCoro::Task<void> deleteFieldSheet(QString uuid);
    QCoro::Task<std::optional<QByteArray>> fieldSheetBytes(QString uuid);
    QCoro::Task<QString> createDcp(LocationOnDevice hole, DcpInput input);
    QCoro::Task<void> deleteUnsentDcp(QString uuid);

    // --- site documents ---
    QCoro::Task<QString> createSection(QString projectUuid, kit::Json document, QString name,
                                       QString kind = QStringLiteral("section"));
    QCoro::Task<void> saveSection(QString uuid, kit::Json document, std::optional<QString> name = std::nullopt);
    QCoro::Task<void> deleteSection(QString uuid);

    // --- conflicts ---
    // Queues the change again on the server's version, or on its own base version when the
    // verdict gives none. Changes of the row queued after it stay over it.
    QCoro::Task<void> keepMine(kit::Mutation mutation);
    // Queues the change again on its own base version, as keepMine does otherwise.
    QCoro::Task<void> tryAgain(kit::Mutation mutation);
    // The row takes the server's copy and the mutation is dropped. Without the server's
    // copy the row is marked clean and the next pull is a full one, which brings it.
    QCoro::Task<void> takeTheirs(kit::Mutation mutation);

private:
    void edited(const QString& holeUuid) const;
    QCoro::Task<void> queueAgain(kit::Mutation mutation, std::optional<long long> baseVersion);
    kit::Clock& clock_;
};

} // namespace drelk
