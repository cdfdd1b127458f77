#pragma once
// What the 3D site page shows, without widgets: it restores the view's record, watches the
// projects, the holes and their strata and groundwater, the project's sections and
// surfaces, hands them to `Site3dViewModel` on every delivery and tells the page. It
// also keeps the hover text and the highlighted hole and publishes the findings to
// `Site3dChecks` while the page is open.

#include "app/data/rows_on_device.h"
#include "app/desktop/hole_records_watch.h"
#include "app/log/scene3d/fence_painter.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/scene3d/pattern_textures.h"
#include "app/log/site3d/site3d_view_model.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace kit {
class Clock;
class DeviceStore;
} // namespace kit

namespace drelk {

class ReferenceStore;
class Repository;

// How the page names a strata key: its style's label, else the key's value.
QString site3dLabel(const QHash<StrataKey, SiteStyle>& styles, const StrataKey& key);
QString site3dLabel(const Site3dViewModel& model, const StrataKey& key);

class Site3dPageState : public QObject {
    Q_OBJECT
public:
    static inline const QString mouseHelp = QStringLiteral(
        "Drag to turn \u00b7 Shift+drag to move \u00b7 scroll to zoom \u00b7 click a hole to open its log sheet");

    Site3dPageState(Repository& repository, ReferenceStore& reference, kit::DeviceStore& store, kit::Clock& clock,
                    QString projectUuid, QObject* parent = nullptr);
    // Forgets the findings, stops the timers and lets the pattern images go.
    ~Site3dPageState() override;

    const QString& projectUuid() const { return projectUuid_; }
    Site3dViewModel& model() const { return *model_; }
    bool restored() const { return model_->record().restored(); }
    // The view's record, the projects and the holes have been read and a model built
    // from them: until then the page shows that it is loading, not that there are too
    // few holes. So it does while a model is being built over one of too few holes.
    bool loaded() const;
    // A model or scene is being built on a worker for inputs newer than those shown.
    bool building() const { return building_; }
    const std::optional<ProjectOnDevice>& project() const { return project_; }
    const Site3dInputs& inputs() const { return inputs_; }
    const std::vector<SectionOnDevice>& sections() const { return sections_; }
    const std::vector<SiteBoundary>& boundaries() const { return boundaries_; }
    const std::shared_ptr<PatternTextures>& textures() const { return textures_; }
    std::shared_ptr<const Reference> reference() const { return reference_; }
    const std::optional<QString>& hoverText() const { return hover_; }
    const std::optional<QString>& highlight() const { return highlight_; }

    // The status line: the hover text or the mouse help, holes, grid and triangles.
    QString status() const { return model_->statusText(hover_.value_or(mouseHelp)); }
    // The only way the view changes; the page is told.
    void change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera = std::nullopt,
                bool moving = false);
    // What lies under the pointer: the page is told only when either differs.
    void hover(std::optional<QString> text, std::optional<QString> hole);
    void setHighlight(std::optional<QString> hole);
    // The hover text of a picked triangle and the hole it belongs to.
    std::pair<QString, std::optional<QString>> hoverOf(const ScenePick& pick) const;

    // Sent on to `Site3dChecks` with the findings: flies the page to a hole.
    std::function<void(const QString& holeUuid)> onFlyTo{};

signals:
    // The inputs, settings, camera, moving flag or hover changed.
    void changed();

private:
    void holesChanged();
    void rebuild();
    void publish();
    // Builds on a worker until a result is that of the latest inputs, and shows it.
    static QCoro::Task<> buildLatest(QPointer<Site3dPageState> self);

    Repository& repository_;
    QString projectUuid_;
    std::shared_ptr<const Reference> reference_;
    // Shared with the restore so that it outlives a page closed while it reads.
    std::shared_ptr<Site3dViewModel> model_;
    std::shared_ptr<PatternTextures> textures_;

    std::optional<std::vector<ProjectOnDevice>> projects_;
    std::optional<ProjectOnDevice> project_;
    std::vector<std::pair<QString, std::vector<LocationOnDevice>>> holesByInvestigation_;
    std::vector<LocationOnDevice> holes_;
    bool holesRead_ = false;
    std::vector<SectionOnDevice> sections_;
    std::vector<TerrainSurface> surfaces_;
    std::vector<SiteBoundary> boundaries_;
    Site3dInputs inputs_;
    std::optional<QString> hover_;
    std::optional<QString> highlight_;
    std::vector<QString> published_;
    // Raised by every change of the inputs or settings; a result built for an older one
    // is not shown, only handed to the next build for what it can reuse.
    int generation_ = 0;
    bool building_ = false;

    kit::Subscription projectsWatch_;
    kit::Subscription holesWatch_;
    kit::Subscription sectionsWatch_;
    kit::Subscription surfacesWatch_;
    kit::Subscription boundariesWatch_;
    HoleRecordsWatch records_;
};

} // namespace drelk
