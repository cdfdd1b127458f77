#pragma once
// Runs the local server: HTTPS on 127.0.0.1 only, data and certificates in one folder.
#include "server/server_context.h"

#include <filesystem>

namespace server {

struct ServerOptions {
    std::filesystem::path dataFolder;
    int port = 0; // 0: any free port; the log names the one taken
    ServerSettings settings;
};

// Serves until SIGINT or SIGTERM; returns the exit status.
int runServer(const ServerOptions& options);

} // namespace server
