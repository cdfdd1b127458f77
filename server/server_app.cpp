/*
 * Builds the server over a data folder and runs it on a socket until a signal stops it. ServerApp
 * makes the log, database, context, routes and service, each needing some made before it, then
 * lets every route group register itself. runServer prepares signals and limits, makes the app and
 * its certificates, listens, and serves while a second thread waits for SIGINT or SIGTERM.
 */
#include "server/server_app.h"

#include "server/ags_export_routes.h"
#include "server/ags_routes.h"
#include "server/auth_routes.h"
#include "server/basemap_routes.h"
#include "server/certificates.h"
#include "server/claim_routes.h"
#include "server/connections.h"
#include "server/database.h"
#include "server/dcp_reports.h"
#include "server/http.h"
#include "server/http_service.h"
#include "server/import_routes.h"
#include "server/lab_routes.h"
#include "server/lab_values.h"
#include "server/media_routes.h"
#include "server/server_log.h"
#include "server/settings_routes.h"
#include "server/survey_routes.h"
#include "server/sync_routes.h"
#include "server/update_routes.h"

#include <arpa/inet.h>
#include <csignal>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace server {

ServerApp::ServerApp(const std::filesystem::path& dataFolder, const ServerSettings& settings, const HttpLimits& limits)
{
    std::filesystem::create_directories(dataFolder);
    // Replaces the folder's mode with access for its owner alone, before the log and the database
    // are created in it.
    std::filesystem::permissions(dataFolder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    log_ = std::make_unique<ServerLog>(dataFolder / "server.log");
    database_ = std::make_unique<Database>(dataFolder / "server.sqlite");
    // The context is built from the log and database objects, so both must exist first. Members
    // are destroyed in reverse order of declaration, so they also outlast the context, the routes
    // and the service.
    context_ = std::make_unique<ServerContext>(ServerContext { *database_, *log_, settings });
    routes_ = std::make_unique<Routes>();
    // Bodies that go to disk are written in the data folder, on the disk of the database
    // they are stored in.
    service_ = std::make_unique<HttpService>(*routes_, *context_, dataFolder / "incoming", limits);
    ServerContext& context = *context_;
    Routes& routes = *routes_;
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
    // The worker is the last member declared and so the first destroyed, while the database and
    // the log still exist.
    surveys_ = registerSurveyRoutes(routes, context);
    registerBasemapRoutes(routes, context);
    registerSettingsRoutes(routes, context);
    registerUpdateRoutes(routes, context);
}

// Defined here because the header only declares the types behind the unique_ptr members; deleting
// them needs their full definitions.
ServerApp::~ServerApp() = default;

int runServer(const ServerOptions& options)
{
    // Signals are taken by one waiting thread, so no other thread sees them: they are
    // blocked before any thread starts (the routes start workers of their own).
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Every connection is a descriptor: as many as the system allows this process.
    rlimit files {};
    // A process may raise its soft limit up to the hard one without special rights. If that fails,
    // the server goes on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    ServerApp app(options.dataFolder, options.settings);
    ServerLog& log = app.log();
    std::vector<std::string> names = options.names;
    names.push_back(options.listen);
    char host[256] = {};
    // One byte less than the array is offered, so the last byte stays zero and a cut-off name
    // still ends properly.
    if (gethostname(host, sizeof host - 1) == 0 && host[0])
        names.emplace_back(host);
    // A server on every network is reached at each address of the machine.
    ifaddrs* interfaces = nullptr;
    if ((options.listen == "0.0.0.0" || options.listen == "::") && getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* at = interfaces; at; at = at->ifa_next) {
            char text[INET6_ADDRSTRLEN] = {};
            // An interface may have no address, so the pointer is tested before its family. IPv4
            // addresses are added here, also when the server listens on "::".
            if (at->ifa_addr && at->ifa_addr->sa_family == AF_INET
                && inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text))
                names.emplace_back(text);
        }
        freeifaddrs(interfaces);
    }
    // The list of names must be complete by now, as it is handed over for the certificate.
    const CertificateFiles certificates = ensureCertificates(options.dataFolder, names);

    Connections connections(app.service());
    if (!connections.loadCertificate(certificates.certificate, certificates.privateKey)) {
        log.write("Could not load the server certificate.");
        return 1;
    }
    const int port = connections.listen(options.listen, options.port);
    // An IPv6 address needs brackets before a port: "::1" with port 8443 is shown as [::1]:8443.
    const std::string shown = options.listen.find(':') != std::string::npos ? "[" + options.listen + "]" : options.listen;
    if (port < 0) {
        log.write("Could not listen on " + shown + ":" + std::to_string(options.port) + ".");
        return 1;
    }
    // The port really taken is kept, which differs from options.port when that is 0. The origin
    // below needs it too, so it can't be formed before listening.
    app.context().port = port;
    if (app.context().settings.origin.empty()) {
        const bool any = options.listen == "0.0.0.0" || options.listen == "::";
        const std::string named = host[0] ? std::string(host) : std::string("localhost");
        app.context().settings.origin = "https://" + (any ? named : shown) + ":" + std::to_string(port);
    }
    std::atomic<bool> signalled = false;
    // The thread starts after the early returns above, because destroying a thread that was not
    // joined would end the process. It uses connections and signalled by reference, so it must be
    // joined before they go out of scope.
    std::thread stopper([&connections, &signalled, signals] {
        int received = 0;
        sigwait(&signals, &received);
        // Set before stop(), so that when serve() returns because of it, the test below sees the
        // flag and sends no second signal.
        signalled = true;
        connections.stop();
    });
    log.write("CA certificate: " + certificates.caCertificate.string());
    log.write("Listening on https://" + shown + ":" + std::to_string(port));
    log.write("Public origin: " + app.context().publicOrigin());
    connections.serve();
    log.write("Stopped.");
    // Wake the waiting thread if the server ended for another reason.
    if (!signalled)
        pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

} // namespace server
