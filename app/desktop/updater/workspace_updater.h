#pragma once
// The desktop window's updater: made when the window opens (not while the program's
// test marker DRELK_TEST_MODE is set), asking the server's feed through the signed-in
// session's Api, opening the update dialog by itself once when an update is required,
// and opening it on request.

#include "app/desktop/updater/update_dialog.h"
#include "app/desktop/updater/update_service.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace kit {
class Api;
class Clock;
}

namespace drelk {

class UpdateIndicator;
class UpdateInstaller;

// The feed of the server: GET "/apps/drelk/update?" + query through `api`, whose answer
// must be a JSON object.
UpdateService::Fetch updateFeed(kit::Api& api);

class WorkspaceUpdater : public QObject {
    Q_OBJECT
public:
    static inline const char* testMarker = "DRELK_TEST_MODE";

    // `window`: the desktop window the dialogs open over; `beforeInstall` saves and sends
    // the user's typing before an installer runs.
    WorkspaceUpdater(QWidget* window, UpdateService::Fetch fetch, BeforeInstall beforeInstall, kit::Clock& clock,
        UpdateInstaller& installer);
    ~WorkspaceUpdater() override;

    // Makes and starts the service unless the test marker is set.
    void start();
    // None until started (and always under the test marker).
    UpdateService* service() const { return service_.get(); }
    const QString& appVersion() const { return appVersion_; }

    // The update dialog, after a loud check when `check`; nothing before the service exists.
    QCoro::Task<> openUpdates(bool check = false);
    // The status bar's indicator over the service, opening the dialog; null without one.
    UpdateIndicator* indicator(QWidget* parent = nullptr);

signals:
    // The service was made.
    void started();

private:
    void updatesChanged();

    QPointer<QWidget> window_;
    UpdateService::Fetch fetch_;
    BeforeInstall beforeInstall_;
    kit::Clock& clock_;
    UpdateInstaller& installer_;
    std::unique_ptr<UpdateService> service_;
    QString appVersion_;
    bool requiredUpdateShown_ = false;
};

} // namespace drelk
