#pragma once
// The local server: its routes over one data folder (ServerApp, usable without a socket),
// and the HTTPS service of those routes on a listen address (runServer).
#include "server/http_service.h"
#include "server/server_context.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace server {

class Database;
class Routes;
class ServerLog;
class SurveyWorker;

// Every route of the server over the database and log of `dataFolder` (made when
// missing), with the error answers and the bounds of the whole server (`limits`).
class ServerApp {
public:
    ServerApp(const std::filesystem::path& dataFolder, const ServerSettings& settings, const HttpLimits& limits = {});
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // The reading, routing and answering of requests, for connections and in process.
    HttpService& service() { return *service_; }
    ServerContext& context() { return *context_; }
    ServerLog& log() { return *log_; }

private:
    std::unique_ptr<ServerLog> log_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<Routes> routes_;
    std::unique_ptr<HttpService> service_;
    std::unique_ptr<SurveyWorker> surveys_;
};

struct ServerOptions {
    std::filesystem::path dataFolder;
    int port = 0; // 0: any free port; the log names the one taken
    // The address listened on: 127.0.0.1 serves this machine only, 0.0.0.0 every network.
    std::string listen = "127.0.0.1";
    // Further host names and addresses the certificate names, besides localhost,
    // 127.0.0.1, the listen address and the machine's host name.
    std::vector<std::string> names;
    // settings.origin empty: https://<listen address, or the host name for 0.0.0.0>:<port>.
    ServerSettings settings;
};

// Serves until SIGINT or SIGTERM; returns the exit status.
int runServer(const ServerOptions& options);

} // namespace server
