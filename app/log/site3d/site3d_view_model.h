#pragma once
// What the 3D site page shows, without the page: from the project's placed holes, their
// records, units, surfaces and sections it builds the site model (again only when its
// inputs change), a light model for turning, the styles of the strata keys, the scene
// and the light scene (again only when theirs change), the camera, the off-ground and
// model findings and the status text; settings and camera change through `change`, which
// saves them 900 ms later and marks the view as moving for 260 ms.

#include "app/log/geometry/terrain_surface.h"
#include "app/log/site3d/site3d_view_record.h"
#include "app/log/site3d/site_scene.h"

#include <QSizeF>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

class Reference;

// A hole of the project with a plan position, its document and its records.
struct PlacedHole {
    QString uuid;
    kit::Json document;
    QPointF plan;
    std::vector<kit::Json> strata{};
    std::vector<kit::Json> groundwater{};
};

struct Site3dInputs {
    std::vector<GeologyUnit> units{};
    std::vector<PlacedHole> holes{};
    std::vector<TerrainSurface> surfaces{};
    std::vector<std::pair<QString, std::vector<QPointF>>> sections{}; // uuid and plan line
    // Strata with neither a unit nor a legend on the project's holes without a plan
    // position: the finding counts them with the model's, as the assign-units dialog does.
    int unplacedUnkeyed = 0;
};

// What one pass over the inputs built: immutable and shared, so that it can be made on a
// worker, shown by the view and read by the next pass, which takes from it whatever its
// keys say is still current.
struct Site3dBuilt {
    std::string modelKey;
    std::size_t modelHash = 0;
    std::shared_ptr<const std::vector<ModelHole>> holes;
    std::shared_ptr<const SiteModel> model;
    std::shared_ptr<const SiteModel> light;
    std::shared_ptr<const TerrainSurface> ground; // the imported ground surface the model stands on
    SiteModel::GroundFunction level;
    QHash<StrataKey, SiteStyle> styles;
    std::vector<ModelCheck> findings; // off the ground surface, then the model's own
    // The median distance between neighbouring holes; infinite for fewer than two.
    double holeSpacing = std::numeric_limits<double>::infinity();
    // The lowest base and highest ground over the model's nodes; 0 and 1 without nodes.
    std::pair<double, double> cutRange{0.0, 1.0};
    // Where a cut starts: halfway down the holes' median collar and median bottom, in the
    // range, so that a cut shows most holes cut through and never leaves nothing (the
    // middle of the range does, when holes hung at 0 widen it far below the rest).
    double cutStart = 0.5;
    // The cut drawn: the settings' cut moved with the data when a new model's start
    // moved (the holes' levels changed), so that it cuts the model where it did.
    std::optional<double> cut;
    std::optional<std::string> sliceKey;
    // The model of the slice's holes, made again when the model, the line or the corridor changes.
    std::shared_ptr<const std::vector<ModelHole>> sliceHoles;
    std::shared_ptr<const SiteModel> sliceModel;
    std::string sceneKey;
    std::shared_ptr<const FenceScene> scene;
    std::shared_ptr<const FenceScene> lightScene;
};

class Site3dViewModel {
public:
    static constexpr std::chrono::milliseconds movingDelay{260};
    static inline const QString tooFewHoles = QStringLiteral("The 3D view needs three or more holes with coordinates.");

    // The reference must outlive the model.
    Site3dViewModel(const Reference& reference, kit::DeviceStore& store, kit::Clock& clock, QString projectUuid);
    ~Site3dViewModel();

    // Told when the view stops moving, 260 ms after the last move.
    std::function<void()> onMovingEnded{};

    Site3dViewRecord& record() { return record_; }
    const Site3dSettings& settings() const { return record_.settings(); }
    const std::optional<FenceCamera>& camera() const { return record_.camera(); }
    bool moving() const { return moving_; }

    // A pass over the current inputs: builds what changed and fits the camera when the
    // user has not set one.
    void update(const Site3dInputs& inputs);
    // A pass as two halves: `build` runs on any thread over its own copies and the pass
    // before it; `adopt` shows its result and fits the camera to a new scene.
    static std::shared_ptr<const Site3dBuilt> build(const std::shared_ptr<const Site3dBuilt>& before,
                                                    const Site3dInputs& inputs, const Site3dSettings& settings,
                                                    const Reference& reference);
    void adopt(std::shared_ptr<const Site3dBuilt> built);
    // The last pass shown; none before the first.
    const std::shared_ptr<const Site3dBuilt>& built() const { return built_; }
    // The only way the settings and the camera change; `moving` keeps the light scene
    // drawn until 260 ms after the last such change. Call `update` after it.
    void change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera = std::nullopt,
                bool moving = false);

    const std::vector<ModelHole>& modelHoles() const;
    const SiteModel* model() const { return built_ ? built_->model.get() : nullptr; }
    const SiteModel* lightModel() const { return built_ ? built_->light.get() : nullptr; }
    const FenceScene* scene() const { return built_ ? built_->scene.get() : nullptr; }
    // The scene drawn now: the light one while moving.
    const FenceScene* shownScene() const { return moving_ ? lightScene() : scene(); }
    const QHash<StrataKey, SiteStyle>& styles() const;
    const TerrainSurface* groundSurface() const { return built_ ? built_->ground.get() : nullptr; }
    std::pair<double, double> cutRange() const { return built_ ? built_->cutRange : std::pair(0.0, 1.0); }
    double cutStart() const { return built_ ? built_->cutStart : 0.5; }
    // The canvas's size, by which the whole site is framed; until it is known a view of
    // 1000 × 640. A camera the user has not set is framed again for a new size: true then.
    bool setViewSize(QSizeF size);
    // The whole site at a heading and elevation, its holes filling the view.
    FenceCamera framed(double pitch, double yaw) const;
    // The camera that a flight to a hole ends with: centred on the hole halfway down and
    // near enough to see it among its neighbours (a few hole spacings away), or its whole
    // depth when that is farther; no farther than a quarter of the scene across.
    FenceCamera flightTo(const ModelHole& hole, const FenceCamera& from) const;
    // Where a cut starts over a model and its holes.
    static double cutStartOf(const SiteModel& model, const std::vector<ModelHole>& holes);
    int modelBuilds() const { return modelBuilds_; }
    int sceneBuilds() const { return sceneBuilds_; }

    // The off-ground findings, then the model's own.
    const std::vector<ModelCheck>& findings() const;
    // Hover text or the help, holes, grid cell and triangles, joined by "   ·   ".
    QString statusText(const std::optional<QString>& hover = std::nullopt) const;

    // The hole uuids sorted and joined with ",": the records query is made again only
    // when this changes.
    static QString recordsKey(QStringList holeUuids);
    // Holes whose ground level differs from the surface by more than 0.2 m.
    static std::vector<ModelCheck> offGround(const std::vector<ModelHole>& holes, const TerrainSurface* ground);
    static QHash<StrataKey, SiteStyle> stylesOf(const StratColumn& column, const std::vector<GeologyUnit>& units,
                                                const std::vector<ModelHole>& holes, const Reference& reference);

private:
    const Reference& reference_;
    kit::Clock& clock_;
    Site3dViewRecord record_;
    bool moving_ = false;
    std::unique_ptr<kit::TimerHandle> movingTimer_;

    const FenceScene* lightScene() const { return built_ ? built_->lightScene.get() : nullptr; }

    std::shared_ptr<const Site3dBuilt> built_;
    QSizeF viewSize_{1000, 640};
    int modelBuilds_ = 0;
    int sceneBuilds_ = 0;
};

} // namespace drelk
