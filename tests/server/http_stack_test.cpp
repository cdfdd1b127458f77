// The server's HTTP stack, in process: refusals decided on the headers before any body is
// read, strict framing and header bounds, ranges on storage reads only (merged and capped),
// the log's summaries and rotation, and a certificate that names where the server is reached.
#include "server/certificates.h"
#include "server/http_service.h"
#include "server/in_process.h"
#include "server/server_app.h"
#include "server/server_clock.h"
#include "server/server_log.h"
#include "tests/server/fixture/in_process_sign_in.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Exercises the HTTP layer without opening a socket, at three depths. serveBytes takes raw request
// text and returns the raw answer, which shows framing and interim answers; dispatch takes a
// parsed request through the app; frame turns a ready response into a head and body pieces. The
// fixture gives each test its own folder, app and signed-in token. The log and certificate tests
// need no app and work on files in a temporary folder, the log tests with a server clock they move
// by hand.
class HttpStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        token = testing_support::signInInProcess(app, folder.path().toStdString(), "stack@example.com");
        ASSERT_FALSE(token.empty());
    }

    // The status of the first answer in `bytes`; 0 when there is none.
    static int statusOf(const std::string& bytes)
    {
        // The prefix is 9 characters long and atoi stops at the space after the number, so
        // "HTTP/1.1 404 Not Found" gives 404. An interim 100 counts as the first answer and gives
        // 100.
        return bytes.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(bytes.c_str() + 9) : 0;
    }

    std::string withToken(std::string text) const
    {
        // Request tables are written with a marker because the token exists only at run time. The
        // search starts over after each replacement, so the token itself must not contain the
        // marker; text without it comes back unchanged.
        for (size_t at = text.find("{token}"); at != std::string::npos; at = text.find("{token}"))
            text.replace(at, 7, token);
        return text;
    }

    // Must stay declared before app: members are built in order, and app takes its path from
    // folder. They are destroyed in reverse, so the app is gone before the folder is removed.
    QTemporaryDir folder;
    server::ServerApp app { folder.path().toStdString(), server::ServerSettings {} };
    std::string token;
};

TEST_F(HttpStackTest, RefusalsAreDecidedOnTheHeadersBeforeAnyBodyIsRead)
{
    // Each declares a 60 MB body of which nothing follows: a server that waited for the body
    // would meet the end of the input and answer nothing.
    const std::string big = "Content-Length: 62914560\r\nExpect: 100-continue\r\n\r\n";
    // A head here stops after its last header line and gets its length and blank line from big.
    // Only the last case is complete in itself, with a length of 70,000,000 for a route whose
    // bound differs.
    const struct {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        { "unknown path", "POST /no/such/path HTTP/1.1\r\nHost: a\r\n", 404 },
        { "wrong method", "PUT /api/v1/sync/push HTTP/1.1\r\nHost: a\r\n", 405 },
        { "no token", "POST /api/v1/sync/push HTTP/1.1\r\nHost: a\r\n", 401 },
        { "bad token", "POST /api/v1/ags/check HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer wrong\r\n", 401 },
        { "unknown upload", "PUT /storage/0b6f2d4e-0000-4000-8000-000000000001?key=k HTTP/1.1\r\nHost: a\r\n", 404 },
        { "over the route's bound", "POST /api/v1/sync/push HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer {token}\r\n", 413 },
        { "over the check's bound", "POST /api/v1/ags/check HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer {token}\r\n"
                                    "Content-Length: 70000000\r\n\r\n", 413 },
    };
    for (const auto& c : cases) {
        const std::string head = withToken(c.head);
        // Appending big to a head that already names a length would make two Content-Length
        // headers, and the answer would then be about the framing, not the bound.
        const std::string answer = server::serveBytes(app, head + (head.find("Content-Length") == std::string::npos ? big : ""));
        EXPECT_EQ(statusOf(answer), c.status) << c.what << "\n" << answer.substr(0, 200);
        // A 100 Continue would have invited the client to send the 60 MB that the final status
        // refuses.
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << c.what;
    }
    // A request that passes its checks is told to go on before its body is read.
    const std::string body = R"({"operations":[]})";
    const std::string answer = server::serveBytes(app, withToken("POST /api/v1/sync/push HTTP/1.1\r\nHost: a\r\n"
                                                                 "Authorization: Bearer {token}\r\nExpect: 100-continue\r\n"
                                                                 "Content-Type: application/json\r\nContent-Length: ")
                                                           + std::to_string(body.size()) + "\r\n\r\n" + body);
    // rfind with position 0 tests the start of the answer only. The interim answer must come
    // first, and the final status line must follow directly after its blank line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 ", 0), 0u) << answer.substr(0, 200);
}

TEST_F(HttpStackTest, EveryRouteThatNeedsATokenRefusesWithoutOneBeforeItsBody)
{
    // Routes whose handlers check the token themselves: the token is the default of every
    // route, so each is refused on its headers, never told to go on, none of the body read.
    const std::string id = "0b6f2d4e-0000-4000-8000-000000000002";
    // Nothing is stored under the id used in these paths, so a 404 in place of 401 would show that
    // a record was looked up before the token was checked.
    const std::string routes[] = {
        "POST /api/v1/lab/requests",
        "POST /api/v1/imports/gint",
        "POST /api/v1/investigations/" + id + "/log-imports",
        "POST /api/v1/locations/" + id + "/ai-imports",
        "POST /api/v1/investigations/" + id + "/survey-imports",
        "PATCH /api/v1/investigations/" + id + "/survey-imports/" + id + "/items/" + id,
        "POST /api/v1/investigations/" + id + "/survey-imports/" + id + "/apply",
        "POST /api/v1/log-templates",
        "PUT /api/v1/log-templates/" + id,
        "PUT /api/v1/log-sheet-settings",
        "POST /api/v1/material-symbols",
        "PUT /api/v1/material-symbols/" + id,
        "PUT /api/v1/ground-log/project-types",
        "GET /api/v1/sync/bootstrap",
        "GET /api/v1/apps/drelk/update",
    };
    for (const auto& route : routes) {
        // Each request declares 1 MiB and sends none of it, the GET routes included, so the answer
        // can rest on the headers alone.
        const std::string answer = server::serveBytes(app, route + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
                                                                   "Content-Length: 1048576\r\nExpect: 100-continue\r\n\r\n");
        EXPECT_EQ(statusOf(answer), 401) << route << "\n" << answer.substr(0, 200);
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << route;
    }
}

TEST_F(HttpStackTest, AmbiguousFramingAndOversizedHeadsAreRefused)
{
    // The sizes sit on either side of two bounds. 15 KB leaves room for the other headers below 16
    // KB, 60 KB is over that but accepted with a live token, and 70 KB is refused even with one.
    const std::string pad15(15 * 1024, 'a');
    const std::string pad60(60 * 1024, 'a');
    const std::string pad70(70 * 1024, 'a');
    // Nothing is served at /nothing, so 404 means that the head passed its checks and reached
    // routing, while 400, 414 and 431 mean that it did not. The chunked bodies are complete, one
    // chunk of 2 bytes and the closing zero chunk, so the refusals come from the headers and not
    // from a broken body. In the first case a reader that trusted length 2 would take the third
    // byte for the start of another request.
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        { "two lengths", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}}", 400 },
        { "two equal lengths", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400 },
        { "length and chunked", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400 },
        { "chunked and length", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n"
                                "Content-Length: 2\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400 },
        { "other coding", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", 400 },
        { "another coding before chunked", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                                           "2\r\n{}\r\n0\r\n\r\n", 400 },
        { "chunked twice", "POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400 },
        { "a folded header line", "GET /nothing HTTP/1.1\r\nHost: a\r\nX-Long: one\r\n two\r\n\r\n", 400 },
        { "a line folded with a tab", "GET /nothing HTTP/1.1\r\nHost: a\r\nX-Long: one\r\n\ttwo\r\n\r\n", 400 },
        { "no host", "GET /nothing HTTP/1.1\r\n\r\n", 400 },
        { "two hosts", "GET /nothing HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400 },
        // Until a live token is named, the headers are held to 16 KB.
        { "a 15 KB header without a token", "GET /nothing HTTP/1.1\r\nHost: a\r\nX-Pad: " + pad15 + "\r\n\r\n", 404 },
        { "a 60 KB header without a token", "GET /nothing HTTP/1.1\r\nHost: a\r\nX-Pad: " + pad60 + "\r\n\r\n", 431 },
        { "a 60 KB header with a bad token", "GET /nothing HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer wrong\r\nX-Pad: " + pad60
                                                 + "\r\n\r\n", 431 },
        { "a 60 KB header with a live token", "GET /nothing HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer {token}\r\nX-Pad: "
                                                  + pad60 + "\r\n\r\n", 404 },
        { "a 70 KB header with a live token", "GET /nothing HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer {token}\r\nX-Pad: "
                                                  + pad70 + "\r\n\r\n", 431 },
        { "a 70 KB header", "GET /nothing HTTP/1.1\r\nHost: a\r\nX-Pad: " + pad70 + "\r\n\r\n", 431 },
        { "a 9 KB target", "GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", 414 },
        { "a 70 KB target", "GET /" + pad70 + " HTTP/1.1\r\nHost: a\r\n\r\n", 414 },
        { "HTTP/1.0 needs no host", "GET /nothing HTTP/1.0\r\n\r\n", 404 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusOf(server::serveBytes(app, withToken(c.request))), c.status) << c.what;
}

TEST_F(HttpStackTest, RangesApplyToStorageReadsOnlyMergedAndCapped)
{
    // The letters repeat every 26 bytes, so content tells the position: bytes 0-1 are "ab" and
    // bytes 10-11 are "kl", as checked for the two-part answer.
    std::string file(1000, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>('a' + i % 26);
    // One range and 999 repeats of it. Merged they would be a single range over the whole file, so
    // the expected 416 shows that ranges are counted as sent, before merging.
    std::string thousand = "bytes=0-";
    for (int i = 1; i < 1000; ++i)
        thousand += ",0-";
    // Single bytes 0, 10, 20 up to 160: 17 ranges that neither touch nor overlap, so merging
    // cannot reduce them.
    std::string seventeen = "bytes=0-0";
    for (int i = 1; i < 17; ++i)
        seventeen += "," + std::to_string(i * 10) + "-" + std::to_string(i * 10);
    // For two parts and for 416 the length is not compared, so the 0 there is only a filler. An
    // empty contentRange skips the header check; it does not assert that the header is absent.
    const struct {
        const char* what;
        bool storage;
        std::string range;
        int status;
        std::string contentRange; // empty: none
        size_t parts;             // ranges answered (0: the whole file)
        size_t length;
    } cases[] = {
        { "an answer of another route", false, "bytes=0-9", 200, "", 0, 1000 },
        { "one range", true, "bytes=0-9", 206, "bytes 0-9/1000", 1, 10 },
        { "a suffix", true, "bytes=-10", 206, "bytes 990-999/1000", 1, 10 },
        { "overlapping and touching ranges merge", true, "bytes=0-4,5-9,3-7", 206, "bytes 0-9/1000", 1, 10 },
        { "apart", true, "bytes=0-1,10-11", 206, "", 2, 0 },
        { "1,000 ranges", true, thousand, 416, "bytes */1000", 0, 0 },
        { "17 ranges", true, seventeen, 416, "bytes */1000", 0, 0 },
        { "past the end", true, "bytes=1000-", 416, "bytes */1000", 0, 0 },
        { "another unit", true, "items=0-1", 200, "", 0, 1000 },
    };
    for (const auto& c : cases) {
        server::Request req;
        req.method = "GET";
        req.headers.emplace("Range", c.range);
        server::Response res;
        res.status = 200;
        res.set_content(file, "image/jpeg");
        // This flag alone marks the answer as one that may be cut into ranges. The first case
        // leaves it false and gets all 1000 bytes with status 200 despite its Range header.
        res.ranges = c.storage;
        const server::AnswerBytes answer = app.service().frame(req, res, false);
        EXPECT_EQ(answer.head.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.what << "\n" << answer.head;
        if (!c.contentRange.empty()) {
            EXPECT_NE(answer.head.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos) << c.what << answer.head;
        }
        size_t total = 0;
        for (const auto& piece : answer.body)
            total += piece.text.size();
        // The declared length must equal the bytes of all pieces together, part headers and
        // boundaries included. If it were off, a client on a kept connection would misread where
        // the next answer starts.
        EXPECT_NE(answer.head.find("Content-Length: " + std::to_string(total) + "\r\n"), std::string::npos) << c.what;
        // Each piece points into the one body or is a part's boundary: nothing of the file is
        // copied per range.
        auto within = [](std::string_view piece, const std::string& text) {
            // Compares addresses, not contents: the piece must lie inside the storage of text. A
            // copy with equal bytes would fail, which is what makes this a test for copying.
            return piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size();
        };
        for (const auto& piece : answer.body) {
            // The text between the ranges is owned by answer.parts, so its pieces must point
            // there. The pieces are views, so res and answer both have to outlive them.
            const bool boundary = std::any_of(answer.parts.begin(), answer.parts.end(), [&](const std::string& part) { return within(piece.text, part); });
            EXPECT_TRUE(within(piece.text, res.body) || boundary) << c.what;
        }
        if (c.parts == 2) {
            EXPECT_NE(answer.head.find("multipart/byteranges"), std::string::npos) << c.what;
            std::string joined;
            for (const auto& piece : answer.body)
                joined += piece.text;
            // The blank line ends the part's headers, so the letters right after it prove that the
            // part starts at the byte it names.
            EXPECT_NE(joined.find("Content-Range: bytes 0-1/1000\r\n\r\nab"), std::string::npos) << joined;
            EXPECT_NE(joined.find("Content-Range: bytes 10-11/1000\r\n\r\nkl"), std::string::npos) << joined;
        } else if (c.status != 416) {
            EXPECT_EQ(total, c.length) << c.what;
        }
    }
}

TEST_F(HttpStackTest, AStoredFileStreamsFromTheDatabaseWholeOrInRanges)
{
    using Json = nlohmann::json;
    const server::Headers signedIn { { "Authorization", "Bearer " + token }, { "Content-Type", "application/json" } };
    // The other uuids are derived from this one by adding "-p" for the project and "-i" for the
    // investigation, which keeps the chain of parents easy to follow.
    const std::string hole = "5d0c2a1e-0000-4000-8000-0000000000c1";
    auto create = [](const std::string& subject, const std::string& uuid, const std::string& parent) {
        Json op { { "client_operation_id", "op-" + uuid }, { "subject_type", subject }, { "operation", "create" },
            { "uuid", uuid }, { "attributes", Json { { "name", uuid } } } };
        // A project has no parent, so the key is left out for it and not sent as an empty string.
        if (!parent.empty())
            op["parent_uuid"] = parent;
        return op;
    };
    // Parents are listed before their children: the project, the investigation under it, then the
    // hole that the photo will belong to.
    const Json push { { "operations", { create("projects", hole + "-p", ""), create("geo_subsurface_investigations", hole + "-i", hole + "-p"),
                                          create("geo_subsurface_locations", hole, hole + "-i") } } };
    ASSERT_EQ(server::dispatch(app, "POST", "/api/v1/sync/push", signedIn, push.dump()).status, 200);
    // 200 KB, so the answer goes out in several pieces.
    std::string photo(200 * 1024, '\0');
    // 251 is prime, so the pattern takes 251 different values and repeats only every 251 bytes.
    // Pieces of 64 KB swapped or sent twice would not line up with it, and the comparison would
    // fail.
    for (size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>(i * 7 % 251);
    const auto announced = server::dispatch(app, "POST", "/api/v1/media/uploads", signedIn,
        Json { { "subject_type", "geo_subsurface_locations" }, { "subject_uuid", hole }, { "mime_type", "image/jpeg" },
            { "size", photo.size() } }.dump());
    ASSERT_EQ(announced.status, 200) << announced.body;
    const Json upload = Json::parse(announced.body);
    // dispatch takes a target and not a full URL, so the scheme and host are cut off, leaving path
    // and query. This relies on the URL starting with exactly that prefix, without a port.
    const std::string write = upload["upload_url"].get<std::string>().substr(std::string("https://127.0.0.1").size());
    ASSERT_EQ(server::dispatch(app, "PUT", write, { { "Content-Type", "image/jpeg" } }, photo).status, 200);
    // The upload takes three steps in this order: the announcement gives the address and the
    // upload's uuid, the PUT brings the bytes, and the commit ties them to a photo and returns the
    // address to read it from.
    const auto committed = server::dispatch(app, "POST", "/api/v1/media/uploads/" + upload["upload_uuid"].get<std::string>() + "/commit",
        signedIn, Json { { "photo_uuid", "5d0c2a1e-0000-4000-8000-0000000000f1" } }.dump());
    ASSERT_EQ(committed.status, 200) << committed.body;
    const std::string read = Json::parse(committed.body)["photo"]["large_url"].get<std::string>().substr(std::string("https://127.0.0.1").size());

    // Sent without the Authorization header, as the PUT was: the address from the server has to be
    // enough.
    const auto whole = server::dispatch(app, "GET", read);
    EXPECT_EQ(whole.status, 200);
    // Comparing inside EXPECT_TRUE keeps 200 KB of binary data out of the failure message.
    EXPECT_TRUE(whole.body == photo) << "the file as uploaded";
    const auto tail = server::dispatch(app, "GET", read, { { "Range", "bytes=100000-" } });
    EXPECT_EQ(tail.status, 206);
    // An open range runs to the end of the file: 204,800 - 100,000 = 104,800 bytes.
    EXPECT_TRUE(tail.body == photo.substr(100000));
    const auto two = server::dispatch(app, "GET", read, { { "Range", "bytes=0-1,150000-150001" } });
    EXPECT_EQ(two.status, 206);
    // The bytes at 150,000 and 150,001 are 67 and 74, or "CJ". They must stand between the blank
    // line that ends the part's headers and the next boundary, with nothing added.
    EXPECT_NE(two.body.find("\r\n\r\n" + photo.substr(150000, 2) + "\r\n--"), std::string::npos);
}

// Request lines say who asked: the client's address and the device of its token; failed
// handshakes get a line each, summed up per address and minute as refusals are.
TEST(ServerLogTest, LinesNameTheClientAndFailedHandshakesAreSummedUp)
{
    QTemporaryDir folder;
    const std::filesystem::path file = folder.path().toStdString() + "/server.log";
    std::int64_t now = 1'800'000'000;
    // The lambda refers to the local variable, so raising now moves the server's clock without
    // waiting. It has to be taken out again before now goes out of scope.
    server::setServerClock([&now] { return now; });
    {
        server::ServerLog log(file);
        log.request("10.0.0.7", "POST", "/api/v1/sync/push", 200, "6f1c-device");
        log.request("10.0.0.8", "GET", "/authorize", 200);
        // Three more than are written in full, so exactly 3 are left for the summary line.
        for (int i = 0; i < server::ServerLog::refusalsInFull + 3; ++i)
            log.handshakeFailed("10.0.0.9", "tlsv1 alert unknown ca");
        // One second more than a minute, so the minute being summed up is over when the next line
        // is written.
        now += 61;
        log.write("later");
    }
    server::setServerClock(nullptr);
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    EXPECT_NE(text.find("POST /api/v1/sync/push 200 from 10.0.0.7 device 6f1c-device\n"), std::string::npos) << text;
    // The line break directly after the address shows that a request without a device gets no
    // device part at all.
    EXPECT_NE(text.find("GET /authorize 200 from 10.0.0.8\n"), std::string::npos) << text;
    size_t lines = 0;
    // The summary says "handshakes", so neither search text matches it and only the lines written
    // in full are counted.
    for (size_t at = text.find("TLS handshake from 10.0.0.9 failed: tlsv1 alert unknown ca"); at != std::string::npos;
         at = text.find("TLS handshake from 10.0.0.9 failed", at + 1))
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(server::ServerLog::refusalsInFull));
    EXPECT_NE(text.find("... and 3 more failed TLS handshakes from 10.0.0.9 in the last minute"), std::string::npos) << text;
}

TEST(ServerLogTest, RefusalsFromOneSourceAreSummedUpPathsCutAndTheFileRotated)
{
    QTemporaryDir folder;
    const std::filesystem::path file = folder.path().toStdString() + "/server.log";
    std::int64_t now = 1'800'000'000;
    server::setServerClock([&now] { return now; });
    auto text = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    {
        // The size bound is 64 KB here, small enough for the loop of 3000 lines below to pass it
        // several times.
        server::ServerLog log(file, 64 * 1024);
        for (int i = 0; i < 1234 + server::ServerLog::refusalsInFull; ++i)
            log.request("10.0.0.5", "GET", "/" + std::string(8192, 'x'), 404);
        // The path carries a line break and then what looks like a dated log line with a sign-in
        // code. Written out raw, it would appear in the file as an entry of its own.
        log.request("10.0.0.6", "GET", "/api/v1/sync/pull\r\n2026-01-01T00:00:00Z Sign-in code for x@example.com: 000000", 200);
        const std::string before = text(file);
        // A single uncut path is over 8 KB, so this bound fails if even one is written whole or if
        // the 1,234 further refusals get lines of their own.
        EXPECT_LT(before.size(), 2000u) << "the refusals are written a few times, their paths cut";
        now += 61;
        log.write("Sign-in code for a@example.com: 123456");
        const std::string after = text(file);
        // The number summed up is 1,234 because the loop ran that many times beyond
        // refusalsInFull. The log is still open here, so the summary must reach the file with the
        // next line and not wait for the log to close.
        EXPECT_NE(after.find("... and 1,234 more 404 from 10.0.0.5 in the last minute"), std::string::npos) << after;
        EXPECT_NE(after.find("Sign-in code for a@example.com: 123456"), std::string::npos);
        // The search begins with the line break, so the path's text may still stand inside its
        // request line; it just must not begin a line.
        EXPECT_EQ(after.find("\nSign-in code for x@"), std::string::npos) << "a path forges no line";
        EXPECT_EQ(after.find("\n2026-01-01T00:00:00Z"), std::string::npos) << "a path forges no line";
        // Past its size the file moves to .1 and .1 to .2; no third is kept.
        for (int i = 0; i < 3000; ++i)
            log.write("line " + std::to_string(i) + " " + std::string(80, 'y'));
    }
    server::setServerClock(nullptr);
    // The 3000 lines come to more than 268,000 bytes, over four times the bound of 65,536, so the
    // log has rotated often enough for a third old file to appear if one were kept.
    EXPECT_LE(std::filesystem::file_size(file), 64u * 1024);
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".1"));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".2"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".3"));
    // The newest line must be in the current file and not in one already moved aside.
    EXPECT_NE(text(file).find("line 2999"), std::string::npos);
}

TEST(ServerCertificateTest, NamesEveryAddressAndNameTheServerIsReachedAtUnderOneAuthority)
{
    QTemporaryDir folder;
    const std::filesystem::path data = folder.path().toStdString();
    // Reads the PEM file anew on each call, so a check made after ensureCertificates sees the
    // certificate now on disk. The unique_ptr owns the X509 and frees it with X509_free.
    auto certificate = [](const std::filesystem::path& path) {
        FILE* in = std::fopen(path.c_str(), "r");
        X509* cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        return std::unique_ptr<X509, decltype(&X509_free)>(cert, X509_free);
    };
    auto names = [&](const std::string& host) {
        // X509_check_host returns 1 for a match, 0 for none and a negative number on an error, so
        // the result is compared with 1 and not used as a truth value.
        auto cert = certificate(data / "server-cert.pem");
        return X509_check_host(cert.get(), host.c_str(), host.size(), 0, nullptr) == 1;
    };
    auto addresses = [&](const std::string& ip) { return X509_check_ip_asc(certificate(data / "server-cert.pem").get(), ip.c_str(), 0) == 1; };

    // The first entry is the wildcard that a server listens on, not an address a client can
    // connect to, so it must not be named in the certificate. The local names checked next were
    // not passed in, so they are added by the function itself.
    const auto first = server::ensureCertificates(data, { "0.0.0.0", "site-office.lan" });
    EXPECT_TRUE(names("localhost"));
    EXPECT_TRUE(addresses("127.0.0.1"));
    EXPECT_TRUE(names("site-office.lan"));
    EXPECT_FALSE(addresses("0.0.0.0"));
    // The write times taken here tell later whether a file was written again or left alone.
    const auto ca = std::filesystem::last_write_time(first.caCertificate);
    const auto made = std::filesystem::last_write_time(first.certificate);

    // The same names: the files are kept. One more: a new server certificate, the same CA.
    server::ensureCertificates(data, { "site-office.lan" });
    // The second call left out the wildcard address and still counts as the same names, so the
    // existing certificate stays.
    EXPECT_EQ(std::filesystem::last_write_time(first.certificate), made);
    server::ensureCertificates(data, { "site-office.lan", "192.168.1.20" });
    EXPECT_TRUE(addresses("192.168.1.20"));
    EXPECT_TRUE(names("site-office.lan"));
    // Clients that trust this authority must go on trusting the server after a name is added, so
    // its file may not be rewritten.
    EXPECT_EQ(std::filesystem::last_write_time(first.caCertificate), ca);
    auto cert = certificate(data / "server-cert.pem");
    auto authority = certificate(first.caCertificate);
    // X509_get_pubkey hands the caller a reference of its own, which has to be freed apart from
    // the certificate.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(authority.get()), EVP_PKEY_free);
    // X509_verify checks the signature only, not names or dates. A result of 1 proves that the
    // renewed certificate was signed with the key of the authority that was kept.
    EXPECT_EQ(X509_verify(cert.get(), key.get()), 1);
}

} // namespace
