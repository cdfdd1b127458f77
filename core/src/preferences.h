#pragma once
// The user's preferences on this device: the theme mode, stored as "system", "light" or
// "dark" under drelk.theme_mode (not per server).
#include <QObject>
#include <QString>
#include <QCoroTask>

namespace kit {

class DeviceStore;

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);

class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(DeviceStore& store, QObject* parent = nullptr);

    ThemeMode themeMode() const { return themeMode_; }

    // Reads the stored mode; anything but "light" or "dark" (exactly) gives system.
    QCoro::Task<> restore();
    // Sets and notifies at once, then stores; a failed write passes on.
    QCoro::Task<> setThemeMode(ThemeMode mode);

    static QString key();
    // Where the preferences are kept: a store of values that are not secrets, which the
    // window's other per-device choices (the open tabs) share.
    DeviceStore& store() const { return store_; }

signals:
    void changed();

private:
    DeviceStore& store_;
    ThemeMode themeMode_ = ThemeMode::system;
};

} // namespace kit
