// The API client against a scripted HTTPS server: how answers and failures map.
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kit;
using testing_support::awaitTask;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedServer;
using testing_support::TrustedCa;

namespace {

// Leaves the delay and chunk settings of ScriptedAnswer at their defaults; tests that need a slow
// or chunked answer set them on the returned value before scripting it.
ScriptedAnswer answer(int status, std::string body, std::string contentType = "application/json")
{
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

class ApiTest : public ::testing::Test {
protected:
    ApiTest()
        : trust(server.caFile())
        , api(server.origin())
    {
    }

    // Takes a path below the API root: get("/ok") reaches the answer scripted for /api/v1/ok.
    // Failures are rethrown by awaitTask, so they surface here as ordinary exceptions.
    Json get(const QString& path, bool authenticated = true)
    {
        ApiRequest request;
        request.authenticated = authenticated;
        return awaitTask(api.request(path, request));
    }

    // Turns an expected failure into a value whose fields can be compared. When nothing is thrown,
    // ADD_FAILURE marks the test failed without stopping it, and the blank exception lets the
    // caller's checks run on. Other exception types are not caught and so fail the test by
    // themselves.
    ApiException failure(const QString& path, bool authenticated = true)
    {
        try {
            get(path, authenticated);
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "no ApiException for " << path.toStdString();
        return ApiException(QString());
    }

    // Members are built in this order: trust needs the server's CA file and api needs its origin,
    // so server must stay first. Destruction runs the other way, which keeps the server alive
    // until api is gone.
    ScriptedServer server;
    TrustedCa trust;
    Api api;
};

TEST(ApiOrigin, AcceptsOnlyBareHttpsOrigins)
{
    // Surrounding blanks and a single closing slash are dropped, while an explicit port such as
    // 8443 is kept.
    EXPECT_EQ(apiOrigin("  https://api.example.com  "), "https://api.example.com");
    EXPECT_EQ(apiOrigin("https://api.example.com/"), "https://api.example.com");
    EXPECT_EQ(apiOrigin("https://api.example.com:8443"), "https://api.example.com:8443");
    // Each entry breaks one rule: plain http, a path, user information, a query, a fragment, no
    // text, no scheme.
    for (const char* bad : { "http://api.example.com", "https://api.example.com/api", "https://user@api.example.com",
             "https://api.example.com/?x=1", "https://api.example.com/#top", "", "api.example.com" }) {
        SCOPED_TRACE(bad);
        try {
            apiOrigin(bad);
            ADD_FAILURE() << "accepted";
        } catch (const ApiException& error) {
            // Status 0 marks a failure that came from no HTTP answer, here because the origin is
            // refused before it is used.
            EXPECT_EQ(error.statusCode, 0);
            EXPECT_TRUE(error.message.startsWith("Set API_URL to the HTTPS origin of the Kelvorand server, for example https://"));
            EXPECT_TRUE(error.message.endsWith(" — without /api."));
        }
    }
}

TEST(SecureServerAddress, AcceptsOnlyHttpsAddresses)
{
    // Unlike apiOrigin, this keeps path and query, and %2B must stay encoded: a signed address
    // changes its meaning if the escape is undone.
    EXPECT_EQ(secureServerAddress("https://storage.example/put/1?sig=a%2Bb"), QUrl("https://storage.example/put/1?sig=a%2Bb"));
    EXPECT_TRUE(secureServerAddress("https://127.0.0.1:8443/media/1"));
    // A refused address gives a result that tests false, not an exception. User information and a
    // missing host are refused even under https.
    for (const char* bad : { "http://storage.example/put/1", "file:///etc/passwd", "ftp://storage.example/x",
             "https://user:pw@storage.example/x", "https:///nohost", "/relative/path", "" })
        EXPECT_FALSE(secureServerAddress(bad)) << bad;
}

TEST_F(ApiTest, AnswersBelow400AreDecodedOrEmpty)
{
    server.answer("GET", "/api/v1/ok", answer(200, R"({"b": 2, "a": [1, 1.5]})"));
    server.answer("GET", "/api/v1/empty", answer(200, ""));
    server.answer("GET", "/api/v1/unchanged", answer(304, R"({"ignored": true})"));
    // The key order is part of the check: "b" was sent before "a" and must come out first, which a
    // sorted map would not give.
    EXPECT_EQ(dumpJson(get("/ok")), R"({"b":2,"a":[1,1.5]})");
    EXPECT_EQ(get("/empty"), Json::object());
    // The body scripted for a 304 plays no part; the caller gets the same empty object as for an
    // empty 200.
    EXPECT_EQ(get("/unchanged"), Json::object());

    server.answer("GET", "/api/v1/garbled", answer(200, "<html>oops</html>", "text/html"));
    // Text that is not JSON fails even with a success status. The exception carries that status,
    // but code and data stay unset because nothing could be decoded.
    const ApiException unreadable = failure("/garbled");
    EXPECT_EQ(unreadable.statusCode, 200);
    EXPECT_EQ(unreadable.message, "The server returned an unreadable response (200).");
    EXPECT_FALSE(unreadable.code);
    EXPECT_FALSE(unreadable.data);

    server.answer("GET", "/api/v1/list", answer(200, "[1, 2]"));
    EXPECT_THROW(get("/list"), JsonFormatError) << "JSON that is not an object is not an ApiException";
}

TEST_F(ApiTest, JsonWithoutCharsetIsUtf8AndNamedCharsetsAreHonoured)
{
    server.answer("GET", "/api/v1/utf8", answer(200, "{\"unit\": \"\u00b0 \u2248 5\"}", "application/json"));
    // The single byte b0 is the degree sign in ISO-8859-1 but is not valid UTF-8 by itself, so
    // this passes only if the named charset is used. The hex escape ends at the backslash that
    // follows it.
    server.answer("GET", "/api/v1/latin1", answer(200, "{\"unit\": \"\xb0\"}", "application/json; charset=ISO-8859-1"));
    EXPECT_EQ(textOr(get("/utf8"), "unit"), QString::fromUtf8("\u00b0 \u2248 5"));
    EXPECT_EQ(textOr(get("/latin1"), "unit"), QString::fromUtf8("\u00b0"));
}

TEST_F(ApiTest, FailedAnswersGiveTheServersOrTheStatusMessage)
{
    struct Case {
        int status;
        std::string body;
        QString message;
        std::optional<QString> code;
    };
    // The message is chosen in steps: a non-empty "message" from the server, then a sentence for
    // the status, then the general one with the number. So 404 with an empty message gives "That
    // record could not be found.", while 418, which has no sentence of its own, gives "(418)". The
    // "error" value becomes the code and is not shown as the message.
    const std::vector<Case> cases {
        { 500, "<html>down</html>", "The server answered with an error (500).", std::nullopt },
        { 404, R"({"message": "No such hole."})", "No such hole.", std::nullopt },
        { 404, R"({"message": ""})", "That record could not be found.", std::nullopt },
        { 403, R"({"error": "forbidden"})", "You do not have permission to do that.", QString("forbidden") },
        { 423, "", "That record is locked.", std::nullopt },
        { 429, "{}", "Too many attempts. Wait a moment and try again.", std::nullopt },
        { 418, "{}", "The server answered with an error (418).", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.answer("GET", "/api/v1/fail", answer(c.status, c.body));
        const ApiException error = failure("/fail");
        EXPECT_EQ(error.statusCode, c.status);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.code, c.code);
        // Even the HTML and the empty body leave an object in data, unlike an unreadable answer
        // below 400. The ASSERT guards the dereference that follows.
        ASSERT_TRUE(error.data);
        EXPECT_TRUE(error.data->is_object());
    }
}

TEST_F(ApiTest, FieldErrorsKeepTheAnswersOrder)
{
    // "depth" has a list and "name" a bare string; both must arrive as string lists, the latter
    // with one entry.
    server.answer("GET", "/api/v1/invalid",
        answer(422, R"({"message": "Invalid.", "errors": {"depth": ["Too deep.", "Not a number."], "name": "Required."}})"));
    const ApiException error = failure("/invalid");
    ASSERT_TRUE(error.errors);
    ASSERT_EQ(error.errors->size(), 2u);
    EXPECT_EQ((*error.errors)[0], (std::pair<QString, QStringList>("depth", { "Too deep.", "Not a number." })));
    EXPECT_EQ((*error.errors)[1], (std::pair<QString, QStringList>("name", { "Required." })));
    // The first text of the first field wins over the general "Invalid.", so keeping the order of
    // the fields also decides which message the user sees.
    EXPECT_EQ(error.message, "Too deep.");
}

TEST_F(ApiTest, HooksRunOnlyForAuthenticatedExchanges)
{
    int unauthorized = 0;
    QStringList revoked;
    // Both hooks capture locals of this test while api belongs to the fixture, so no request may
    // run once the body has returned.
    api.onUnauthorized = [&] { ++unauthorized; };
    api.onAccessRevoked = [&](const QString& message) { revoked << message; };

    server.answer("GET", "/api/v1/ended", answer(401, "{}"));
    // Without authentication a 401 still gives the session message, but the hook stays silent;
    // only the authenticated repeat raises the count to 1.
    EXPECT_EQ(failure("/ended", false).message, "Your session has ended. Sign in again.");
    EXPECT_EQ(unauthorized, 0);
    failure("/ended");
    EXPECT_EQ(unauthorized, 1);

    server.answer("GET", "/api/v1/revoked", answer(403, R"({"error": "access_revoked", "message": "Your access was withdrawn."})"));
    const ApiException error = failure("/revoked");
    EXPECT_EQ(error.code, "access_revoked");
    EXPECT_EQ(revoked, QStringList { "Your access was withdrawn." });
    // Two near misses follow: the revoking answer to an unauthenticated request, and a 403 with a
    // different code. Neither may add to the list, so its size stays 1.
    failure("/revoked", false);
    server.answer("GET", "/api/v1/other", answer(403, R"({"error": "not_yours"})"));
    failure("/other");
    EXPECT_EQ(revoked.size(), 1);
}

TEST_F(ApiTest, BuildsRequestsWithTheDefaultsAndTheCallersHeaders)
{
    api.token = "secret-token";
    server.answer("POST", "/api/v1/sync/pull", answer(200, "{}"));
    ApiRequest request = jsonRequest("POST", Json { { "note", "\u00b0" } });
    // A header set by the caller must replace the default of the same name, which the Accept check
    // below shows.
    request.headers.append({ QByteArray("Accept"), QByteArray("application/vnd.test") });
    awaitTask(api.request("/sync/pull?cursor=a%2Bb", request));
    const auto seen = server.last();
    // The recorded path leaves out the query string that was sent with the request.
    EXPECT_EQ(seen.path, "/api/v1/sync/pull");
    EXPECT_EQ(seen.header("Accept"), "application/vnd.test");
    EXPECT_EQ(seen.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(seen.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(seen.body, "{\"note\":\"\u00b0\"}");

    server.answer("GET", "/api/v1/open", answer(200, "{}"));
    get("/open", false);
    // api.token is still set here, so the empty value shows that an unauthenticated request holds
    // it back. An absent header reads as an empty string.
    EXPECT_EQ(server.last().header("Authorization"), "");
    EXPECT_EQ(server.last().header("Content-Type"), "application/json");
}

TEST_F(ApiTest, UploadsFilesAsMultipartParts)
{
    api.token = "t";
    server.answer("POST", "/api/v1/media/uploads", answer(200, R"({"id": 7})"));
    // A bare quote would end the quoted file name in the part's header, so each one is sent as
    // %22.
    EXPECT_EQ(awaitTask(api.upload("/media/uploads", "PNGDATA", "photo \"1\".png")), (Json { { "id", 7 } }));
    auto seen = server.last();
    EXPECT_NE(seen.header("Content-Type").find("multipart/form-data"), std::string::npos);
    // A recorded part reads as field name, file name, content type and bytes, joined by bars.
    EXPECT_EQ(seen.parts, std::vector<std::string> { "file|photo %221%22.png|application/octet-stream|PNGDATA" });
    EXPECT_EQ(seen.header("Authorization"), "Bearer t");

    // Several files share the field name "images[]" and keep their order, whereas upload sends its
    // single one as "file".
    awaitTask(api.uploadFiles("/media/uploads", { { "A", "a.jpg" }, { "B", "b.jpg" } }));
    seen = server.last();
    EXPECT_EQ(seen.parts, (std::vector<std::string> { "images[]|a.jpg|application/octet-stream|A", "images[]|b.jpg|application/octet-stream|B" }));
}

// On a slow link an answer whose bytes keep coming takes as long as it needs: the time-out
// is for silence.
TEST_F(ApiTest, AnAnswerThatKeepsMovingOutlastsTheTimeOut)
{
    // A content type the scripted server does not compress, so that each chunk goes out as made.
    ScriptedAnswer trickle = answer(200, "{\"rows\":\"" + std::string(5 * 4096, 'x') + "\"}", "application/octet-stream");
    trickle.chunked = true;
    trickle.chunkDelayMs = 200;
    server.answer("GET", "/api/v1/trickle", trickle);
    // Each 200 ms gap stays below this limit, but three gaps already add up to 600 ms, so a limit
    // on the whole exchange would cut the answer off.
    api.jsonTimeout = std::chrono::milliseconds(500);
    // The body is decoded as JSON although it is labelled application/octet-stream.
    EXPECT_EQ(get("/trickle")["rows"].get<std::string>().size(), 5u * 4096);
}

TEST_F(ApiTest, SlowAnswersTimeOut)
{
    ScriptedAnswer slow = answer(200, "{}");
    // The server stays silent for 1500 ms, well past the 300 ms limit set below, so the time-out
    // must come first.
    slow.delayMs = 1500;
    server.answer("GET", "/api/v1/slow", slow);
    api.jsonTimeout = std::chrono::milliseconds(300);
    try {
        get("/slow");
        ADD_FAILURE() << "no time-out";
    } catch (const OfflineException& error) {
        EXPECT_EQ(error.message, "The server took too long to answer.");
        EXPECT_EQ(error.statusCode, 0);
    }
}

// The authority an exchange with the server saw, as the session keeps it.
QByteArray authorityOf(const ScriptedServer& server)
{
    // Needs /api/v1/ok scripted on the server beforehand. The trust must exist before the request,
    // because knownAuthority is filled in by an exchange whose certificate was verified; without
    // one the result is an empty array.
    const TrustedCa trust(server.caFile());
    Api api(server.origin());
    awaitTask(api.request("/ok"));
    return api.knownAuthority.value_or(QByteArray());
}

// Each way a certificate cannot be trusted has its own sentence saying what to do, and is
// never bypassed: no answer is read.
TEST(ApiTrust, EachUntrustedCertificateSaysWhatToDo)
{
    ScriptedServer server;
    ScriptedServer other;
    ScriptedServer misnamed("127.0.0.2");
    // All three would answer normally, so a skipped certificate check shows up as a successful
    // request and reaches the ADD_FAILURE below.
    for (ScriptedServer* s : { &server, &other, &misnamed })
        s->answer("GET", "/api/v1/ok", answer(200, "{}"));
    const QByteArray otherAuthority = authorityOf(other);
    ASSERT_FALSE(otherAuthority.isEmpty());
    QTemporaryDir folder;
    const QString missing = folder.filePath("ca.pem");
    const QString misnamedPort = misnamed.origin().section(':', -1);
    const QString start = "Could not make a secure connection to 127.0.0.1. ";
    struct Case {
        const char* fault;
        const ScriptedServer& at;
        QString caFile;
        // The authority remembered from an earlier exchange, or nothing on first contact. The
        // second and last cases share server and CA file and differ only in this value, which
        // turns "was not signed by" into "has changed".
        std::optional<QByteArray> known;
        QString message;
    } cases[] = {
        { "no authority file", server, "", std::nullopt,
            start + "This device was given no certificate authority for it: start the program with DRELK_CA_FILE "
                    "naming the ca.pem from the server's data folder." },
        { "another authority", server, other.caFile(), std::nullopt,
            start + "Its certificate was not signed by the authority in " + other.caFile()
                + ": give this device the ca.pem from the data folder of the server at 127.0.0.1." },
        { "a file that cannot be read", server, missing, std::nullopt,
            start + "The certificate authority file " + missing
                + " (DRELK_CA_FILE) cannot be read: there is no such file. Make it readable for this user, or name "
                  "the server's ca.pem instead." },
        { "a certificate without the host's name", misnamed, misnamed.caFile(), std::nullopt,
            "Could not make a secure connection to 127.0.0.2. Its certificate does not name 127.0.0.2: start the "
            "server with --origin https://127.0.0.2:" + misnamedPort + " (or --name 127.0.0.2)." },
        { "an authority changed since this device reached the server", server, other.caFile(), otherAuthority,
            start + "Its certificate authority has changed since this device last reached it: give this device the "
                    "server's new ca.pem (DRELK_CA_FILE), or, if the server was moved, move its whole data folder, "
                    "ca-key.pem included." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const TrustedCa trust(c.caFile);
        Api api(c.at.origin());
        api.knownAuthority = c.known;
        try {
            awaitTask(api.request("/ok"));
            ADD_FAILURE() << "an untrusted certificate was accepted";
        } catch (const UntrustedServerException& error) {
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.statusCode, 0);
        }
    }
}

// A verified answer under another authority is taken over and handed on to be kept.
TEST(ApiTrust, AVerifiedAuthorityIsKept)
{
    ScriptedServer server;
    server.answer("GET", "/api/v1/ok", answer(200, "{}"));
    const TrustedCa trust(server.caFile());
    Api api(server.origin());
    // Differs from the server's real authority on purpose. Since the certificate verifies against
    // the trusted file, the change is accepted and not reported as a failure.
    api.knownAuthority = QByteArray("an earlier authority");
    QList<QByteArray> kept;
    api.onAuthority = [&kept](const QByteArray& authority) { kept << authority; };
    awaitTask(api.request("/ok"));
    // The second exchange meets the authority already known, so the hook must not run again and
    // kept holds one entry.
    awaitTask(api.request("/ok"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(api.knownAuthority, kept.front());
}

} // namespace
