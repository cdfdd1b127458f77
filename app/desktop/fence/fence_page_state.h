#pragma once
// What the fence page shows, without widgets: it watches the fence row, the projects, the
// project's sections, the holes and their strata and groundwater; builds the fence scene
// again only when its inputs change; keeps the chosen sections, the view settings and the
// camera; writes them back to the fence document 900 ms after the last change (at once
// when the state goes); and adopts documents that arrive from elsewhere.
//
// A document that arrives while a save waits is adopted too, and what the user changed
// since the last save or adoption (the chosen sections, the settings, the camera, each
// whole) is laid over it, so that the waiting save writes both. A stored document that
// does not read keeps what reads of it and says so; nothing is written until the view
// changes.

#include "app/data/rows_on_device.h"
#include "app/desktop/hole_records_watch.h"
#include "app/log/scene3d/fence_document.h"
#include "app/log/scene3d/fence_scene.h"
#include "app/log/scene3d/pattern_textures.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

class ReferenceStore;
class Repository;

// What a change replaces; fields not given stay.
struct FenceChange {
    std::optional<FenceCamera> camera{};
    std::optional<QStringList> chosen{};
    std::optional<FenceSettings> settings{};
};

class FencePageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds saveDelay{900};
    static inline const QString unreadable =
        QStringLiteral("The stored view of this fence could not be read; the default view is shown.");
    static inline const QString mouseHelp = QStringLiteral(
        "Drag to turn \u00b7 Shift+drag to move \u00b7 scroll to zoom \u00b7 click a hole or a panel to open it");
    static inline const QString tickHint = QStringLiteral("Tick the sections to stand up, on the right");

    // `scheduleSync` runs after every completed save.
    FencePageState(Repository& repository, ReferenceStore& reference, kit::Clock& clock,
                   std::function<void()> scheduleSync, QString projectUuid, QString fenceUuid,
                   QObject* parent = nullptr);
    // Runs a waiting save at once and lets the pattern images go.
    ~FencePageState() override;

    const QString& projectUuid() const { return projectUuid_; }
    const QString& fenceUuid() const { return fenceUuid_; }
    // The fence row; none while not read or when it does not exist.
    const std::optional<SectionOnDevice>& fence() const { return fence_; }
    const std::optional<ProjectOnDevice>& project() const { return project_; }
    // The project's sections, in the natural order of their names.
    const std::vector<SectionOnDevice>& sections() const { return sections_; }
    const QStringList& chosen() const { return chosen_; }
    const FenceSettings& settings() const { return settings_; }
    const std::optional<FenceCamera>& camera() const { return camera_; }
    bool cameraHeld() const { return cameraHeld_; }
    const FenceScene& scene() const { return scene_; }
    // How many of the chosen sections are among the project's sections.
    int shownSections() const { return shownSections_; }
    const std::shared_ptr<PatternTextures>& textures() const { return textures_; }
    std::shared_ptr<const Reference> reference() const;
    // The unreadable-document message while it applies.
    const std::optional<QString>& notice() const { return notice_; }
    bool savePending() const { return saveTimer_ != nullptr; }
    // The RLs of the lowest and highest points of the scene without its cut.
    std::pair<double, double> levels() const { return levels_; }
    // How many times the scene was built (it is not built for camera moves).
    int sceneBuilds() const { return sceneBuilds_; }

    // The mouse help, the tick hint when no chosen section is shown, and "N triangles".
    QString status() const;

    // The one way the page changes: the values given replace the current ones (a camera
    // holds the view), the page is told, and the save waits 900 ms again.
    void change(FenceChange change);
    // The camera framing the scene from a preset's direction, or the current one's.
    FenceCamera fitted(double pitch, double yaw) const { return fitCamera(scene_, pitch, yaw); }
    // Runs a waiting save now.
    void flush();

signals:
    // Anything but the camera changed (the row, the inputs, the scene, the settings).
    void changed();
    // Only the camera changed: a repaint, no rebuild.
    void cameraChanged();

private:
    void adopt(const SectionOnDevice& row);
    void holesChanged();
    void rebuild();
    QCoro::Task<> save();

    Repository& repository_;
    ReferenceStore& reference_;
    kit::Clock& clock_;
    std::function<void()> scheduleSync_;
    QString projectUuid_;
    QString fenceUuid_;

    std::optional<SectionOnDevice> fence_;
    std::optional<ProjectOnDevice> project_;
    std::optional<std::vector<ProjectOnDevice>> projects_;
    std::vector<SectionOnDevice> sections_;
    std::vector<std::pair<QString, std::vector<LocationOnDevice>>> holesByInvestigation_;
    std::vector<LocationOnDevice> holes_;

    std::optional<FenceDocument> document_;
    QString lastText_;
    std::unique_ptr<kit::TimerHandle> saveTimer_;
    // What the user changed since the last save or adoption.
    bool chosenChanged_ = false;
    bool settingsChanged_ = false;
    bool cameraChanged_ = false;
    FenceSettings settings_;
    QStringList chosen_;
    std::optional<FenceCamera> camera_;
    bool cameraHeld_ = false;
    std::optional<QString> notice_;

    QString signature_;
    FenceScene scene_;
    int shownSections_ = 0;
    QString levelsKey_;
    std::pair<double, double> levels_{0, 0};
    int sceneBuilds_ = 0;
    std::shared_ptr<PatternTextures> textures_;

    kit::Subscription fenceWatch_;
    kit::Subscription projectsWatch_;
    kit::Subscription sectionsWatch_;
    kit::Subscription holesWatch_;
    HoleRecordsWatch records_;
};

} // namespace drelk
