/*
 * Turns a project's inputs into shared, immutable passes of 3D view data and keeps the one on
 * show. The static build starts from the previous pass and compares three keys: one for the model
 * with its styles and findings, one for the slice's own model and one for the scenes, the last two
 * carrying the hash of the first so that a new model makes them stale too. Then adopt shows the
 * pass, writes a moved cut back to the settings and fits the camera. Settings changed through
 * change reach the scene with the next pass. The members are shared without locking, so everything
 * except the static functions belongs on one thread.
 */
#include "app/log/site3d/site3d_view_model.h"

#include "app/log/site3d/site_framing.h"
#include "app/log/geometry/triangulation.h"
#include "app/log/reference.h"
#include "app/log/sections/surface_line.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace drelk {

namespace {

using kit::Json;

// A key that is missing, a key that holds null and a document that is not an object all give null,
// so the three look the same in the model key.
Json entryOr(const Json& map, const char* key)
{
    const auto it = map.is_object() ? map.find(key) : map.end();
    return map.is_object() && it != map.end() ? *it : Json(nullptr);
}

Json listOf(const std::vector<Json>& records)
{
    Json list = Json::array();
    for (const Json& record : records)
        list.push_back(record);
    return list;
}

} // namespace

Site3dViewModel::Site3dViewModel(const Reference& reference, kit::DeviceStore& store, kit::Clock& clock,
                                 QString projectUuid)
    : reference_(reference)
    , clock_(clock)
    , record_(store, clock, std::move(projectUuid))
{
}

Site3dViewModel::~Site3dViewModel() = default;

QString Site3dViewModel::recordsKey(QStringList holeUuids)
{
    // The list was taken by value, so the caller's order stays as it was; "b,a" and "a,b" give the
    // same key.
    holeUuids.sort();
    return holeUuids.join(u',');
}

// The reference points into the pass on show, so don't hold it across adopt, which may free that
// pass. Before the first pass it refers to a static empty list.
const std::vector<ModelHole>& Site3dViewModel::modelHoles() const
{
    static const std::vector<ModelHole> none;
    return built_ ? *built_->holes : none;
}

const QHash<StrataKey, SiteStyle>& Site3dViewModel::styles() const
{
    static const QHash<StrataKey, SiteStyle> none;
    return built_ ? built_->styles : none;
}

// Compares each hole that has a ground level with the surface at its plan position. Holes without
// a level, and holes where the surface gives no value, are passed over: there is nothing to
// compare.
std::vector<ModelCheck> Site3dViewModel::offGround(const std::vector<ModelHole>& holes, const TerrainSurface* ground)
{
    std::vector<ModelCheck> findings;
    if (!ground)
        return findings;
    for (const ModelHole& hole : holes) {
        if (!hole.groundLevel)
            continue;
        const std::optional<double> level = ground->valueAt(hole.plan);
        if (!level)
            continue;
        const double difference = *hole.groundLevel - *level;
        // Levels are written to the centimetre; a hair over 0.2 m from rounding is 0.2 m.
        if (std::abs(difference) <= 0.2 + 1e-9)
            continue;
        // The texts go in with one arg call, so a percent sign in an identifier or surface name is
        // not taken for a placeholder. A negative number brings its own sign, so only "+" is
        // added: RL 12.50 over ground at 12.10 reads "+0.40 m".
        findings.push_back({.kind = ModelCheckKind::noLevel,
                            .message = QStringLiteral("%1: RL %2, %3 %4 (%5%6 m). Set RL from surface?")
                                           .arg(hole.identifier, QString::number(*hole.groundLevel, 'f', 2), ground->name,
                                                QString::number(*level, 'f', 2), difference >= 0 ? "+" : "",
                                                QString::number(difference, 'f', 2)),
                            .hole = hole.uuid});
    }
    return findings;
}

// Gives each key of the column a colour, a label and a legend. A legend key takes them from its
// reference pattern; any other key is looked up as a unit code, with the pattern met most often in
// its layers as its legend and as its colour when the unit has none.
QHash<StrataKey, SiteStyle> Site3dViewModel::stylesOf(const StratColumn& column, const std::vector<GeologyUnit>& units,
                                                      const std::vector<ModelHole>& holes, const Reference& reference)
{
    // How often each pattern stands under each key, in the order first met.
    QHash<StrataKey, std::vector<std::pair<QString, int>>> patterns;
    for (const ModelHole& hole : holes)
        for (const ModelLayer& layer : hole.layers) {
            if (!layer.key || !layer.graphicPattern)
                continue;
            auto& counted = patterns[*layer.key];
            // A linear search in a vector rather than a map, because the order in which patterns
            // were first met settles ties below.
            const auto found = std::find_if(counted.begin(), counted.end(),
                                            [&](const auto& entry) { return entry.first == *layer.graphicPattern; });
            if (found == counted.end())
                counted.emplace_back(*layer.graphicPattern, 1);
            else
                ++found->second;
        }
    QHash<StrataKey, SiteStyle> styles;
    for (const StrataKey& key : column.keys) {
        if (key.kind == StrataKeyKind::legend) {
            const GroundPattern* pattern = reference.pattern(key.value);
            // A legend that the reference does not know still gets a readable label: "silty_clay"
            // becomes "silty clay", without a colour.
            styles.insert(key, {.colour = pattern ? pattern->defaultColour : std::nullopt,
                                .label = pattern ? pattern->name : QString(key.value).replace(u'_', u' '),
                                .legend = key.value});
            continue;
        }
        std::optional<QString> legend;
        int most = 0;
        // The strict comparison lets the pattern met first win a tie: counts of 2, 2 and 1 choose
        // the first, counts of 2, 2 and 3 the last. With no patterns the legend stays empty.
        for (const auto& [code, count] : patterns.value(key))
            if (count > most) {
                most = count;
                legend = code;
            }
        const auto unit = std::find_if(units.begin(), units.end(), [&](const GeologyUnit& u) { return u.code == key.value; });
        SiteStyle style{.colour = {}, .label = key.value, .legend = legend};
        if (unit != units.end()) {
            if (unit->name)
                style.label += QStringLiteral(" · ") + *unit->name;
            style.colour = unit->colour;
        }
        // The unit's own colour comes first. The style can still end without one, when there is no
        // legend or its pattern is unknown or has no default colour.
        if (!style.colour && legend)
            if (const GroundPattern* pattern = reference.pattern(legend))
                style.colour = pattern->defaultColour;
        styles.insert(key, style);
    }
    return styles;
}

// Uses medians so that a few holes at odd levels hardly move the start. Collars at 10, 12 and 14
// and bottoms at -20, -8 and -6 give medians of 12 and -8, so the cut starts at 2 if the range
// allows.
double Site3dViewModel::cutStartOf(const SiteModel& model, const std::vector<ModelHole>& holes)
{
    // The middle of the 0 to 1 range that build gives a model without nodes; the searches below
    // need at least one element.
    if (model.nodes.empty())
        return 0.5;
    const double lo = *std::min_element(model.base.begin(), model.base.end());
    const double hi = *std::max_element(model.ground.begin(), model.ground.end());
    if (holes.empty())
        return (lo + hi) / 2;
    std::vector<double> collars, bottoms;
    for (const ModelHole& hole : holes) {
        collars.push_back(hole.collarRl());
        bottoms.push_back(hole.pointAt(hole.depth).second);
    }
    // Reorders the vector it is given, which is harmless for these local lists. For an even count
    // it takes the upper of the two middle values, and it must not be given an empty list.
    const auto median = [](std::vector<double>& values) {
        const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    // std::clamp needs its lower bound not above its upper one, which the max guarantees.
    return std::clamp((median(collars) + median(bottoms)) / 2, lo, std::max(lo, hi));
}

// Needs an adopted pass with a scene. The heading and elevation of the given camera are kept; only
// the distance and the target change.
FenceCamera Site3dViewModel::flightTo(const ModelHole& hole, const FenceCamera& from) const
{
    const FenceScene& scene = *built_->scene;
    const double e = settings().exaggeration;
    const auto [plan, level] = hole.pointAt(hole.depth / 2);
    // With fewer than two holes the spacing is infinite, and the minimum falls back to a quarter
    // of the scene. For a scene of 1000, a spacing of 20, a depth of 30 and an exaggeration of 2,
    // this gives 120, but the depth asks for 150, so the camera stands at 150.
    const double among = std::min(0.25 * scene.size(), 6 * built_->holeSpacing);
    return from.copyWith({.distance = std::max(among, hole.depth * e * 2.5),
                          .target = Vec3{plan.x() - scene.origin.x, plan.y() - scene.origin.y,
                                         (level - scene.origin.z) * e}});
}

// Both halves on the calling thread.
void Site3dViewModel::update(const Site3dInputs& inputs) { adopt(build(built_, inputs, settings(), reference_)); }

std::shared_ptr<const Site3dBuilt> Site3dViewModel::build(const std::shared_ptr<const Site3dBuilt>& before,
                                                          const Site3dInputs& inputs, const Site3dSettings& settings,
                                                          const Reference& reference)
{
    // Copies the previous pass, sharing its models and scenes by pointer, and then replaces only
    // what is stale. The previous pass itself is left untouched, since the view may still be
    // reading it.
    auto built = std::make_shared<Site3dBuilt>(before ? *before : Site3dBuilt{});
    const auto ground = std::find_if(inputs.surfaces.begin(), inputs.surfaces.end(),
                                     [](const TerrainSurface& surface) { return surface.role == SurfaceRole::ground; });
    const bool grounded = ground != inputs.surfaces.end();

    Json units = Json::array();
    for (const GeologyUnit& unit : inputs.units)
        units.push_back(unit.toJson());
    Json holes = Json::array();
    for (const PlacedHole& hole : inputs.holes)
        holes.push_back({kit::toStdString(hole.uuid), hole.plan.x(), hole.plan.y(), entryOr(hole.document, "ground_level"),
                         entryOr(hole.document, "final_depth"), entryOr(hole.document, "borehole_data"),
                         listOf(hole.strata)});
    // Holds what the model and its findings are made from, and leaves out colouring, exaggeration
    // and the cut, so changing those makes no new model. The budget stands in for the detail:
    // details 2 and 5 both clamp to 80000 and share a key.
    const Json modelKey = {kit::toStdString(interpolationName(settings.interpolation)), settings.budget(), units,
                           grounded ? Json(kit::toStdString(ground->uuid) + "|" + std::to_string(ground->documentBytes()))
                                    : Json(nullptr),
                           holes, inputs.unplacedUnkeyed};
    std::string modelText = modelKey.dump();
    if (!before || before->modelKey != modelText) {
        // Hashed before the text is moved away. The slice and scene keys carry this number instead
        // of the long text.
        built->modelHash = std::hash<std::string>()(modelText);
        built->modelKey = std::move(modelText);
        std::vector<ModelHole> made;
        made.reserve(inputs.holes.size());
        for (const PlacedHole& hole : inputs.holes)
            made.push_back(ModelHole::from(hole.document, hole.plan, hole.strata, hole.uuid));
        // The model reads its own copy of the surface: a surface builds its lookup on first use.
        built->ground = grounded ? std::make_shared<const TerrainSurface>(*ground) : nullptr;
        // The function holds the surface by shared pointer, so copies of it stay valid after this
        // pass is gone.
        if (built->ground)
            built->level = [surface = built->ground](QPointF p) { return surface->valueAt(p); };
        else
            built->level = nullptr;
        // Holes without a level hang from the ground that the others and the surface give.
        SiteModel::Hung hung = SiteModel::hang(std::move(made), built->level, settings.interpolation);
        auto modelHoles = std::make_shared<std::vector<ModelHole>>(std::move(hung.holes));
        built->holes = modelHoles;
        built->model = std::make_shared<const SiteModel>(
            SiteModel::build(*modelHoles, inputs.units, built->level, settings.interpolation, settings.budget()));
        // At the coarse budget the full model is light enough and serves for turning as well;
        // finer ones get a second model with a budget of 6000.
        built->light = settings.budget() > 10000 ? std::make_shared<const SiteModel>(SiteModel::build(
                                                       *modelHoles, inputs.units, built->level, settings.interpolation, 6000))
                                                 : built->model;
        built->styles = stylesOf(built->model->column, inputs.units, *modelHoles, reference);
        built->findings = offGround(*modelHoles, built->ground.get());
        const Horizons& horizons = built->model->horizons;
        // One finding covers both counts: 2 strata in the model and 3 on holes without a position
        // report 5. The model's own unkeyed check is skipped below so that they are not reported
        // twice.
        const int unkeyed = horizons.unkeyed + inputs.unplacedUnkeyed;
        if (unkeyed > 0)
            built->findings.push_back(unkeyedCheck(unkeyed));
        for (const ModelCheck& check : horizons.checks)
            if (check.kind != ModelCheckKind::unkeyed)
                built->findings.push_back(check);
        built->findings.insert(built->findings.end(), hung.leftOut.begin(), hung.leftOut.end());
        const SiteModel& model = *built->model;
        built->cutRange = model.nodes.empty()
                              ? std::pair(0.0, 1.0)
                              : std::pair(*std::min_element(model.base.begin(), model.base.end()),
                                          *std::max_element(model.ground.begin(), model.ground.end()));
        built->cutStart = cutStartOf(model, *modelHoles);
        std::vector<QPointF> plans;
        for (const ModelHole& hole : *modelHoles)
            plans.push_back(hole.plan);
        built->holeSpacing = SiteModel::spacingOf(plans);
        // Dropping both keys forces the slice model and the scenes to be made again, even if the
        // new model text happened to hash to the same number.
        built->sliceKey.reset();
        built->sceneKey.clear();
    }
    // Set even on a first pass, because without a previous pass the branch above has run.
    const std::vector<ModelHole>& modelHoles = *built->holes;
    // A cut follows the data: when the holes' levels moved the start, the cut moves with it.
    built->cut = settings.cutAbove;
    // Moves the cut only when the settings still hold the one last drawn; a value the user has
    // just chosen is taken as it is. If the cut was 5 and the start went from 4 to 14, the new cut
    // is 15.
    if (before && before->cut && settings.cutAbove && before->model && before->model != built->model
        && std::abs(*before->cut - *settings.cutAbove) < 1e-9)
        built->cut = *settings.cutAbove + (built->cutStart - before->cutStart);
    // A stored cut below everything that a new model holds would leave nothing to see.
    if (built->cut && *built->cut < built->cutRange.first && (!before || before->model != built->model))
        built->cut = built->cutStart;

    std::vector<WaterPoint> water;
    QHash<QString, const std::vector<Json>*> groundwater;
    // Looked up by uuid, so the model's holes need not line up with the input holes. The pointers
    // lead into the inputs and are used only during this call.
    for (const PlacedHole& hole : inputs.holes)
        groundwater.insert(hole.uuid, &hole.groundwater);
    for (std::size_t i = 0; i < modelHoles.size(); ++i) {
        std::optional<double> shallowest;
        static const std::vector<Json> none;
        const std::vector<Json>* records = groundwater.value(modelHoles[i].uuid, &none);
        for (const Json& record : *records) {
            const auto depth = record.is_object() ? record.find("depth") : record.end();
            // The first usable depth stands in for the missing minimum, and entries without a
            // numeric depth are skipped. Depths of 3.2 and 1.8 give one water point at 1.8; a hole
            // with no usable depth gives none.
            if (record.is_object() && depth != record.end() && depth->is_number())
                shallowest = std::min(shallowest.value_or(depth->get<double>()), depth->get<double>());
        }
        if (shallowest) {
            const auto [plan, rl] = modelHoles[i].pointAt(*shallowest);
            water.push_back({.at = plan, .rl = rl});
        }
    }
    std::optional<std::vector<QPointF>> slice;
    // A slice whose section is not among the inputs leaves the line empty, and the whole model is
    // drawn.
    if (settings.slice)
        for (const auto& [uuid, line] : inputs.sections)
            if (uuid == *settings.slice) {
                slice = line;
                break;
            }
    // A slice is modelled from the holes along its line alone: over a long site the whole
    // model's grid is too coarse to show the ground between holes a few metres apart.
    const bool sliced = slice && slice->size() >= 2;
    if (sliced) {
        Json line = Json::array();
        for (const QPointF& p : *slice)
            line.push_back({p.x(), p.y()});
        const std::string key = Json{built->modelHash, line, settings.corridor}.dump();
        // Taking the slice away leaves its key, holes and model in the pass, so choosing the same
        // slice again over the same model reuses them.
        if (built->sliceKey != key) {
            built->sliceKey = key;
            auto sliceHoles = std::make_shared<std::vector<ModelHole>>();
            for (const ModelHole& hole : modelHoles) {
                double nearest = std::numeric_limits<double>::infinity();
                // The distance to the nearest segment of the line decides, with the limit
                // included: for a corridor of 25, a hole exactly 25 away is in.
                for (std::size_t i = 1; i < slice->size(); ++i)
                    nearest = std::min(nearest, distanceToSegment(hole.plan, (*slice)[i - 1], (*slice)[i]));
                if (nearest <= settings.corridor)
                    sliceHoles->push_back(hole);
            }
            built->sliceHoles = sliceHoles;
            built->sliceModel = std::make_shared<const SiteModel>(
                SiteModel::build(*sliceHoles, inputs.units, built->level, settings.interpolation, settings.budget()));
            built->sceneKey.clear();
        }
    }
    std::vector<SiteSurface> coloured;
    for (const TerrainSurface& surface : inputs.surfaces)
        // "#" and six lower-case hex digits.
        coloured.push_back({.colour = surfaceColour(surface.role).name(), .surface = &surface});

    Json sliceKey = nullptr;
    if (slice) {
        sliceKey = Json::array();
        for (const QPointF& p : *slice)
            sliceKey.push_back({p.x(), p.y()});
    }
    Json waterKey = Json::array();
    for (const WaterPoint& w : water)
        waterKey.push_back({w.at.x(), w.at.y(), w.rl});
    Json surfaceKey = Json::array();
    for (const TerrainSurface& surface : inputs.surfaces)
        surfaceKey.push_back(kit::toStdString(surface.uuid + surfaceRoleName(surface.role))
                             + std::to_string(surface.documentBytes()));
    // The scene and its key use the cut as moved above, not the one stored in the settings, which
    // catch up only in adopt.
    Site3dSettings drawn = settings;
    drawn.cutAbove = built->cut;
    std::string sceneText = Json{built->modelHash, drawn.toJson(), sliceKey, waterKey, surfaceKey}.dump();
    if (built->sceneKey != sceneText) {
        built->sceneKey = std::move(sceneText);
        const auto scene = [&](const std::vector<ModelHole>& holes, const SiteModel& model) {
            return std::make_shared<const FenceScene>(
                buildSiteScene({holes, model, drawn, slice, built->styles, coloured, water}));
        };
        if (sliced) {
            built->scene = scene(*built->sliceHoles, *built->sliceModel);
            // A slice has no light model, so the same scene is shown while turning.
            built->lightScene = built->scene;
        } else {
            built->scene = scene(modelHoles, *built->model);
            built->lightScene = built->light != built->model ? scene(modelHoles, *built->light) : built->scene;
        }
    }
    return built;
}

void Site3dViewModel::adopt(std::shared_ptr<const Site3dBuilt> built)
{
    // Both comparisons must come before the pass is replaced. Comparing pointers is enough,
    // because build makes a new object only when a key has changed.
    const bool newModel = !built_ || built_->model != built->model;
    const bool newScene = !built_ || built_->scene != built->scene;
    built_ = std::move(built);
    // The cut moved with the data: the settings take it, and are stored with it.
    if (built_->cut != settings().cutAbove && settings().cutAbove && built_->cut)
        record_.change(settings().copyWith({.cutAbove = built_->cut}), std::nullopt);
    modelBuilds_ += newModel;
    sceneBuilds_ += newScene;
    const FenceCamera whole;
    // A camera the user has set survives new scenes; a missing one is always filled in.
    if ((newScene && !record_.cameraSetByUser()) || !record_.camera())
        record_.fit(framed(whole.pitch, whole.yaw));
}

bool Site3dViewModel::setViewSize(QSizeF size)
{
    if (size.width() < 1 || size.height() < 1 || size == viewSize_)
        return false;
    // Remembered even when the camera is not framed again, so that the next framing uses the
    // current size.
    viewSize_ = size;
    if (!scene() || record_.cameraSetByUser())
        return false;
    const FenceCamera whole;
    record_.fit(framed(whole.pitch, whole.yaw));
    return true;
}

FenceCamera Site3dViewModel::framed(double pitch, double yaw) const
{
    // Without a scene there is nothing to frame, so a camera at a fixed distance looks at the
    // origin.
    return built_ && built_->scene ? frameSite(*built_->scene, pitch, yaw, viewSize_)
                                   : FenceCamera{.yaw = yaw, .pitch = pitch, .distance = 300, .target = {}};
}

void Site3dViewModel::change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera, bool moving)
{
    record_.change(std::move(settings), std::move(camera));
    if (moving) {
        moving_ = true;
        // There is one handle, so a new move takes the place of the former wait: moves at 0 and
        // 200 ms end at 460 ms.
        movingTimer_ = clock_.after(movingDelay, [this] {
            // Cleared before the callback, so that a repaint made from it already gets the full
            // scene.
            moving_ = false;
            if (onMovingEnded)
                onMovingEnded();
        });
    }
}

const std::vector<ModelCheck>& Site3dViewModel::findings() const
{
    static const std::vector<ModelCheck> none;
    return built_ ? built_->findings : none;
}

QString Site3dViewModel::statusText(const std::optional<QString>& hover) const
{
    QStringList parts;
    parts << hover.value_or(
        QStringLiteral("Drag to turn · Shift+drag to move · scroll to zoom · click a hole to open its log sheet"));
    parts << QString::number(modelHoles().size()) + QStringLiteral(" holes");
    parts << QStringLiteral("grid ") + QString::number(model() ? model()->spacing : 0.0, 'f', 1) + QStringLiteral(" m");
    // Counts what is on screen, so the number drops while the light scene is shown; before the
    // first pass it is 0.
    const FenceScene* shown = shownScene();
    QString triangles = QString::number(shown ? shown->triangles.size() : 0) + QStringLiteral(" triangles");
    if (moving_)
        triangles += QStringLiteral(" (light while turning)");
    parts << triangles;
    return parts.join(QStringLiteral("   ·   "));
}

} // namespace drelk
