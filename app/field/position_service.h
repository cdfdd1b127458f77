#pragma once
// The device's position, for filling a hole's latitude and longitude. `PositionService`
// is what the header form asks; `QtPositionService` answers from a Qt Positioning
// source (the platform's default one, or an NMEA file in tests).

#include <QObject>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

namespace kit {
class Clock;
}

namespace drelk {

struct PositionFix {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    std::optional<double> accuracy{}; // horizontal, metres; none when the source gives none
};

enum class LocationPermission { granted, denied, deniedForever };

class PositionService {
public:
    virtual ~PositionService() = default;
    virtual QCoro::Task<LocationPermission> permission() = 0;
    // Asks the user once; the answer.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // The current position at the best accuracy the device offers, within `limit`.
    // Fails with std::runtime_error carrying a sentence for the user.
    virtual QCoro::Task<PositionFix> currentPosition(std::chrono::milliseconds limit) = 0;
};

class QtPositionService final : public QObject, public PositionService {
    Q_OBJECT

public:
    // Takes `source` (which may be null: then every fix fails). `clock` runs the limit.
    QtPositionService(kit::Clock& clock, QGeoPositionInfoSource* source);
    ~QtPositionService() override;

    // Over the platform's default source, if it has one.
    static std::unique_ptr<QtPositionService> platform(kit::Clock& clock);

    // Qt 6.4 has no permission requests: a source that exists counts as granted.
    QCoro::Task<LocationPermission> permission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<PositionFix> currentPosition(std::chrono::milliseconds limit) override;

private:
    kit::Clock& clock_;
    QGeoPositionInfoSource* source_;
};

} // namespace drelk
