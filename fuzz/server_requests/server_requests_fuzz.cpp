// Feeds arbitrary bytes to the local server as the requests of one connection: the
// request line, headers and body are read, routed and answered in process, by every route
// of a server on a data folder of its own. "{token}" in an input stands for the bearer
// token of a signed-in user, so that inputs reach past the token check.
#include "server/in_process.h"
#include "server/server_app.h"
#include "tests/server/fixture/in_process_sign_in.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct FuzzedServer {
    FuzzedServer()
        : folder(std::filesystem::temp_directory_path() / ("drelk-fuzz-server-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(folder);
        app = std::make_unique<server::ServerApp>(folder, server::ServerSettings {});
        token = testing_support::signInInProcess(*app, folder, "fuzz@example.com");
    }
    ~FuzzedServer()
    {
        app.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::unique_ptr<server::ServerApp> app;
    std::string token;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzedServer fuzzed;
    std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t at = input.find("{token}"); at != std::string::npos; at = input.find("{token}", at + fuzzed.token.size()))
        input.replace(at, 7, fuzzed.token);
    (void)server::serveBytes(*fuzzed.app, input);
    return 0;
}
