#pragma once
// The protected per-user store of small text values on this computer (tokens, the
// signed-in account, per-device settings). Writing nothing deletes the key.
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace kit {

class DeviceStore {
public:
    virtual ~DeviceStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, std::optional<QString> value) = 0;
};

// Values in memory only, for tests.
class MemoryDeviceStore final : public DeviceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;

    const QHash<QString, QString>& values() const { return values_; }

private:
    QHash<QString, QString> values_;
};

// The platform's protected store: QtKeychain with the Secret Service. Where none runs,
// values live in memory for this run only (never in a plain file), and the listeners of
// `onDeviceStoreUnavailable` are told once.
class PlatformDeviceStore final : public DeviceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;
};

QCoro::Task<std::optional<QString>> readDeviceValue(QString key);
QCoro::Task<> writeDeviceValue(QString key, std::optional<QString> value);

// Calls `listener` with a sentence for the user when the protected store turns out to be
// missing (at once when that is already known). It is said once per listener.
void onDeviceStoreUnavailable(std::function<void(const QString&)> listener);

} // namespace kit
