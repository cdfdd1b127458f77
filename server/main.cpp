// drelk-server: the local HTTPS server of the Kelvorand API, for tests, the run script
// and trying the program without the real server.
//
// Usage (--help or -h prints it):
//   drelk-server --data <folder> [--port <port>] [--listen <address>] [--origin <url>]
//       [--name <host or address>]... [--code-lifetime <seconds>]
//       Serves https://<address>:<port> (address 127.0.0.1 by default, 0.0.0.0 for every
//       network; port 0, the default, takes any free port; the log line "Listening on
//       https://<address>:<port>" names it). The certificate names localhost, 127.0.0.1,
//       the address (for 0.0.0.0 each of the machine's), its host name, the host of
//       --origin and each --name.
//       The URLs the server gives out begin with --origin (default
//       https://<address, or the host name for 0.0.0.0>:<port>). The folder holds
//       server.sqlite, server.log, the certificate authority "ca.pem" (give it to the
//       program through DRELK_CA_FILE), its key and the server certificate, all made on
//       first start. E-mail sign-in codes are written to server.log instead of being
//       mailed; an e-mail code stays valid for --code-lifetime seconds (default 600).
//       Stops on SIGINT or SIGTERM.
//   drelk-server revoke-access --data <folder> --email <address>
//       Withdraws a user's access at once: their next request is answered with 403
//       "access_revoked". Works while the server runs.
//   drelk-server clear-sign-in-limits --data <folder> [--email <address>]
//       Forgets the counts of sign-in code requests and wrong codes of one address (of
//       every address without --email), so that its next sign-in waits for nothing.
//       Works while the server runs.
//   drelk-server lab-values --data <folder> --sample <uuid> --status <status> --values <json>
//       Stores a sample's laboratory values (a JSON object of numbers) under a status;
//       "approved" ones are served to the charts. Works while the server runs.
//   drelk-server grant-admin --data <folder> --email <address>
//       Makes the user of the address a workspace administrator, who may change the
//       log sheet templates, sheet settings, material symbols and project types. Works
//       while the server runs, also before that user has signed up.
//   drelk-server backup --data <folder> --to <backup folder>
//       Makes a consistent copy of the data in <backup folder> while the server runs: the
//       database (which holds the stored photos and sheets too), the certificate
//       authority with its key and the server's certificate.
//   drelk-server restore --data <folder> --from <backup folder>
//       Puts a backup in place, the server stopped. Devices that had more than the backup
//       holds send it again at their next sync.
//   drelk-server publish-update --data <folder> --platform <p> --channel <c> --version <v>
//       --file <path> [--notes <text>] [--required]
//       Publishes a build of the program on the update feed: the file is stored with its
//       SHA-256 and size and served over the server's HTTPS. Works while the server runs.
#include "server/auth_routes.h"
#include "server/backup.h"
#include "server/database.h"
#include "server/lab_values.h"
#include "server/server_app.h"
#include "server/settings_routes.h"
#include "server/update_routes.h"

#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <string>

namespace {

constexpr const char* usageText = "usage: drelk-server --data <folder> [--port <port>] [--listen <address>] "
                                  "[--origin <url>] [--name <host>]... [--code-lifetime <seconds>]\n"
                                  "       drelk-server revoke-access --data <folder> --email <address>\n"
                                  "       drelk-server clear-sign-in-limits --data <folder> [--email <address>]\n"
                                  "       drelk-server lab-values --data <folder> --sample <uuid> --status <status> "
                                  "--values <json>\n"
                                  "       drelk-server grant-admin --data <folder> --email <address>\n"
                                  "       drelk-server backup --data <folder> --to <backup folder>\n"
                                  "       drelk-server restore --data <folder> --from <backup folder>\n"
                                  "       drelk-server publish-update --data <folder> --platform <p> --channel <c> "
                                  "--version <v> --file <path> [--notes <text>] [--required]\n";

// The host of an origin "https://<host>[:<port>]" ("[...]" taken off an IPv6 address);
// empty when there is none.
std::string originHost(const std::string& origin)
{
    std::string rest = origin.substr(std::string("https://").size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (!rest.empty() && rest.front() == '[') {
        const auto end = rest.find(']');
        return end == std::string::npos ? std::string() : rest.substr(1, end - 1);
    }
    return rest.substr(0, rest.find(':'));
}

// A wrong or missing argument: the usage on standard error and exit status 2.
int usage()
{
    std::cerr << usageText;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Requests are handled on a pool of workers. Left alone, the allocator gives each
    // thread a heap of its own, which keeps what a large request freed (an AGS check holds
    // several times its file): two heaps shared by all threads are reused from one request
    // to the next instead.
    mallopt(M_ARENA_MAX, 2);
    // What those heaps freed is kept for the next request rather than given back and asked
    // for again: memory the system gives anew costs more to fill than a check takes to run.
    // Blocks up to 32 MB come from the heaps, and up to 64 MB free is kept at the top of one.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    server::ServerOptions options;
    std::string command;
    std::string email;
    std::string sample, status, values;
    std::filesystem::path other; // the backup folder of "backup" and "restore"
    server::Release release;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--help" || argument == "-h") {
                std::cout << usageText;
                return 0;
            }
            const bool hasValue = i + 1 < argc;
            if ((argument == "revoke-access" || argument == "clear-sign-in-limits" || argument == "lab-values"
                 || argument == "grant-admin" || argument == "publish-update" || argument == "backup"
                 || argument == "restore") && i == 1)
                command = argument;
            else if (argument == "--data" && hasValue)
                options.dataFolder = argv[++i];
            else if (argument == "--port" && hasValue)
                options.port = std::stoi(argv[++i]);
            else if (argument == "--listen" && hasValue)
                options.listen = argv[++i];
            else if (argument == "--origin" && hasValue)
                options.settings.origin = argv[++i];
            else if (argument == "--name" && hasValue)
                options.names.emplace_back(argv[++i]);
            else if (argument == "--code-lifetime" && hasValue)
                options.settings.codeLifetime = std::stoll(argv[++i]);
            else if ((argument == "--to" || argument == "--from") && hasValue)
                other = argv[++i];
            else if (argument == "--email" && hasValue)
                email = argv[++i];
            else if (argument == "--sample" && hasValue)
                sample = argv[++i];
            else if (argument == "--status" && hasValue)
                status = argv[++i];
            else if (argument == "--values" && hasValue)
                values = argv[++i];
            else if (argument == "--platform" && hasValue)
                release.platform = argv[++i];
            else if (argument == "--channel" && hasValue)
                release.channel = argv[++i];
            else if (argument == "--version" && hasValue)
                release.version = argv[++i];
            else if (argument == "--file" && hasValue)
                release.file = argv[++i];
            else if (argument == "--notes" && hasValue)
                release.notes = argv[++i];
            else if (argument == "--required")
                release.required = true;
            else
                return usage();
        }
    } catch (const std::exception&) {
        return usage();
    }
    while (options.settings.origin.size() > 8 && options.settings.origin.back() == '/')
        options.settings.origin.pop_back();
    if (options.dataFolder.empty() || options.port < 0 || options.port > 65535 || options.settings.codeLifetime <= 0
        || (!options.settings.origin.empty() && options.settings.origin.rfind("https://", 0) != 0))
        return usage();
    // Devices check the certificate against the host they were built for: it is always named.
    if (!options.settings.origin.empty() && !originHost(options.settings.origin).empty())
        options.names.push_back(originHost(options.settings.origin));
    try {
        if (command == "revoke-access") {
            if (email.empty())
                return usage();
            server::Database database(options.dataFolder / "server.sqlite");
            if (!server::revokeAccess(database, email)) {
                std::cerr << "No user has the address " << email << ".\n";
                return 1;
            }
            std::cout << "Access withdrawn for " << email << ".\n";
            return 0;
        }
        if (command == "clear-sign-in-limits") {
            server::Database database(options.dataFolder / "server.sqlite");
            const int cleared = server::clearSignInLimits(database, email);
            std::cout << "Sign-in limits cleared for " << (email.empty() ? "every address" : email) << " (" << cleared
                      << (cleared == 1 ? " count).\n" : " counts).\n");
            return 0;
        }
        if (command == "backup") {
            if (other.empty())
                return usage();
            const auto size = server::backupData(options.dataFolder, other);
            std::cout << "Backed up " << options.dataFolder.string() << " to " << other.string() << " (" << size
                      << " bytes of data, the certificate authority and the server's certificate).\n";
            return 0;
        }
        if (command == "restore") {
            if (other.empty())
                return usage();
            server::restoreData(other, options.dataFolder);
            std::cout << "Restored " << options.dataFolder.string() << " from " << other.string() << ".\n";
            return 0;
        }
        if (command == "grant-admin") {
            if (email.empty())
                return usage();
            server::Database database(options.dataFolder / "server.sqlite");
            server::grantAdmin(database, email);
            std::cout << email << " is a workspace administrator.\n";
            return 0;
        }
        if (command == "publish-update") {
            if (release.platform.empty() || release.channel.empty() || release.version.empty() || release.file.empty())
                return usage();
            server::Database database(options.dataFolder / "server.sqlite");
            const server::PublishedRelease published = server::publishRelease(database, release);
            std::cout << "Published " << release.version << " for " << release.platform << " (" << release.channel
                      << "): " << published.size << " bytes, SHA-256 " << published.sha256 << ".\n";
            return 0;
        }
        if (command == "lab-values") {
            if (sample.empty() || status.empty() || values.empty())
                return usage();
            server::Database database(options.dataFolder / "server.sqlite");
            server::storeLabValues(database, sample, status, values);
            std::cout << "Laboratory values stored for " << sample << ".\n";
            return 0;
        }
        return server::runServer(options);
    } catch (const std::exception& error) {
        std::cerr << "drelk-server: " << error.what() << "\n";
        return 1;
    }
}
