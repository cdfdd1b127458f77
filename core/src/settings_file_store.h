#pragma once
// The per-user settings of this computer that are not secrets (the theme, the open tabs),
// in a plain settings file that outlives the run even where no protected store is
// reachable. Sign-in tokens never go here: they live in the protected store only.
#include "core/src/device_store.h"

#include <QString>

namespace kit {

class SettingsFileStore final : public DeviceStore {
public:
    // The file at `path`; the default is "settings.ini" in the user's configuration
    // folder of the program.
    explicit SettingsFileStore(QString path = defaultPath());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;

    const QString& path() const { return path_; }
    static QString defaultPath();

private:
    QString path_;
};

} // namespace kit
