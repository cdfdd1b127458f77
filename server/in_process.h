#pragma once
// The server's routes answering requests in this process, without sockets or TLS: the
// request's bytes go through the same reading, routing and answering as on a connection,
// for the fuzzer and for tests that make many requests.
#include "server/http.h"

#include <string>
#include <string_view>

namespace server {

class ServerApp;

// Serves the requests in `request` (HTTP/1.1 bytes: request line, headers, body, and
// further requests after it as on a kept-alive connection) and gives the bytes answered.
std::string serveBytes(ServerApp& app, std::string_view request);

struct Answer {
    int status = 0; // 0 when nothing was answered
    Headers headers;
    std::string body;
};

// One request: `target` is the path with its query; Host, Content-Length and
// "Connection: close" are added to `headers`.
Answer dispatch(ServerApp& app, const std::string& method, const std::string& target, const Headers& headers = {},
                const std::string& body = {});

} // namespace server
