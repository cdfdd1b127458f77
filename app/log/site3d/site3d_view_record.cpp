/*
 * Keeps one project's view settings and camera in step with a text record in the device store.
 * restore() reads the text under the key and parses it into stored_; change() updates stored_ in
 * memory and starts a timer, whose save() turns stored_ back into text and hands it to the store.
 */
#include "app/log/site3d/site3d_view_record.h"

#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// The write runs on by itself; the view does not wait for it.
QCoro::Task<> writeRecord(kit::DeviceStore& store, QString key, QString text)
{
    // key and text are taken by value, so they live in the coroutine's own frame while the write
    // is suspended, after save() has returned.
    auto writing = store.write(std::move(key), std::move(text));
    co_await std::move(writing);
}

} // namespace

Site3dViewRecord::Site3dViewRecord(kit::DeviceStore& store, kit::Clock& clock, QString projectUuid)
    : store_(store)
    , clock_(clock)
    , key_(keyFor(projectUuid))
{
}

// Defined here, where TimerHandle is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Site3dViewRecord::~Site3dViewRecord() = default;

QString Site3dViewRecord::keyFor(const QString& projectUuid) { return QStringLiteral("drelk.site3d.") + projectUuid; }

Site3dStored Site3dViewRecord::read(const QString& text)
{
    Site3dStored stored;
    Json record;
    try {
        record = kit::parseJson(kit::toStdString(text));
    } catch (const std::exception&) {
        return stored;
    }
    if (!record.is_object())
        return stored;
    const auto settings = record.find("settings");
    try {
        stored.settings = Site3dSettings::fromJson(settings == record.end() ? Json() : *settings);
    } catch (const kit::JsonFormatError&) {
        // Starts again from an empty result, so a camera is not kept beside settings that could
        // not be read.
        return {};
    }
    const auto camera = record.find("camera");
    if (camera != record.end() && !camera->is_null()) {
        try {
            stored.camera = FenceCamera::fromJson(*camera);
        } catch (const kit::JsonFormatError&) {
            stored.camera.reset();
        }
    }
    return stored;
}

QString Site3dViewRecord::text(const Site3dSettings& settings, const std::optional<FenceCamera>& camera)
{
    Json record{{"settings", settings.toJson()}};
    if (camera)
        record["camera"] = camera->toJson();
    return kit::toQString(kit::dumpJson(record));
}

QCoro::Task<> Site3dViewRecord::restore()
{
    try {
        auto reading = store_.read(key_);
        const std::optional<QString> text = co_await std::move(reading);
        if (text)
            stored_ = read(*text);
    } catch (const std::exception&) {
        stored_ = {};
    }
    cameraSet_ = cameraSet_ || stored_.camera.has_value();
    restored_ = true;
}

void Site3dViewRecord::change(std::optional<Site3dSettings> settings, std::optional<FenceCamera> camera)
{
    if (settings)
        stored_.settings = std::move(*settings);
    if (camera) {
        stored_.camera = std::move(*camera);
        cameraSet_ = true;
    }
    // Replacing the handle drops the earlier wait: changes at 0, 300 and 600 ms give one write, at
    // 1500 ms.
    pendingSave_ = clock_.after(saveDelay, [this] { save(); });
}

void Site3dViewRecord::save()
{
    writeRecord(store_, key_, text(stored_.settings, stored_.camera));
}

} // namespace drelk
