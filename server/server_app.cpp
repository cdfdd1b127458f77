#include "server/server_app.h"

#include "server/ags_export_routes.h"
#include "server/ags_routes.h"
#include "server/auth_routes.h"
#include "server/basemap_routes.h"
#include "server/certificates.h"
#include "server/claim_routes.h"
#include "server/database.h"
#include "server/dcp_reports.h"
#include "server/http.h"
#include "server/import_routes.h"
#include "server/lab_routes.h"
#include "server/lab_values.h"
#include "server/media_routes.h"
#include "server/server_log.h"
#include "server/settings_routes.h"
#include "server/survey_routes.h"
#include "server/sync_routes.h"
#include "server/update_routes.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace server {
int runServer(const ServerOptions& options)
{
    std::filesystem::create_directories(options.dataFolder);
    std::filesystem::permissions(options.dataFolder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    ServerLog log(options.dataFolder / "server.log");
    const CertificateFiles certificates = ensureCertificates(options.dataFolder);
    Database database(options.dataFolder / "server.sqlite");
    ServerContext context { database, log, options.settings };

    // Signals are taken by one waiting thread, so the request threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::SSLServer http(certificates.certificate.c_str(), certificates.privateKey.c_str());
    if (!http.is_valid()) {
        log.write("Could not load the server certificate.");
        return 1;
    }
    Routes routes(http);
    // httplib has one body limit for the whole server: the storage bound, so that photos
    // and sheets fit; JSON bodies are held to their own limit where they are read.
    installErrorAnswers(http, routes, maxStorageBody);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    // Answers are small JSON objects: send them at once instead of waiting for more bytes.
    http.set_tcp_nodelay(true);
    http.set_logger([&log](const httplib::Request& req, const httplib::Response& res) {
        // The path only: queries and headers may carry codes and tokens.
        log.write(req.method + " " + req.path + " " + std::to_string(res.status));
    });
    registerAuthRoutes(routes, context);
    registerSyncRoutes(routes, context);
    registerMediaRoutes(routes, context);
    registerClaimRoutes(routes, context);
    registerLabRoutes(routes, context);
    registerLabValueRoutes(routes, context);
    registerDcpReportRoutes(routes, context);
    registerImportRoutes(routes, context);
    registerAgsRoutes(routes, context);
    registerAgsExportRoutes(routes, context);
    const auto surveys = registerSurveyRoutes(routes, context);
    registerBasemapRoutes(routes, context);
    registerSettingsRoutes(routes, context);
    registerUpdateRoutes(routes, context);

    const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1") : (http.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port < 0) {
        log.write("Could not listen on 127.0.0.1:" + std::to_string(options.port) + ".");
        return 1;
    }
    std::atomic<bool> signalled = false;
    std::thread stopper([&http, &signalled, signals] {
        int received = 0;
        sigwait(&signals, &received);
        signalled = true;
        http.stop();
    });
    log.write("CA certificate: " + certificates.caCertificate.string());
    log.write("Listening on https://127.0.0.1:" + std::to_string(port));
    http.listen_after_bind();
    log.write("Stopped.");
    // Wake the waiting thread if the server ended for another reason.
    if (!signalled)
        pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

} // namespace server
