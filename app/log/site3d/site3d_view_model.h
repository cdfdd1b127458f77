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

#include <QString>
#include <functional>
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
    // The only way the settings and the camera change; `moving` keeps the light scene
    // drawn until 260 ms after the last such change. Call `update` after it.
    void change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera = std::nullopt,
                bool moving = false);

    const std::vector<ModelHole>& modelHoles() const { return holes_; }
    const SiteModel* model() const { return model_.get(); }
    const SiteModel* lightModel() const { return light_.get(); }
    const FenceScene* scene() const { return scene_.get(); }
    // The scene drawn now: the light one while moving.
    const FenceScene* shownScene() const { return moving_ ? lightScene_.get() : scene_.get(); }
    const QHash<StrataKey, SiteStyle>& styles() const { return styles_; }
    const TerrainSurface* groundSurface() const;
    int modelBuilds() const { return modelBuilds_; }
    int sceneBuilds() const { return sceneBuilds_; }

    // The off-ground findings, then the model's own.
    std::vector<ModelCheck> findings() const;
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

    std::vector<TerrainSurface> surfaces_;
    std::optional<std::string> modelKey_;
    std::optional<std::string> sceneKey_;
    std::vector<ModelHole> holes_;
    std::shared_ptr<const SiteModel> model_;
    std::shared_ptr<const SiteModel> light_;
    std::vector<GeologyUnit> units_;
    SiteModel::GroundFunction level_;
    // The model of the slice's holes, made again when the model, the line or the corridor changes.
    std::optional<std::string> sliceKey_;
    std::vector<ModelHole> sliceHoles_;
    std::shared_ptr<const SiteModel> sliceModel_;
    std::shared_ptr<const FenceScene> scene_;
    std::shared_ptr<const FenceScene> lightScene_;
    QHash<StrataKey, SiteStyle> styles_;
    int modelBuilds_ = 0;
    int sceneBuilds_ = 0;
};

} // namespace drelk
