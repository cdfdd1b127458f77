#pragma once
// Stand-ins for the sync engine and the server as the claim keeper and the watch of holds
// elsewhere see them.

#include "app/data/server_request.h"
#include "app/sync/claim_keeper.h"
#include "core/src/api.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace drelk_testing {

// Records the runs asked for; `notify` tells the listeners as a run's start or end does.
class FakeEngine : public drelk::ClaimSyncEngine {
public:
    bool isSyncing = false;
    bool isOffline = false;
    std::vector<std::chrono::milliseconds> scheduled;

    bool syncing() const override { return isSyncing; }
    bool offline() const override { return isOffline; }
    void scheduleSync(std::chrono::milliseconds delay) override { scheduled.push_back(delay); }
    kit::Subscription onChanged(std::function<void()> listener) override
    {
        const int id = nextId_++;
        listeners_.emplace(id, std::move(listener));
        return kit::Subscription([this, id] { listeners_.erase(id); });
    }
    void notify()
    {
        auto listening = listeners_;
        for (auto& [id, listener] : listening)
            listener();
    }

private:
    std::map<int, std::function<void()>> listeners_;
    int nextId_ = 0;
};

// The server: records each request and answers with `answer` or throws `failure`.
struct FakeServer {
    std::vector<std::pair<QString, QString>> requests; // method, path
    kit::Json answer = {{"uuid", "claim-1"}, {"expires_at", "2026-01-01T00:10:00Z"}};
    std::function<void()> failure;

    drelk::ServerRequest request()
    {
        return [this](QString path, kit::ApiRequest options) -> QCoro::Task<kit::Json> {
            requests.emplace_back(QString::fromLatin1(options.method), path);
            if (failure)
                failure();
            co_return answer;
        };
    }
    long long count(const char* method) const
    {
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.first == method; });
    }
};

} // namespace drelk_testing
