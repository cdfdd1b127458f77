#pragma once
// The installer of this platform. On Linux the program installs nothing: the build is
// downloaded into a folder of the user's own (only they may read it) and checked again
// by its SHA-256, and the ready dialog says where the checked file is.

#include "app/desktop/updater/update_service.h"

namespace drelk {

class LinuxInstaller final : public UpdateInstaller {
public:
    // `folder`: where downloads go; the user's cache folder's "drelk-updates" when empty.
    explicit LinuxInstaller(QString folder = {});

    QString downloadFolder() override;
    bool verify(const QString& file, const QString& sha256) override;
    bool install(const QString& file) override;
    QString installNote(const QString& file) const override;

private:
    QString folder_;
};

// The installer of the platform the program runs on.
UpdateInstaller& platformInstaller();

} // namespace drelk
