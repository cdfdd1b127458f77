/*
 * Carries a site plan between this computer's stores and the project's synced documents. push and
 * pull both start from planDocuments and work with the first document it lists, so they agree on
 * which one counts. push ends by noting the sent uuid under syncedKey; pull uses that note, when
 * no document is left, to tell a plan removed elsewhere from one never sent. The services hold
 * references, so both ask alive after every wait before touching them again.
 */
#include "app/sitemap/plan/site_plan_sync.h"

#include "app/data/repository.h"
#include "core/src/db/core_tables.h"
#include "app/sitemap/plan/plan_image.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"

#include <QCoroFuture>
#include <QPromise>
#include <QtConcurrentRun>
#include <memory>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

QString syncedKey(const QString& projectUuid)
{
    return QStringLiteral("drelk.siteplan.synced.") + projectUuid;
}

// The project's site plan documents in name order, from the first emission of the watch;
// nothing when the watch ended without one (the repository went first).
QCoro::Task<std::optional<std::vector<SectionOnDevice>>> planDocuments(Repository& repository, QString projectUuid)
{
    // Shared because the watch's callback holds it as well as this coroutine.
    auto promise = std::make_shared<QPromise<std::vector<SectionOnDevice>>>();
    QFuture<std::vector<SectionOnDevice>> future = promise->future();
    promise->start();
    kit::Subscription watch = repository.watchSections(
        projectUuid, SitePlanSync::kind, [promise](const std::vector<SectionOnDevice>& sections) {
            // The watch may emit again before it is dropped; only the first list counts, and a
            // finished promise takes no more results.
            if (promise->future().isFinished())
                return;
            promise->addResult(sections);
            promise->finish();
        });
    co_await future;
    // None and an empty list mean different things to the callers: none makes them stop, while an
    // empty list lets push create a document and pull remove the local plan.
    if (future.isCanceled() || future.resultCount() == 0)
        co_return std::nullopt;
    co_return future.result();
}

} // namespace

namespace SitePlanSync {

QCoro::Task<> push(SitePlanServices services, QString projectUuid, std::optional<SitePlan> plan)
{
    auto documentsTask = planDocuments(services.repository, projectUuid);
    const std::optional<std::vector<SectionOnDevice>> found = co_await std::move(documentsTask);
    if (!services.alive())
        co_return;
    if (!found)
        co_return;
    const std::vector<SectionOnDevice>& documents = *found;
    if (!plan) {
        // Deletes all the documents, not just the first, since any one left over would be the
        // first in the next pull and bring the plan back.
        for (const SectionOnDevice& document : documents) {
            auto remove = services.repository.deleteSection(document.uuid());
            co_await std::move(remove);
            if (!services.alive())
                co_return;
        }
        // The note goes only after the last deletion, so a run that stops midway still has it.
        auto forget = services.deviceStore.write(syncedKey(projectUuid), std::nullopt);
        co_await std::move(forget);
        if (!services.alive())
            co_return;
        co_return;
    }
    auto read = services.repository.photoFile(plan->uuid);
    const std::optional<kit::PhotoFile> stored = co_await std::move(read);
    if (!services.alive())
        co_return;
    if (!stored)
        co_return;
    auto shrink = forSync(stored->bytes);
    const QByteArray sent = co_await std::move(shrink);
    if (!services.alive())
        co_return;
    // pull looks for "plan" and "image" under these same names. JSON text cannot hold raw bytes,
    // and Base64 adds a third: 1,300,000 bytes become 1,733,336 characters.
    const Json document{{"schema", kit::toStdString(schema)},
                        {"plan", plan->toJson()},
                        {"image", sent.toBase64().toStdString()}};
    // An existing document is overwritten in place, so repeated pushes do not pile up documents.
    if (documents.empty()) {
        auto create = services.repository.createSection(projectUuid, document, plan->name, kind);
        co_await std::move(create);
        if (!services.alive())
            co_return;
    } else {
        auto save = services.repository.saveSection(documents.front().uuid(), document, plan->name);
        co_await std::move(save);
        if (!services.alive())
            co_return;
    }
    // Noted only once the document is written. If the note came first and the write failed, the
    // next pull would find a matching note without a document and delete the user's plan.
    auto remember = services.deviceStore.write(syncedKey(projectUuid), plan->uuid);
    co_await std::move(remember);
    if (!services.alive())
        co_return;
    services.scheduleSync();
}

QCoro::Task<std::optional<SitePlan>> pull(SitePlanServices services, QString projectUuid)
{
    auto documentsTask = planDocuments(services.repository, projectUuid);
    const std::optional<std::vector<SectionOnDevice>> found = co_await std::move(documentsTask);
    if (!services.alive())
        co_return std::nullopt;
    if (!found)
        co_return std::nullopt;
    const std::vector<SectionOnDevice>& documents = *found;
    // No document is left: either the plan was removed elsewhere or it was never sent, and the
    // note decides.
    if (documents.empty()) {
        auto readSynced = services.deviceStore.read(syncedKey(projectUuid));
        const std::optional<QString> synced = co_await std::move(readSynced);
        if (!services.alive())
            co_return std::nullopt;
        // Without a note the local plan has not been sent from here, so it is left alone.
        if (!synced)
            co_return std::nullopt;
        auto loadLocal = SitePlan::load(services.deviceStore, projectUuid);
        const std::optional<SitePlan> local = co_await std::move(loadLocal);
        if (!services.alive())
            co_return std::nullopt;
        // Only the very plan that was synced is removed. If the note says "a" and the local plan
        // is "b", the user has put in another one since, and it stays.
        if (local && local->uuid == *synced) {
            // The image goes before the record, because the record holds the uuid needed to find
            // it; after a stop in between, record and note are still there and the next pull
            // repeats both steps.
            auto removeImage = services.repository.deleteBlob(local->uuid);
            co_await std::move(removeImage);
            if (!services.alive())
                co_return std::nullopt;
            auto removePlan = SitePlan::save(services.deviceStore, projectUuid, std::nullopt);
            co_await std::move(removePlan);
            if (!services.alive())
                co_return std::nullopt;
        }
        // Dropped last, and also when the local plan was kept, so later pulls end at the missing
        // note.
        auto forget = services.deviceStore.write(syncedKey(projectUuid), std::nullopt);
        co_await std::move(forget);
        if (!services.alive())
            co_return std::nullopt;
        co_return std::nullopt;
    }
    const Json document = documents.front().document();
    std::optional<SitePlan> plan;
    try {
        plan = SitePlan::fromJson(kit::mapAt(document, "plan"));
    } catch (const std::exception&) {
        co_return std::nullopt; // a plan record of another shape is left to its maker
    }
    const auto image = document.find("image");
    // The image text is required even if the bytes are already stored here; without it nothing
    // local is changed.
    if (!plan || image == document.end() || !image->is_string())
        co_return std::nullopt;
    auto read = services.repository.photoFile(plan->uuid);
    const std::optional<kit::PhotoFile> stored = co_await std::move(read);
    if (!services.alive())
        co_return std::nullopt;
    // Stored bytes win over the received ones: on the computer that sent the plan they are the
    // full picture, while the document may carry only a shrunken JPEG.
    if (!stored) {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(image->get<std::string>()));
        // The size is the plan record's, in whose pixels the anchors are counted; the bytes
        // themselves may have fewer.
        auto store = services.repository.saveBlob(plan->uuid, bytes, plan->height, plan->width);
        co_await std::move(store);
        if (!services.alive())
            co_return std::nullopt;
    }
    // Saved after the image, so a plan record written here already has its picture, and the note
    // follows last, as in push.
    auto save = SitePlan::save(services.deviceStore, projectUuid, plan);
    co_await std::move(save);
    if (!services.alive())
        co_return std::nullopt;
    auto remember = services.deviceStore.write(syncedKey(projectUuid), plan->uuid);
    co_await std::move(remember);
    if (!services.alive())
        co_return std::nullopt;
    co_return plan;
}

QCoro::Task<QByteArray> forSync(QByteArray bytes)
{
    // The lambda holds its own copy of the byte array, so the worker does not depend on this
    // coroutine's frame; the calling thread is free while the picture is decoded and encoded.
    QFuture<QByteArray> shrunk = QtConcurrent::run([bytes] { return shrinkForSync(bytes); });
    co_await shrunk;
    co_return shrunk.result();
}

} // namespace SitePlanSync

} // namespace drelk
