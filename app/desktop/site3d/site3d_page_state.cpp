/*
 * Gathers what the repository delivers about one project, has a 3D model built from it on a worker
 * thread and announces results through `changed`. Deliveries are stored as they come and, apart
 * from the boundaries, end in `rebuild`, which builds nothing until the view's record is restored
 * and the project is known. It then takes a snapshot of the inputs, raises the generation and
 * starts `buildLatest` unless one is running. That loop repeats until a result belongs to the
 * current generation, adopts it and leaves publishing the findings to a later turn of the event
 * loop.
 */
#include "app/desktop/site3d/site3d_page_state.h"

#include "app/data/repository.h"
#include "app/desktop/fence/fence_view_parts.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/reference_store.h"
#include "app/log/sections/section_document.h"
#include "app/log/site3d/site3d_checks.h"
#include "app/sitemap/site_hole.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QCoroFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Anything but an array gives an empty list, so a hole lacking such records still gets into the
// inputs.
std::vector<Json> listOf(const Json& list)
{
    std::vector<Json> out;
    if (list.is_array())
        out.assign(list.begin(), list.end());
    return out;
}

// Reads the stored record with the model held, then tells the state if it is still there.
QCoro::Task<> restoreView(std::shared_ptr<Site3dViewModel> model, QPointer<Site3dPageState> state,
                          std::function<void()> restored)
{
    auto reading = model->record().restore();
    co_await std::move(reading);
    // The state can go while the record is read, and `restored` holds a bare pointer to it, so the
    // test must come after the wait. The shared `model` parameter keeps the record itself alive
    // until then.
    if (state)
        restored();
}

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

} // namespace

QString site3dLabel(const QHash<StrataKey, SiteStyle>& styles, const StrataKey& key)
{
    const auto style = styles.find(key);
    // A style with an empty label counts as having none, so a row or hover text is not left blank
    // for it.
    return style != styles.end() && !style->label.isEmpty() ? style->label : key.value;
}

QString site3dLabel(const Site3dViewModel& model, const StrataKey& key) { return site3dLabel(model.styles(), key); }

// Members are initialised in the order they are declared, so `projectUuid_` and `reference_` are
// ready when the model and textures are made from them. The parameter `projectUuid` has been moved
// from by then and must not be read again.
Site3dPageState::Site3dPageState(Repository& repository, ReferenceStore& reference, kit::DeviceStore& store,
                                 kit::Clock& clock, QString projectUuid, QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , projectUuid_(std::move(projectUuid))
    , reference_(reference.reference())
    , model_(std::make_shared<Site3dViewModel>(*reference_, store, clock, projectUuid_))
    , textures_(std::make_shared<PatternTextures>(reference_))
    , records_(repository, {QStringLiteral("strata"), QStringLiteral("groundwater")}, [this] { rebuild(); })
{
    model_->onMovingEnded = [this] { emit changed(); };
    // Deliveries that come before this ends are only stored; the callback then builds from
    // whatever has arrived.
    kit::runDetached(restoreView(model_, this, [this] { rebuild(); }), "Restoring the 3D view");
    projectsWatch_ = repository_.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        holesChanged();
    });
    holesWatch_ = repository_.watchHoles([this](const auto& groups) {
        holesByInvestigation_ = groups;
        // An empty list alone could mean either no holes or not yet read; `loaded` needs to tell
        // these apart.
        holesRead_ = true;
        holesChanged();
    });
    sectionsWatch_ = repository_.watchSections(projectUuid_, QStringLiteral("section"),
                                               [this](const std::vector<SectionOnDevice>& sections) {
                                                   sections_ = sections;
                                                   rebuild();
                                               });
    surfacesWatch_ = repository_.watchSurfaces(projectUuid_, [this](const std::vector<TerrainSurface>& surfaces) {
        surfaces_ = surfaces;
        rebuild();
    });
    // Only the volumes dialog reads the boundaries: nothing is drawn again.
    boundariesWatch_ = repository_.watchBoundaries(
        projectUuid_, [this](const std::vector<SiteBoundary>& boundaries) { boundaries_ = boundaries; });
}

Site3dPageState::~Site3dPageState()
{
    // The restore may still hold the model: it must tell nobody.
    model_->onMovingEnded = nullptr;
    // Told later: listeners rebuild at once, and the page may go while its window is
    // being taken down around them.
    QTimer::singleShot(0, &Site3dChecks::instance(), [uuid = projectUuid_] { Site3dChecks::instance().forget(uuid); });
    textures_->dispose();
}

// Both project and hole deliveries come here, because the project's holes are found from the two
// together. The record watch is pointed at the found holes before the rebuild.
void Site3dPageState::holesChanged()
{
    ProjectHoles found = projectHoles(projects_, projectUuid_, holesByInvestigation_);
    project_ = std::move(found.project);
    holes_ = std::move(found.holes);
    records_.watch(found.uuids);
    rebuild();
}

void Site3dPageState::rebuild()
{
    if (!restored() || !project_) {
        emit changed();
        return;
    }
    // Holes without records get a pointer to this object, and `types` refers to it, so it has to
    // outlive the loop.
    static const Json none = Json::object();
    const QHash<QString, const Json*> recordsOf = recordsByHole(records_.records());
    const std::optional<GridSystem> grid = gridOf(&*project_);
    Site3dInputs inputs{.units = project_->geologyUnits(), .holes = {}, .surfaces = surfaces_, .sections = {}};
    for (const LocationOnDevice& hole : holes_) {
        Json document = hole.data();
        const std::optional<QPointF> position = SiteHole::place(document, grid);
        const Json& types = *recordsOf.value(hole.location.uuid, &none);
        // A hole without a position cannot stand in the model, but its strata without a key are
        // still counted.
        if (!position) {
            inputs.unplacedUnkeyed += unkeyedStrata(kit::listAt(types, "strata"),
                                                    [](const Json& stratum) -> const Json& { return stratum; });
            continue;
        }
        inputs.holes.push_back({.uuid = hole.location.uuid, .document = std::move(document), .plan = *position,
                                .strata = listOf(kit::listAt(types, "strata")),
                                .groundwater = listOf(kit::listAt(types, "groundwater"))});
    }
    for (const SectionOnDevice& section : sections_)
        inputs.sections.emplace_back(section.uuid(), SectionDocument(section.document()).line());
    inputs_ = std::move(inputs);
    // A running loop notices the new number when its build ends. If deliveries raise it from 4 to
    // 7 during build 4, one further build, for 7, covers all three.
    ++generation_;
    if (!building_) {
        building_ = true;
        kit::runDetached(buildLatest(this), "Building the 3D model");
    }
    emit changed();
}

QCoro::Task<> Site3dPageState::buildLatest(QPointer<Site3dPageState> self)
{
    std::shared_ptr<const Site3dBuilt> before = self->model_->built();
    while (self) {
        const int generation = self->generation_;
        // The worker gets copies of the inputs and settings and a share of the reference, so it
        // reads neither the state nor the model while these change or go.
        QFuture<std::shared_ptr<const Site3dBuilt>> building = QtConcurrent::run(
            [before, inputs = self->inputs_, settings = self->model_->settings(), reference = self->reference_] {
                return Site3dViewModel::build(before, inputs, settings, *reference);
            });
        std::shared_ptr<const Site3dBuilt> built = co_await building;
        if (!self)
            co_return;
        if (generation != self->generation_) {
            before = std::move(built);
            continue;
        }
        // Lowered before `changed` is sent: a listener may change the settings at once, and
        // `rebuild` starts a new loop only when none is marked as running.
        self->building_ = false;
        self->model_->adopt(std::move(built));
        emit self->changed();
        // The findings go out after the frame, never while the page builds.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->publish();
        });
        co_return;
    }
}

bool Site3dPageState::loaded() const
{
    if (!restored() || !projects_ || !holesRead_)
        return false;
    // A project that was not found leaves nothing to wait for. Otherwise a model of 2 holes counts
    // as loading while a newer one is built, whereas one of 5 stays on show meanwhile.
    return !project_ || (model_->built() && !(building_ && model_->modelHoles().size() < 3));
}

void Site3dPageState::publish()
{
    // The callback may be called after the page has closed, hence the guarded pointer. `onFlyTo`
    // is read at the call, so a handler set later is used too.
    Site3dChecks::instance().publish(projectUuid_, model_->findings(), [self = QPointer(this)](const QString& uuid) {
        if (self && self->onFlyTo)
            self->onFlyTo(uuid);
    });
}

void Site3dPageState::change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera, bool moving)
{
    // A camera change alone affects nothing that is built, so a drag only sends `changed`.
    const bool rebuilds = settings.has_value();
    model_->change(std::move(settings), std::move(camera), moving);
    if (rebuilds)
        rebuild();
    else
        emit changed();
}

void Site3dPageState::hover(std::optional<QString> text, std::optional<QString> hole)
{
    if (text == hover_ && hole == highlight_)
        return;
    hover_ = std::move(text);
    highlight_ = std::move(hole);
    emit changed();
}

void Site3dPageState::setHighlight(std::optional<QString> hole)
{
    highlight_ = std::move(hole);
    emit changed();
}

std::pair<QString, std::optional<QString>> Site3dPageState::hoverOf(const ScenePick& pick) const
{
    const FenceScene* scene = model_->scene();
    // Undoes the vertical stretch and the shift to the scene's origin: z 30 at exaggeration 5 over
    // an origin at 100 is RL 106.00.
    const double rl = pick.point.z / model_->settings().exaggeration + (scene ? scene->origin.z : 0);
    const QString level = QStringLiteral(" \u00b7 RL ") + twoDecimals(rl);
    const FenceTriangle& t = pick.triangle;
    auto labelOf = [this](const StrataKey& key) { return site3dLabel(*model_, key); };
    auto keyOf = [this](const QString& id) -> std::optional<StrataKey> {
        if (const SiteModel* model = model_->model())
            for (const StrataKey& key : model->column.keys)
                if (key.id() == id)
                    return key;
        return std::nullopt;
    };
    if (t.kind == QLatin1String("surface")) {
        for (const TerrainSurface& surface : surfaces_)
            if (QStringLiteral("surface:") + surface.uuid == t.id)
                return {surface.name + QStringLiteral(" (") + surfaceRoleName(surface.role).toLower()
                            + QStringLiteral(") \u00b7 RL ") + twoDecimals(rl),
                        std::nullopt};
        // The scene on show can be older than `surfaces_`, so a surface deleted meanwhile can
        // still be picked; it gets a text without a name.
        return {QStringLiteral("Surface () \u00b7 RL ") + twoDecimals(rl), std::nullopt};
    }
    // A stick's id is its hole's uuid and its `unit` is a key's id, giving for example "BH1 · Clay
    // · RL 12.30". It is the one kind that returns a hole to highlight.
    if (t.kind == QLatin1String("stick")) {
        QString text;
        for (const ModelHole& hole : model_->modelHoles())
            if (hole.uuid == t.id) {
                text = hole.identifier;
                break;
            }
        if (const std::optional<StrataKey> key = keyOf(t.unit.value_or(QString())))
            text += QStringLiteral(" \u00b7 ") + labelOf(*key);
        return {text + level, t.id};
    }
    const std::optional<StrataKey> key = keyOf(t.id);
    QString text = key ? labelOf(*key) : QString();
    text += level;
    if (key && key->kind == StrataKeyKind::legend)
        text += QStringLiteral(" (on its legend: no unit)");
    return {text, std::nullopt};
}

} // namespace drelk
