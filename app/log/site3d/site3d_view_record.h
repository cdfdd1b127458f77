#pragma once
// The 3D site view's settings and camera as this device keeps them for a project, under
// "drelk.site3d." and the project's uuid: restored once when the view opens, written
// 900 ms after the last change, and never written once the view has closed.

#include "app/log/scene3d/fence_camera.h"
#include "app/log/site3d/site3d_settings.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace kit {
class Clock;
class DeviceStore;
class TimerHandle;
} // namespace kit

namespace drelk {

// What a stored record holds; a camera that is present is one the user set.
struct Site3dStored {
    Site3dSettings settings{};
    std::optional<FenceCamera> camera{};
};

class Site3dViewRecord {
public:
    static constexpr std::chrono::milliseconds saveDelay{900};

    Site3dViewRecord(kit::DeviceStore& store, kit::Clock& clock, QString projectUuid);
    ~Site3dViewRecord();
    Site3dViewRecord(const Site3dViewRecord&) = delete;
    Site3dViewRecord& operator=(const Site3dViewRecord&) = delete;

    static QString keyFor(const QString& projectUuid);
    // The record's settings and camera. Text that is no JSON object, or a "slice" of
    // another type, gives the defaults and no camera; a camera of wrong types, the
    // settings read and no camera.
    static Site3dStored read(const QString& text);
    static QString text(const Site3dSettings& settings, const std::optional<FenceCamera>& camera);

    // Reads the stored record once; the view then counts as restored whatever it held.
    QCoro::Task<> restore();
    bool restored() const { return restored_; }

    const Site3dSettings& settings() const { return stored_.settings; }
    const std::optional<FenceCamera>& camera() const { return stored_.camera; }
    // The camera came from the record or a user's move, so the view does not fit it.
    bool cameraSetByUser() const { return cameraSet_; }

    // Takes the new settings, camera or both and restarts the wait before the write; a
    // camera given counts as set by the user.
    void change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera = std::nullopt);
    // A camera fitted to the scene: held, and written with the next change, but not set
    // by the user.
    void fit(FenceCamera camera) { stored_.camera = std::move(camera); }

private:
    void save();

    kit::DeviceStore& store_;
    kit::Clock& clock_;
    QString key_;
    Site3dStored stored_;
    bool restored_ = false;
    bool cameraSet_ = false;
    std::unique_ptr<kit::TimerHandle> pendingSave_;
};

} // namespace drelk
