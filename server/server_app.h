#pragma once
// The local server: its routes over one data folder (ServerApp, usable without a socket),
// and the HTTPS service of those routes on 127.0.0.1 (runServer).
#include "server/server_context.h"

#include <httplib.h>

#include <filesystem>
#include <memory>

namespace server {

class Database;
class Routes;
class ServerLog;
class SurveyWorker;

// httplib's server with its request handling open: one request read from a stream,
// routed and answered on it. Connections are ours (server/connections.h), as is the
// in-process use (server/in_process.h).
class RouteServer : public httplib::Server {
public:
    using httplib::Server::process_request;
};

// Every route of the server over the database and log of `dataFolder` (made when
// missing), with the error answers and body bounds of the whole server.
class ServerApp {
public:
    ServerApp(const std::filesystem::path& dataFolder, const ServerSettings& settings);
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    RouteServer& http() { return http_; }
    ServerContext& context() { return *context_; }
    ServerLog& log() { return *log_; }

private:
    std::unique_ptr<ServerLog> log_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<ServerContext> context_;
    RouteServer http_;
    std::unique_ptr<Routes> routes_;
    std::unique_ptr<SurveyWorker> surveys_;
};

struct ServerOptions {
    std::filesystem::path dataFolder;
    int port = 0; // 0: any free port; the log names the one taken
    ServerSettings settings;
};

// Serves until SIGINT or SIGTERM; returns the exit status.
int runServer(const ServerOptions& options);

} // namespace server
