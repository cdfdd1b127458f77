// The repository's sections and site documents: their streams and writes.
#include "app/data/repository.h"

#include "app/data/repository_internal.h"

#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/site_overlay.h"
#include "app/log/geometry/terrain_surface.h"
#include "core/src/clock.h"

#include <algorithm>

namespace drelk {

using namespace repository_internal;

namespace {

// Watches the stored sections of one project, of all projects or of one uuid, and creates, saves
// and deletes them. Alignments, surfaces, boundaries and overlays are rows of the same table, told
// apart by the "kind" in their document; their watches filter through `watchSections` and then
// read each row into its model. Lists are ordered by name. Each write changes the row and adds its
// queue entry in one transaction, so the two can't drift apart.
std::vector<SectionOnDevice> sortedSections(std::vector<SectionOnDevice> sections)
{
    // A stable sort, so sections whose names compare equal keep the order in which their rows were
    // read.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return naturalCompare(a.name(), b.name()) < 0; });
    return sections;
}

} // namespace

kit::Subscription Repository::watchSections(QString projectUuid, std::optional<QString> kind,
                                            std::function<void(const std::vector<SectionOnDevice>&)> onValue)
{
    // The query narrows by project only. The kind sits inside the document, so it is checked row
    // by row in the callback.
    return database.desktopSections().watch(
        database, Condition::equals("project_uuid", projectUuid), [kind, onValue](const std::vector<DesktopSection>& rows) {
            std::vector<SectionOnDevice> sections;
            for (const DesktopSection& row : rows) {
                SectionOnDevice section{row};
                // A document without a kind counts as "section": it passes when "section" or no
                // kind is asked for, and is dropped for "surface".
                if (!kind || kit::textOr(section.data(), "kind", QString::fromUtf8("section")) == *kind)
                    sections.push_back(section);
            }
            onValue(sortedSections(std::move(sections)));
        });
}

kit::Subscription Repository::watchAllSections(std::function<void(const SectionsByProject&)> onValue)
{
    return database.desktopSections().watch(database, {}, [onValue](const std::vector<DesktopSection>& rows) {
        SectionsByProject groups;
        for (const DesktopSection& row : rows) {
            // Groups stand in the order their projects first turn up in the rows. A project
            // without sections gets no group.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == row.projectUuid; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {row.projectUuid, {}});
            group->second.push_back(SectionOnDevice{row});
        }
        // Sorting waits until the groups are complete, and orders sections within a project, not
        // the projects themselves.
        for (auto& group : groups)
            group.second = sortedSections(std::move(group.second));
        onValue(groups);
    });
}

kit::Subscription Repository::watchSection(QString uuid, std::function<void(const std::optional<SectionOnDevice>&)> onValue)
{
    return database.desktopSections().watch(database, byUuid(uuid), [onValue](const std::vector<DesktopSection>& rows) {
        // A missing row is reported as an empty value, so a watcher also learns that its section
        // has been deleted.
        onValue(rows.empty() ? std::nullopt : std::optional<SectionOnDevice>(SectionOnDevice{rows.front()}));
    });
}

namespace {

// `watchSections` of one kind, each row read by `Model::fromDocument` from its uuid, name
// and site document.
template <class Model>
kit::Subscription watchModels(Repository& repository, const QString& projectUuid, const char* kind,
                              std::function<void(const std::vector<Model>&)> onValue)
{
    // The callback keeps `kind` as a bare pointer for its log message, so it must outlive the
    // subscription; the string literals passed below do.
    return repository.watchSections(
        projectUuid, QString::fromUtf8(kind), [onValue, kind](const std::vector<SectionOnDevice>& sections) {
            std::vector<Model> models;
            try {
                for (const SectionOnDevice& section : sections)
                    models.push_back(Model::fromDocument(section.uuid(), section.name(), section.document()));
            } catch (const std::exception& failure) {
                // One unreadable document holds back the whole update. If the second of three
                // surfaces throws, `onValue` isn't called and the watcher keeps the list it last
                // received.
                qWarning("A stored %s could not be read: %s", kind, failure.what());
                return;
            }
            onValue(models);
        });
}

} // namespace

// The kind given here and in the three watches below must match the one passed to `createSection`
// exactly, or the section is filtered out.
kit::Subscription Repository::watchAlignments(QString projectUuid,
                                              std::function<void(const std::vector<SiteAlignment>&)> onValue)
{
    return watchModels<SiteAlignment>(*this, projectUuid, "alignment", std::move(onValue));
}

kit::Subscription Repository::watchSurfaces(QString projectUuid,
                                            std::function<void(const std::vector<TerrainSurface>&)> onValue)
{
    return watchModels<TerrainSurface>(*this, projectUuid, "surface", std::move(onValue));
}

kit::Subscription Repository::watchBoundaries(QString projectUuid,
                                              std::function<void(const std::vector<SiteBoundary>&)> onValue)
{
    return watchModels<SiteBoundary>(*this, projectUuid, "boundary", std::move(onValue));
}

kit::Subscription Repository::watchOverlays(QString projectUuid,
                                            std::function<void(const std::vector<SiteOverlay>&)> onValue)
{
    return watchModels<SiteOverlay>(*this, projectUuid, "overlay", std::move(onValue));
}

// --- site documents ---

QCoro::Task<QString> Repository::createSection(QString projectUuid, Json document, QString name, QString kind)
{
    const QString uuid = newUuid();
    // The stored document carries its uuid. The queued attributes leave it out, since enqueue
    // takes it as an argument of its own.
    const Json row = {{"uuid", kit::toStdString(uuid)}, {"name", kit::toStdString(name)}, {"kind", kit::toStdString(kind)},
                      {"document", document}};
    const Json attributes = {{"name", kit::toStdString(name)}, {"kind", kit::toStdString(kind)}, {"document", document}};
    const QDateTime now = clock_.now();
    auto step39 = database.transaction([this, uuid, row, projectUuid, now, attributes](Connection& c) {
        DesktopSectionsCompanion section = DesktopSectionsCompanion::insert(uuid, kit::encodeDocument(row), projectUuid);
        // The companion is filled by hand here because the row is new; later saves go through
        // writeDocument.
        section.dirty = true;
        section.updatedAt = now;
        database.desktopSections().insert(c, section);
        // A new section has no earlier version to build on, hence the empty base version; updates
        // and deletes pass the one of the row they read.
        queue.enqueue(c, "create", Subjects::sections, uuid, attributes, {projectUuid, std::nullopt});
    });
    co_await std::move(step39);
    co_return uuid;
}

QCoro::Task<void> Repository::saveSection(QString uuid, Json document, std::optional<QString> name)
{
    // Read first because the save changes the stored document in place and needs the row's project
    // and version for the queue. An unknown uuid ends here without a write.
    auto step40 = database.call([this, uuid](Connection& c) { return database.desktopSections().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step40);
    if (!row)
        co_return;
    Json stored = kit::decodeDocument(row->data);
    // The name falls back in steps: the one given, then the stored one, then "Section". Saving
    // with no name over a stored "A" therefore keeps "A".
    const QString newName = name.value_or(kit::textOr(stored, "name", QString::fromUtf8("Section")));
    stored["name"] = kit::toStdString(newName);
    stored["document"] = document;
    // Only name and document are queued. The kind stays in `stored` untouched, as do any other
    // keys it holds.
    const Json attributes = {{"name", kit::toStdString(newName)}, {"document", document}};
    const QDateTime now = clock_.now();
    auto step41 = database.transaction([this, uuid, stored, now, attributes, row](Connection& c) {
        writeDocument(c, desktopSectionsTable(), uuid, stored, now);
        queue.enqueue(c, "update", Subjects::sections, uuid, attributes, {row->projectUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step41);
}

QCoro::Task<void> Repository::deleteSection(QString uuid)
{
    auto step42 = database.call([this, uuid](Connection& c) { return database.desktopSections().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step42);
    if (!row)
        co_return;
    // The row read above supplies the project and version, which could no longer be looked up
    // after the removal.
    auto step43 = database.transaction([this, row](Connection& c) {
        database.desktopSections().remove(c, byUuid(row->uuid));
        queue.enqueue(c, "delete", Subjects::sections, row->uuid, Json::object(), {row->projectUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step43);
}

} // namespace drelk
