/*
 * Builds the three kinds of open grid and keeps them in a list under their document ids. A builder
 * creates a shared `Feeds` state, hands closures over it to the table and the controller, and then
 * subscribes to the repository; stream values are written into that state and pushed to the
 * controller as rows or as a refresh. `keep` then registers the handle and starts two background
 * tasks, one for the column preferences and one for the held rows. Teardown runs through the
 * handle's cancellers, so whatever a builder subscribes or connects needs a canceller there.
 */
#include "app/grid/open/grid_handles.h"

#include "app/data/lab_results_service.h"
#include "app/data/repository.h"
#include "app/data/rows_on_device.h"
#include "app/db/app_database.h"
#include "app/grid/hole_grid_store.h"
#include "app/grid/hole_lock.h"
#include "app/grid/project_record_store.h"
#include "app/grid/repository_grid_store.h"
#include "app/grid/tables/hole_table.h"
#include "app/log/lab_spec_keys.h"
#include "app/grid/tables/project_record_table.h"
#include "app/grid/tables/record_table.h"
#include "app/grid/tables/sample_table.h"
#include "app/log/geology_unit.h"
#include "app/log/reference_store.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <QPointer>
#include <QSet>

namespace drelk {

namespace {

// The eleven holes-grid columns hidden until the user shows them.
const QStringList hiddenHoleColumns{
    QStringLiteral("borehole_data.unit_weight_kn_m3"), QStringLiteral("borehole_data.saturated_unit_weight_kn_m3"),
    QStringLiteral("borehole_data.groundwater_depth_m"), holeLabSpecField,
    QStringLiteral("borehole_data.alignment"), QStringLiteral("calc.chainage"), QStringLiteral("calc.offset"),
    QStringLiteral("calc.end_easting"), QStringLiteral("calc.end_northing"), QStringLiteral("calc.end_rl"),
    QStringLiteral("borehole_data.azimuth_deg")};

// Null while no reference data or schema is loaded, so callers must cope with a grid opened before
// then. The local shared pointer keeps the reference alive during the lookup.
RecordTypePtr schemaOf(const ReferenceStore& store, const QString& recordType)
{
    const std::shared_ptr<const Reference> reference = store.reference();
    if (!reference || !reference->schema)
        return nullptr;
    return reference->schema->type(recordType);
}

// The schema's view field when the document has a view and the schema exists.
std::optional<QString> viewFieldOf(const RecordTypePtr& schema, const GridDocument& document)
{
    if (!document.view || !schema)
        return std::nullopt;
    return schema->viewField;
}

// Dereferences the view without a test: `viewField` must come from `viewFieldOf` for the same
// document, which gives a field only when the document has a view. Without a field the result is
// an empty object.
Json fixedOf(const std::optional<QString>& viewField, const GridDocument& document)
{
    Json fixed = Json::object();
    if (viewField)
        fixed[kit::toStdString(*viewField)] = kit::toStdString(*document.view);
    return fixed;
}

// A grid without a view field takes each record; otherwise the record's text in that field must
// equal the document's view.
bool inView(const Json& record, const std::optional<QString>& viewField, const GridDocument& document)
{
    if (!viewField)
        return true;
    return kit::readString(record, kit::toStdString(*viewField)) == document.view;
}

// The schema's fields and the preset of the document's view (else the default preset);
// none without a schema or a preset. `first` leads both lists when given.
std::optional<ColumnDefaults> recordDefaults(const RecordTypePtr& schema, const GridDocument& document,
                                             const std::optional<QString>& first = std::nullopt)
{
    if (!schema)
        return std::nullopt;
    // Stays in force when the document has no view, or names one the schema does not list.
    std::optional<QString> presetName = schema->defaultPreset;
    for (const SchemaView& view : schema->views)
        if (document.view && view.value == *document.view) {
            presetName = view.preset;
            break;
        }
    const std::optional<QStringList> preset = schema->preset(presetName);
    if (!preset)
        return std::nullopt;
    ColumnDefaults defaults;
    // The leading column belongs to the grid rather than to the schema's fields, so it goes into
    // both lists here: as known, and as shown ahead of the preset's columns.
    if (first) {
        defaults.known << *first;
        defaults.shown << *first;
    }
    for (const FieldSpec& field : schema->fields)
        defaults.known << field.key;
    defaults.shown << *preset;
    return defaults;
}

// True exactly when `holeLockReason` gives no reason for the same hole. Change the two together,
// or a grid could refuse an edit without saying why.
bool holeEditable(const LocationOnDevice& hole)
{
    return !kit::flag(hole.data(), "is_locked") && hole.heldHere();
}

std::optional<QString> uuidOf(const ProjectOnDevice& project)
{
    return project.uuid();
}

} // namespace

// What each kind of grid keeps of its feeds; owned by the callbacks of its grid.
struct GridHandles::Feeds {
    // Not owned. The handle's controller holds closures that share this object, so an owning
    // pointer would form a cycle.
    GridHandle* handle = nullptr;
    // Record grids.
    std::optional<LocationOnDevice> hole{};
    Json records = Json::array();
    QStringList units{};
    // Every grid.
    std::vector<ProjectOnDevice> projects{};
    // Holes grid.
    InvestigationEntries entries = std::make_shared<const std::vector<InvestigationEntry>>();
    Alignments alignments = std::make_shared<const std::vector<SiteAlignment>>();
    std::optional<QString> projectAlignment{};
    Repository::HolesByInvestigation holesByInvestigation{};
    QHash<QString, long long> counts{};
    // Each hole's document as last read, with the text it was read from: the holes grid
    // is rebuilt on every feed's value, and reading 10,000 documents each time shows.
    QHash<QString, std::pair<QString, Json>> documents{};

    // The text comparison makes the cache correct itself: a hole whose stored text changed is read
    // again and replaces its entry. Use the returned reference before the next call, since an
    // insertion into the hash may move its entries.
    const Json& documentOf(const LocationOnDevice& hole)
    {
        auto found = documents.find(hole.location.uuid);
        if (found == documents.end() || found->first != hole.location.data)
            found = documents.insert(hole.location.uuid, {hole.location.data, hole.data()});
        return found->second;
    }
    // Project-wide grids.
    HoleList holeList = std::make_shared<const std::vector<LocationOnDevice>>();
    // The subscriptions are declared after the data their callbacks write to. Members are
    // destroyed in reverse order, so the streams end while that data still exists.
    std::vector<kit::Subscription> subscriptions{};
    kit::Subscription holesOnce{};
    kit::Subscription recordsOfHoles{};

    // Finds the project through the hole's investigation; null until both the hole and a project
    // list containing that investigation have arrived. The pointer goes into `projects` and is
    // stale once that list is replaced.
    const ProjectOnDevice* projectOfHole() const
    {
        if (!hole)
            return nullptr;
        const QString investigation = hole->location.investigationUuid;
        for (const ProjectOnDevice& project : projects)
            for (const Investigation& candidate : project.investigations)
                if (candidate.uuid == investigation)
                    return &project;
        return nullptr;
    }

    // Depends on both the hole and the projects, so it is run again whenever either arrives.
    // Whichever comes first leaves the list empty, and the second one fills it.
    void findUnits()
    {
        units.clear();
        if (const ProjectOnDevice* project = projectOfHole())
            for (const GeologyUnit& unit : project->geologyUnits())
                units << unit.code;
    }
};

// The laboratory service and the held rows store are built from `services_`, not from the
// parameter, which has been moved from by then. This relies on `services_` being declared before
// them.
GridHandles::GridHandles(GridHandlesServices services, kit::DeviceStore& deviceStore)
    : services_(std::move(services)), deviceStore_(deviceStore),
      labService_(std::make_unique<LabResultsService>(services_.database, services_.request)),
      held_(services_.database)
{
}

GridHandles::~GridHandles() { dispose(); }

// A linear search by id. The builders call it before adding a grid, which is what keeps the ids in
// the list unique.
GridHandle* GridHandles::existing(const QString& documentId) const
{
    for (const auto& [id, handle] : grids_)
        if (id == documentId)
            return handle.get();
    return nullptr;
}

QStringList GridHandles::ids() const
{
    QStringList out;
    for (const auto& entry : grids_)
        out << entry.first;
    return out;
}

// The reference stays good after the move and when the list grows, because the handle lives on the
// heap and just its owning pointer moves. Dropping the task does not stop the restore: a QCoro
// coroutine starts at once and runs on without its task object.
GridHandle& GridHandles::keep(const GridDocument& document, std::unique_ptr<GridHandle> handle)
{
    GridHandle& kept = *handle;
    grids_.emplace_back(document.id, std::move(handle));
    keepHeld(kept, document);
    QCoro::Task<> restoring = kept.prefs().restore();
    Q_UNUSED(restoring);
    return kept;
}

// An open document is found by its id alone; the other fields of `document` are not compared with
// those the grid was opened with.
GridHandle& GridHandles::of(const GridDocument& document)
{
    if (GridHandle* open = existing(document.id))
        return *open;
    const QString recordType = document.recordType.value_or(QString());
    const QString holeUuid = document.locationUuid.value_or(QString());
    ReferenceStore& referenceStore = services_.reference;
    // Read once, at opening. The record filter, the fixed values and the preferences key below are
    // built from it and do not follow a later change of the schema.
    const std::optional<QString> viewField = viewFieldOf(schemaOf(referenceStore, recordType), document);
    // A samples grid narrowed by a view field is built as an ordinary record table, without the
    // laboratory results.
    const bool samples = recordType == QLatin1String("samples") && !viewField;

    auto feeds = std::make_shared<Feeds>();
    // The closures read the state at the time of the call, so they may be run before the hole has
    // arrived; the depth is then 0.0.
    auto finalDepth = [feeds] { return feeds->hole ? feeds->hole->finalDepth() : 0.0; };
    std::unique_ptr<GridTable> table;
    if (samples) {
        table = std::make_unique<SampleTable>(finalDepth);
    } else {
        RecordTable::Options options;
        // Only the tests grid gets log options. They start from the project's options, or the
        // defaults while no project is known, and are then adapted to the hole's `borehole_data`;
        // when that is missing or not an object, a null value is passed.
        if (recordType == QLatin1String("tests"))
            options = [feeds] {
                const ProjectOnDevice* project = feeds->projectOfHole();
                const LogOptions projectOptions = project ? project->logOptions() : LogOptions();
                Json boreholeData;
                if (feeds->hole) {
                    // Kept in a local because the iterator below points into it.
                    const Json data = feeds->hole->data();
                    if (const auto found = data.find("borehole_data"); found != data.end() && found->is_object())
                        boreholeData = *found;
                }
                return projectOptions.forHole(boreholeData);
            };
        table = std::make_unique<RecordTable>(recordType, fixedOf(viewField, document), finalDepth,
                                              [feeds] { return feeds->hole ? feeds->hole->day() : std::nullopt; },
                                              options);
    }
    auto store = std::make_unique<RepositoryGridStore>(GridServices{services_.repository, services_.sync}, holeUuid,
                                                       recordType,
                                                       samples ? QStringList{QStringLiteral("lab_results")} : QStringList{});
    auto controller = std::make_unique<GridController>(
        std::move(table), std::move(store), [feeds] { return feeds->hole && holeEditable(*feeds->hole); },
        [&referenceStore] { return referenceStore.reference(); },
        [feeds] { return VocabularyMap{{QStringLiteral("geology_units"), feeds->units}}; });
    // A view has its own column preferences: type "tests" with view "x" is stored under "tests.x",
    // without a view under "tests".
    const QString tableKey = viewField ? recordType + "." + *document.view : recordType;
    auto prefs = std::make_unique<ColumnPrefs>(deviceStore_, tableKey, [&referenceStore, recordType, document] {
        return recordDefaults(schemaOf(referenceStore, recordType), document);
    });
    // Two main feeds complete `ready`: the hole is number 0 and its records are number 1. The
    // project list just refreshes the grid and does not hold it up.
    auto handle = std::make_unique<GridHandle>(std::move(controller), std::move(prefs), 2);
    // Must be set before the subscriptions below, because their callbacks reach the controller
    // through it.
    feeds->handle = handle.get();
    GridController& grid = handle->controller();
    grid.whyReadOnly = [feeds] { return feeds->hole ? holeLockReason(*feeds->hole) : std::nullopt; };
    LabResultsService& lab = *labService_;
    // The stream callbacks get a plain pointer because their subscriptions are stored in the state
    // itself; a shared pointer there would make the state keep itself alive until the
    // subscriptions were cleared.
    Feeds* state = feeds.get();

    // Run for new records and, on a samples grid, for changed laboratory results. It rebuilds the
    // rows from `state->records` and puts the result cell into a copy, so the kept records stay as
    // delivered and the next run starts from them. A sample without a result gets a null cell.
    auto show = [state, samples, holeUuid, &lab] {
        Json shown = Json::array();
        const LabResults results = samples ? lab.of(holeUuid) : LabResults();
        for (const Json& record : state->records) {
            Json copy = record;
            if (samples) {
                const std::optional<QString> cell = results.cell(kit::textOr(record, "uuid"));
                copy["lab_results"] = cell ? Json(kit::toStdString(*cell)) : Json();
            }
            shown.push_back(std::move(copy));
        }
        state->handle->controller().setRecords(std::move(shown));
    };
    Repository& repository = services_.repository;
    // The order matters: the units are looked up from the new hole, the refresh then reads both,
    // and the arrival is reported last, so whoever waits on `ready` finds the hole in place.
    feeds->subscriptions.push_back(repository.watchLocation(holeUuid, [state](const std::optional<LocationOnDevice>& hole) {
        state->hole = hole;
        state->findUnits();
        state->handle->controller().refresh();
        state->handle->arrived(0);
    }));
    feeds->subscriptions.push_back(
        repository.watchAllRecords(holeUuid, [state, show, recordType, viewField, document](const Json& byType) {
            // Each value carries the hole's records by type, so the list is rebuilt from nothing;
            // adding to it would repeat the records of the value before.
            state->records = Json::array();
            for (const Json& record : kit::listAt(byType, kit::toStdString(recordType)))
                    if (inView(record, viewField, document))
                        state->records.push_back(record);
            show();
            state->handle->arrived(1);
        }));
    feeds->subscriptions.push_back(repository.watchProjects([state](const std::vector<ProjectOnDevice>& projects) {
        state->projects = projects;
        state->findUnits();
        state->handle->controller().refresh();
    }));
    const QMetaObject::Connection onReference =
        QObject::connect(&referenceStore, &ReferenceStore::changed, &grid, &GridController::refresh);
    // The cancellers share ownership of the state and run in this order: first the streams end,
    // then the reference signal is disconnected.
    handle->cancellers = {[feeds] { feeds->subscriptions.clear(); }, [onReference] { QObject::disconnect(onReference); }};
    if (samples) {
        // The grid is the context object, which ties the connection to the controller's life; the
        // canceller ends it earlier, at `dispose`. It is made before the refresh is started, so a
        // change the refresh reports is not missed.
        const QMetaObject::Connection onLab = QObject::connect(&lab, &LabResultsService::changed, &grid, show);
        handle->cancellers.push_back([onLab] { QObject::disconnect(onLab); });
        QCoro::Task<void> refreshing = lab.refresh(holeUuid);
        Q_UNUSED(refreshing);
    }
    return keep(document, std::move(handle));
}

GridHandle& GridHandles::projectTable(const GridDocument& document)
{
    if (GridHandle* open = existing(document.id))
        return *open;
    const QString recordType = document.recordType.value_or(QString());
    const QString projectUuid = document.projectUuid.value_or(QString());
    ReferenceStore& referenceStore = services_.reference;
    const std::optional<QString> viewField = viewFieldOf(schemaOf(referenceStore, recordType), document);

    auto feeds = std::make_shared<Feeds>();
    // The table asks for the hole list through a closure, so it sees the current list after
    // `holeList` is replaced.
    auto table = std::make_unique<ProjectRecordTable>(recordType, [feeds] { return feeds->holeList; },
                                                      fixedOf(viewField, document));
    auto store = std::make_unique<ProjectRecordStore>(GridServices{services_.repository, services_.sync}, recordType);
    auto controller = std::make_unique<GridController>(
        std::move(table), std::move(store),
        [feeds] {
            // One editable hole is enough to make the grid editable. With no holes, as before the
            // first value, `any_of` is false and the grid is read-only.
            return std::any_of(feeds->holeList->begin(), feeds->holeList->end(), holeEditable);
        },
        [&referenceStore] { return referenceStore.reference(); });
    // The prefix separates these preferences from those of a single hole's grid: "project.tests"
    // here, "tests" there.
    QString tableKey = "project." + recordType;
    if (document.view)
        tableKey += "." + *document.view;
    auto prefs = std::make_unique<ColumnPrefs>(deviceStore_, tableKey, [&referenceStore, recordType, document] {
        return recordDefaults(schemaOf(referenceStore, recordType), document, QStringLiteral("location_uuid"));
    });
    // The one main feed is the records. They are requested after the projects and the holes have
    // arrived, so their first value implies both.
    auto handle = std::make_unique<GridHandle>(std::move(controller), std::move(prefs), 1);
    feeds->handle = handle.get();
    Feeds* state = feeds.get();
    Repository& repository = services_.repository;

    // Subscribes to the records of the holes now in `holeList`, so it must be run after that list
    // is replaced.
    auto takeRecords = [state, &repository, recordType, viewField, document] {
        QStringList uuids;
        for (const LocationOnDevice& hole : *state->holeList)
            uuids << hole.location.uuid;
        // The old stream ends before the new one is requested, so records fetched for the former
        // holes are not matched against the new list.
        state->recordsOfHoles.cancel();
        state->recordsOfHoles = repository.watchRecordsOf(
            uuids, {recordType}, [state, recordType, viewField, document](const Json& byHole) {
                // Going through the hole list rather than through the delivered object gives the
                // rows the order of the sorted holes. The hole's uuid is written into a copy of
                // the record, for the leading `location_uuid` column.
                Json records = Json::array();
                for (const LocationOnDevice& hole : *state->holeList) {
                    const Json& types = kit::mapAt(byHole, kit::toStdString(hole.location.uuid));
                    for (const Json& record : kit::listAt(types, kit::toStdString(recordType)))
                        if (inView(record, viewField, document)) {
                            Json copy = record;
                            copy["location_uuid"] = kit::toStdString(hole.location.uuid);
                            records.push_back(std::move(copy));
                        }
                }
                state->handle->controller().setRecords(std::move(records));
                state->handle->arrived(0);
            });
    };
    feeds->subscriptions.push_back(repository.watchProjects(
        [state, &repository, takeRecords, projectUuid](const std::vector<ProjectOnDevice>& projects) {
            // Kept as a list beside the set: the set drops repeated investigations, while the list
            // keeps the order in which they were met, which decides ties in the sort below.
            std::vector<QString> investigations;
            QSet<QString> seen;
            for (const ProjectOnDevice& project : projects)
                if (uuidOf(project) == projectUuid)
                    for (const Investigation& investigation : project.investigations)
                        if (!seen.contains(investigation.uuid)) {
                            seen.insert(investigation.uuid);
                            investigations.push_back(investigation.uuid);
                        }
            // The first value of a fresh holes stream gives the project's holes; the
            // next project list waits until this one is taken.
            state->holesOnce = repository.watchHoles(
                [state, takeRecords, investigations](const Repository::HolesByInvestigation& byInvestigation) {
                    // Each identifier read once, not at every comparison.
                    std::vector<std::pair<QString, const LocationOnDevice*>> keyed;
                    for (const QString& investigation : investigations)
                        for (const auto& [uuid, holes] : byInvestigation)
                            if (uuid == investigation)
                                for (const LocationOnDevice& hole : holes)
                                    keyed.emplace_back(hole.identifier(), &hole);
                    // A stable sort, so holes whose identifiers compare equal stay in the order of
                    // their investigations.
                    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                        return naturalCompare(a.first, b.first) < 0;
                    });
                    auto list = std::make_shared<std::vector<LocationOnDevice>>();
                    list->reserve(keyed.size());
                    for (const auto& entry : keyed)
                        list->push_back(*entry.second);
                    // A new list replaces the shared pointer and the old one is left unaltered, so
                    // code still holding the old pointer is not disturbed. `takeRecords` reads the
                    // new list, hence the order.
                    state->holeList = std::move(list);
                    takeRecords();
                    state->holesOnce = kit::Subscription();
                });
        }));
    const QMetaObject::Connection onReference = QObject::connect(&referenceStore, &ReferenceStore::changed,
                                                                 &handle->controller(), &GridController::refresh);
    // The project and holes streams end first, because a value from them would lead to a new
    // records subscription; the records stream is cancelled after that.
    handle->cancellers = {[feeds] { feeds->subscriptions.clear(); feeds->holesOnce.cancel(); },
                          [feeds] { feeds->recordsOfHoles.cancel(); },
                          [onReference] { QObject::disconnect(onReference); }};
    return keep(document, std::move(handle));
}

GridHandle& GridHandles::holes(const GridDocument& document)
{
    if (GridHandle* open = existing(document.id))
        return *open;
    const QString projectUuid = document.projectUuid.value_or(QString());
    ReferenceStore& referenceStore = services_.reference;
    auto feeds = std::make_shared<Feeds>();
    auto table = std::make_unique<HoleTable>([feeds] { return feeds->entries; }, [feeds] { return feeds->alignments; },
                                             [feeds] { return feeds->projectAlignment; });
    // `onNotice` is looked up at the time of the notice, so it may be set or replaced after the
    // grid was opened; a notice without a handler is dropped.
    auto store = std::make_unique<HoleGridStore>(GridServices{services_.repository, services_.sync},
                                                 [this](const QString& text) {
                                                     if (onNotice)
                                                         onNotice(text);
                                                 });
    auto controller = std::make_unique<GridController>(
        std::move(table), std::move(store),
        [feeds] {
            return std::any_of(feeds->entries->begin(), feeds->entries->end(),
                               [](const InvestigationEntry& entry) { return entry.editable; });
        },
        [&referenceStore] { return referenceStore.reference(); });
    // Taken before the controller is moved into the handle; the move leaves the object itself
    // where it is, so the pointer stays good.
    GridController* grid = controller.get();
    auto prefs = std::make_unique<ColumnPrefs>(deviceStore_, QStringLiteral("locations"), [grid] {
        // The defaults come from the controller's layout, not from a schema type. Hidden columns
        // are still listed as known, and without a layout both lists are empty.
        ColumnDefaults defaults;
        if (const RecordTypePtr layout = grid->layout())
            for (const FieldSpec& field : layout->fields) {
                defaults.known << field.key;
                if (!hiddenHoleColumns.contains(field.key))
                    defaults.shown << field.key;
            }
        return std::optional<ColumnDefaults>(defaults);
    });
    // The main feeds are the projects, number 0, and the holes, number 1. Counts and alignments
    // may come later without delaying `ready`.
    auto handle = std::make_unique<GridHandle>(std::move(controller), std::move(prefs), 2);
    feeds->handle = handle.get();
    Feeds* state = feeds.get();
    Repository& repository = services_.repository;

    // Joins the latest values of three feeds, so it can run after any of them.
    // `holesByInvestigation` may hold other projects' holes: with entries for investigation A and
    // holes under A and B, just A's become rows. Before the projects arrive there are no rows, and
    // a hole without a count shows 0.
    auto rebuild = [state] {
        Json rows = Json::array();
        QSet<QString> shown;
        for (const InvestigationEntry& entry : *state->entries)
            shown.insert(entry.uuid);
        for (const auto& [investigation, holes] : state->holesByInvestigation)
            if (shown.contains(investigation))
                for (const LocationOnDevice& hole : holes)
                    rows.push_back(
                        HoleTable::row(hole, state->documentOf(hole), state->counts.value(hole.location.uuid, 0)));
        state->handle->controller().setRecords(std::move(rows));
    };
    feeds->subscriptions.push_back(
        repository.watchProjects([state, rebuild, projectUuid](const std::vector<ProjectOnDevice>& projects) {
            // Entries and alignment start empty for each value, so a project that has left the
            // list leaves an empty grid rather than its former holes.
            auto entries = std::make_shared<std::vector<InvestigationEntry>>();
            state->projectAlignment = std::nullopt;
            for (const ProjectOnDevice& project : projects)
                if (uuidOf(project) == projectUuid) {
                    state->projectAlignment = project.logOptions().alignment();
                    for (const Investigation& investigation : project.investigations)
                        entries->push_back(InvestigationEntry::of(investigation.uuid, kit::decodeDocument(investigation.data)));
                    break;
                }
            state->entries = std::move(entries);
            rebuild();
            state->handle->arrived(0);
        }));
    feeds->subscriptions.push_back(repository.watchHoles([state, rebuild](const Repository::HolesByInvestigation& holes) {
        state->holesByInvestigation = holes;
        // Holes gone take their documents with them.
        QSet<QString> present;
        for (const auto& entry : holes)
            for (const LocationOnDevice& hole : entry.second)
                present.insert(hole.location.uuid);
        // The cache is pruned before the rebuild, and against the delivered holes rather than the
        // shown ones, so it spans other projects' holes too.
        state->documents.removeIf([&present](const auto& document) { return !present.contains(document.key()); });
        rebuild();
        state->handle->arrived(1);
    }));
    feeds->subscriptions.push_back(
        repository.watchHoleCounts([state, rebuild](const std::vector<std::pair<QString, HoleCounts>>& counts) {
            state->counts.clear();
            for (const auto& [hole, byKind] : counts) {
                // The kinds are added up to one figure for the hole: counts of 3 and 4 give 7. The
                // map is cleared first, so a hole missing from the new value falls back to 0.
                long long sum = 0;
                for (const auto& [kind, count] : byKind.counts)
                    sum += count;
                state->counts.insert(hole, sum);
            }
            rebuild();
        }));
    feeds->subscriptions.push_back(
        repository.watchAlignments(projectUuid, [state](const std::vector<SiteAlignment>& alignments) {
            // A refresh is enough here: the table reads the alignments through its closure, and
            // `rebuild` does not use them.
            state->alignments = std::make_shared<const std::vector<SiteAlignment>>(alignments);
            state->handle->controller().refresh();
        }));
    const QMetaObject::Connection onReference =
        QObject::connect(&referenceStore, &ReferenceStore::changed, grid, &GridController::refresh);
    handle->cancellers = {[feeds] { feeds->subscriptions.clear(); }, [onReference] { QObject::disconnect(onReference); }};
    return keep(document, std::move(handle));
}

void GridHandles::keepHeld(GridHandle& handle, const GridDocument& document)
{
    // Once ready: put the stored held rows back, then keep every later snapshot.
    auto restore = [](QPointer<GridHandle> handle, HeldRowsStore& held, GridDocument document) -> QCoro::Task<> {
        QCoro::Task<> ready = handle->ready();
        co_await ready;
        // The grid may have been closed during the wait, so this test is repeated after each one.
        // The guarded pointer is null once the handle is destroyed, and the flag covers a handle
        // that is disposed but still exists.
        if (!handle || handle->disposed())
            co_return;
        QCoro::Task<Json> reading = held.read(document.id);
        const Json rows = co_await reading;
        if (!handle || handle->disposed())
            co_return;
        if (!rows.empty())
            handle->controller().restoreHeld(rows);
        // Hooked up after the stored rows are read, so an early snapshot cannot overwrite them
        // first. `dispose` clears the hook again.
        handle->controller().onHeld = [&held, document](const Json& snapshot) {
            QCoro::Task<> writing = held.write(document.id, document.document, snapshot);
            Q_UNUSED(writing);
        };
    };
    QCoro::Task<> restoring = restore(QPointer<GridHandle>(&handle), held_, document);
    Q_UNUSED(restoring);
}

void GridHandles::close(const QString& documentId)
{
    for (auto it = grids_.begin(); it != grids_.end(); ++it)
        if (it->first == documentId) {
            // Taken out of the list before it is disposed, so the cancellers run with the id
            // already free. The handle is destroyed on return, and the loop must end here because
            // the erase invalidates its iterator.
            std::unique_ptr<GridHandle> handle = std::move(it->second);
            grids_.erase(it);
            handle->dispose();
            return;
        }
}

QCoro::Task<int> GridHandles::commitAll()
{
    int held = 0;
    // Each grid by a guard, so one closed while another commits is passed over; nothing of
    // the handles is read after a wait, as they may go with their window meanwhile.
    std::vector<QPointer<GridController>> grids;
    for (const auto& entry : grids_)
        grids.emplace_back(&entry.second->controller());
    for (const QPointer<GridController>& grid : grids) {
        if (!grid)
            continue;
        // Grids commit in turn, and the rows still held are added up: 2 from one grid and 0 from
        // the next give 2. A grid opened during a wait is not in the copied list and is not
        // committed by this call.
        QCoro::Task<int> committing = grid->commitAll();
        held += co_await std::move(committing);
    }
    co_return held;
}

QCoro::Task<std::vector<HeldDocument>> GridHandles::withHeldRows()
{
    QCoro::Task<std::vector<HeldDocument>> listing = held_.withHeldRows();
    co_return co_await listing;
}

void GridHandles::dispose()
{
    // The list is emptied before the first handle is disposed, so a second call finds nothing to
    // do. The handles are destroyed when `open` goes out of scope, after the last one was
    // disposed.
    std::vector<std::pair<QString, std::unique_ptr<GridHandle>>> open = std::move(grids_);
    grids_.clear();
    for (auto& entry : open)
        entry.second->dispose();
}

} // namespace drelk
