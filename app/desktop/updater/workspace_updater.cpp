#include "app/desktop/updater/workspace_updater.h"

#include "app/desktop/updater/update_indicator.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A coroutine of its own, so that nothing it uses lives in a closure that may go first.
QCoro::Task<kit::Json> fetchFeed(kit::Api& api, QString query)
{
    auto sending = api.send(QStringLiteral("/apps/drelk/update?") + query);
    const kit::ApiResponse response = co_await std::move(sending);
    kit::Json feed = kit::Json::parse(response.body.toStdString(), nullptr, false);
    if (!feed.is_object())
        throw kit::ApiException(QStringLiteral("The update feed's answer could not be read."), response.status);
    co_return feed;
}

} // namespace

UpdateService::Fetch updateFeed(kit::Api& api)
{
    return [&api](QString query) { return fetchFeed(api, std::move(query)); };
}

WorkspaceUpdater::WorkspaceUpdater(QWidget* window, UpdateService::Fetch fetch, BeforeInstall beforeInstall,
    kit::Clock& clock, UpdateInstaller& installer)
    : window_(window), fetch_(std::move(fetch)), beforeInstall_(std::move(beforeInstall)), clock_(clock),
      installer_(installer)
{
}

WorkspaceUpdater::~WorkspaceUpdater()
{
    if (service_)
        service_->dispose();
}

void WorkspaceUpdater::start()
{
    if (service_ || qEnvironmentVariableIsSet(testMarker) || !window_)
        return;
    appVersion_ = programVersion();
    service_ = std::make_unique<UpdateService>(appVersion_, fetch_, installer_, clock_);
    connect(service_.get(), &UpdateService::changed, this, &WorkspaceUpdater::updatesChanged);
    emit started();
    service_->start();
}

void WorkspaceUpdater::updatesChanged()
{
    if (!service_ || !service_->latest() || !service_->latest()->required || requiredUpdateShown_ || !window_
        || !window_->isVisible())
        return;
    requiredUpdateShown_ = true;
    kit::runDetached(openUpdates(), "showing the required update");
}

QCoro::Task<> WorkspaceUpdater::openUpdates(bool check)
{
    if (!service_ || !window_)
        co_return;
    if (check)
        kit::runDetached(service_->check(false), "checking for updates");
    auto showing = showUpdateDialog(window_, *service_, beforeInstall_, appVersion_);
    co_await std::move(showing);
}

UpdateIndicator* WorkspaceUpdater::indicator(QWidget* parent)
{
    if (!service_)
        return nullptr;
    return new UpdateIndicator(*service_, [this] { kit::runDetached(openUpdates(), "showing the updates"); }, parent);
}

} // namespace drelk
