// The local server over HTTPS: sign-in endpoints, the browser page, tokens, and bad input.
#include "server/crypto.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using testing_support::LocalServer;
using Json = nlohmann::json;

namespace {

// A client still writing a body that the server has already refused (413) gets EPIPE
// rather than a signal that ends the whole test program.
const bool brokenPipesIgnored = (std::signal(SIGPIPE, SIG_IGN), true);

// Signs in to a running server the way a client does and checks what each answer allows
// afterwards. The e-mail route asks for a code, reads it through the fixture's lastCode and trades
// it for a token; the browser route goes through the authorize page to a redirect, whose code is
// exchanged together with a PKCE verifier. A code has to be asked for before lastCode can give it.
// Tokens are then tried on the bootstrap endpoint, which answers only a signed-in caller. Each
// test builds its own fixture and so its own server, and no accounts or codes carry over between
// tests.
const std::string deviceUuid = "6f1c3a0e-1f2b-4c3d-8e9f-0a1b2c3d4e5f";
// RFC 7636 Appendix B.
const std::string rfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The SHA-256 of the verifier above in unpadded base64url: 32 bytes give 43 characters. The
// browser request carries this value and the exchange carries the verifier, so the two must stay a
// pair.
const std::string rfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

class ServerTest : public ::testing::Test {
protected:
    // The arguments are options for the server under test. They default to none so that TEST_F can
    // build the fixture by itself, and a derived fixture can pass its own.
    explicit ServerTest(const QStringList& arguments = {})
        : server(arguments)
    {
    }

    std::unique_ptr<httplib::SSLClient> client() const { return testing_support::clientOf(server); }

    // An empty token or cookie leaves its header out altogether, so the server sees a request
    // without one and not one with an empty value. The result may hold no answer.
    httplib::Result post(const std::string& path, const Json& body, const std::string& token = {}, const std::string& cookie = {}) const
    {
        auto c = client();
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        return c->Post(path.c_str(), headers, body.dump(), "application/json");
    }

    // Both ways of signing in send these same fields, so every sign-in of a test comes from one
    // device. Fields of the same name in the given body are overwritten.
    Json deviceBody(Json body) const
    {
        body.update({ { "device_uuid", deviceUuid }, { "device_name", "Rig laptop" }, { "platform", "windows" },
            { "os_version", "Debian 12" }, { "app_version", "dev" } });
        return body;
    }

    // Asks for a code; gives the cookie the answer set, as the program keeps it for the check.
    std::string startEmail(const std::string& email) const
    {
        const auto res = post("/api/v1/auth/email/start", { { "email", email }, { "app", "drelk" } });
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        const std::string cookie = res ? res->get_header_value("Set-Cookie") : std::string();
        // Keeps "name=value" and drops the attributes after the first semicolon, which a client
        // does not send back. The result is empty when no cookie was set.
        return cookie.substr(0, cookie.find(';'));
    }

    // Without a cookie the guess is not tied to the device that asked for the code; tests about a
    // device's own guesses pass the one startEmail gave.
    httplib::Result verify(const std::string& email, const std::string& code, const std::string& cookie = {}) const
    {
        return post("/api/v1/auth/email/verify", deviceBody({ { "email", email }, { "code", code }, { "app", "drelk" } }), {}, cookie);
    }

    // Signs in by e-mail code and gives the token answer.
    Json signIn(const std::string& email) const
    {
        // Has to come before the next line, which reads the code that this request makes the
        // server issue. The cookie is dropped, so the check goes without it.
        startEmail(email);
        const auto res = verify(email, server.lastCode(QString::fromStdString(email)).toStdString());
        EXPECT_TRUE(res && res->status == 200);
        return res ? Json::parse(res->body) : Json();
    }

    // Gives -1 when no answer came, which no expected status can equal.
    int bootstrapStatus(const std::string& token) const
    {
        auto c = client();
        const auto res = c->Get("/api/v1/sync/bootstrap", { { "Authorization", "Bearer " + token } });
        return res ? res->status : -1;
    }

    // The result must hold an answer, as it is dereferenced unchecked. A body that is not a JSON
    // object with an error gives a fixed text, so a comparison fails readably instead of throwing.
    std::string errorOf(const httplib::Result& res) const
    {
        const Json body = Json::parse(res->body, nullptr, false);
        return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "(no JSON error)";
    }

    LocalServer server;
};

// Uses the hash function directly, so it needs no server.
TEST(ServerCrypto, PkceChallengeMatchesTheRfcExample)
{
    EXPECT_EQ(server::sha256Base64Url(rfcVerifier), rfcChallenge);
}

TEST_F(ServerTest, BadInputGetsJsonErrorsAndTheServerKeepsServing)
{
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        int status;
        std::string error;
    };
    // Text that does not parse and JSON that is not an object both give 400; an object with
    // missing or ill-typed fields gives 422. A GET on the tokens path gives 405 even without a
    // token, so the method is judged before the sign-in. The body of 2 MiB has to be over the size
    // limit.
    const std::vector<Case> cases {
        { "POST", "/api/v1/auth/email/start", "{bad", 400, "invalid_json" },
        { "POST", "/api/v1/auth/email/start", "[1, 2]", 400, "invalid_json" },
        { "POST", "/api/v1/auth/email/start", "{}", 422, "validation_failed" },
        { "POST", "/api/v1/auth/email/start", R"({"email": 5, "app": "drelk"})", 422, "validation_failed" },
        { "POST", "/api/v1/auth/email/verify", R"({"email": "a@b.co", "app": "drelk"})", 422, "validation_failed" },
        { "POST", "/api/v1/auth/exchange", R"({"code": "x", "code_verifier": "short"})", 422, "validation_failed" },
        { "POST", "/api/v1/auth/email/start", std::string(2 * 1024 * 1024, ' '), 413, "payload_too_large" },
        { "GET", "/api/v1/no/such/thing", "", 404, "not_found" },
        { "PUT", "/api/v1/auth/exchange", "{}", 405, "method_not_allowed" },
        { "GET", "/api/v1/auth/tokens", "", 405, "method_not_allowed" },
        { "DELETE", "/api/v1/auth/tokens", "", 401, "unauthenticated" },
        { "GET", "/api/v1/sync/bootstrap", "", 401, "unauthenticated" },
    };
    for (const auto& c : cases) {
        // Only the first 40 characters of the body are shown, or the 2 MiB case would flood the
        // output.
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 40));
        auto cl = client();
        // GET and DELETE send no body; whatever is not named here goes out as a POST.
        httplib::Result res = std::string(c.method) == "GET" ? cl->Get(c.path.c_str())
            : std::string(c.method) == "DELETE"              ? cl->Delete(c.path.c_str())
            : std::string(c.method) == "PUT"                 ? cl->Put(c.path.c_str(), c.body, "application/json")
                                                             : cl->Post(c.path.c_str(), c.body, "application/json");
        // Stops the test when no answer came, because every check below dereferences the result.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(errorOf(res), c.error);
        const Json body = Json::parse(res->body);
        EXPECT_FALSE(body["message"].get<std::string>().empty());
        if (c.status == 422) {
            EXPECT_TRUE(body["errors"].is_object());
        }
    }
    auto cl = client();
    // A 405 also has to tell the client which method the path does take.
    EXPECT_EQ(cl->Put("/api/v1/auth/exchange", "{}", "application/json")->get_header_value("Allow"), "POST");
    // Checks by itself that the answer is 200, which shows that the server still works after all
    // the refused requests.
    startEmail("still@serving.example");
}

TEST_F(ServerTest, EmailCodeSignsInAndTheTokenIsStoredOnlyAsADigest)
{
    // The address is typed in mixed case and must come back in lower case.
    const Json answer = signIn("Ann.Field@Example.com");
    const std::string token = answer["token"];
    EXPECT_GE(token.size(), 40u);
    EXPECT_EQ(answer["user"]["email"], "ann.field@example.com");
    EXPECT_EQ(answer["device"]["uuid"], deviceUuid);
    EXPECT_EQ(answer["device"]["name"], "Rig laptop");
    EXPECT_TRUE(answer["abilities"].is_array());
    EXPECT_EQ(bootstrapStatus(token), 200);

    auto c = client();
    const auto first = c->Get("/api/v1/sync/bootstrap", { { "Authorization", "Bearer " + token } });
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    // Sending the ETag back gives 304 with an empty body, sparing the client a second download. A
    // tag that does not match, as in the next request, gives the full answer.
    const auto unchanged = c->Get("/api/v1/sync/bootstrap", { { "Authorization", "Bearer " + token }, { "If-None-Match", etag } });
    EXPECT_EQ(unchanged->status, 304);
    EXPECT_TRUE(unchanged->body.empty());
    const auto probe = c->Get("/api/v1/sync/bootstrap", { { "Authorization", "Bearer " + token }, { "If-None-Match", "\"none\"" } });
    EXPECT_EQ(probe->status, 200);

    // SQLite in WAL mode can hold recent rows in the -wal file before they reach the database
    // file, so both are searched for the plain token, and the log as well.
    for (const char* name : { "server.sqlite", "server.sqlite-wal", "server.log" }) {
        QFile file(server.dataFolder() + "/" + name);
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(token))) << name;
        }
    }
}

TEST_F(ServerTest, KeepsItsAuthorityAndItsDataAcrossRestarts)
{
    QFile ca(server.caFile());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    const QByteArray before = ca.readAll();
    const std::string token = signIn("fi@example.com")["token"];
    server.restart();
    // The file is opened afresh after the restart: equal bytes mean the authority was kept and not
    // made anew, so clients that installed it can still connect.
    QFile again(server.caFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    // The token dates from before the restart, so it must have been kept on disk.
    EXPECT_EQ(bootstrapStatus(token), 200);
}

TEST_F(ServerTest, EmailCodesAreUsedOnceAndWrongGuessesAreLimited)
{
    startEmail("bo@example.com");
    const std::string code = server.lastCode("bo@example.com").toStdString();
    // The fallback covers the one case in a million where the real code is itself 000000.
    const std::string wrong = code == "000000" ? "111111" : "000000";

    const auto guess = verify("bo@example.com", wrong);
    EXPECT_EQ(guess->status, 422);
    EXPECT_TRUE(Json::parse(guess->body)["errors"].contains("code"));
    // One wrong guess does not use the code up; the right one still signs in after it.
    ASSERT_EQ(verify("bo@example.com", code)->status, 200);
    EXPECT_EQ(verify("bo@example.com", code)->status, 422) << "a code signs in once";

    // The device that asked, with the cookie its request was answered with, voids its code
    // with too many wrong guesses.
    const std::string device = startEmail("bo@example.com");
    ASSERT_FALSE(device.empty());
    const std::string second = server.lastCode("bo@example.com").toStdString();
    const std::string miss = second == "000000" ? "111111" : "000000";
    // Four misses with the device's cookie are ordinary refusals and the fifth gives 429. The miss
    // near the top of the test carried no cookie and does not count towards these five.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("bo@example.com", miss, device)->status, 422);
    const auto last = verify("bo@example.com", miss, device);
    EXPECT_EQ(last->status, 429);
    EXPECT_EQ(errorOf(last), "too_many_attempts");
    EXPECT_EQ(verify("bo@example.com", second, device)->status, 422) << "the code is void after too many guesses";
}

// Runs the same fixture on a server whose codes live for one second, so that expiry can be seen
// without a long wait.
class ShortCodeServerTest : public ServerTest {
protected:
    ShortCodeServerTest()
        : ServerTest({ QStringLiteral("--code-lifetime"), QStringLiteral("1") })
    {
    }
};

TEST_F(ShortCodeServerTest, EmailCodesExpire)
{
    startEmail("cy@example.com");
    const std::string code = server.lastCode("cy@example.com").toStdString();
    // 1.6 seconds is past the one-second lifetime with some margin.
    QThread::msleep(1600);
    const auto res = verify("cy@example.com", code);
    EXPECT_EQ(res->status, 422);
    // The status is the same as for a wrong code, so the error name is what tells a client to ask
    // for a new one.
    EXPECT_EQ(errorOf(res), "code_expired");
}

TEST_F(ServerTest, SignOutAndWithdrawnAccessTakeEffectAtOnce)
{
    // Two sign-ins on the same device give two separate tokens, and both stay valid until one is
    // signed out.
    const std::string first = signIn("di@example.com")["token"];
    const std::string second = signIn("di@example.com")["token"];
    auto c = client();
    EXPECT_EQ(c->Delete("/api/v1/auth/tokens", { { "Authorization", "Bearer " + first } })->status, 200);
    EXPECT_EQ(bootstrapStatus(first), 401);
    EXPECT_EQ(bootstrapStatus(second), 200) << "only the caller's token ends";

    // The address is given in another case than at sign-in and must still match the user.
    ASSERT_TRUE(server.revokeAccess("DI@example.com"));
    const auto res = c->Get("/api/v1/sync/bootstrap", { { "Authorization", "Bearer " + second } });
    // A signed-out token gives 401 and a user whose access was withdrawn gives 403, so a client
    // can tell the two apart. Asking for a new code is refused as well.
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(errorOf(res), "access_revoked");
    const auto again = post("/api/v1/auth/email/start", { { "email", "di@example.com" }, { "app", "drelk" } });
    EXPECT_EQ(again->status, 403);
    EXPECT_FALSE(server.revokeAccess("nobody@example.com"));
}

// Plays the browser through "/authorize" and gives the redirect's Location.
class BrowserPageTest : public ServerTest {
protected:
    // The parameters of a sign-in started by the program. The device name holds markup on purpose,
    // so that the page can be checked for escaping it.
    httplib::Params request(const std::string& challenge) const
    {
        return { { "app", "drelk" }, { "redirect_uri", "kelvorand-drelk://auth" }, { "code_challenge", challenge },
            { "code_challenge_method", "S256" }, { "state", "st4te" }, { "platform", "windows" },
            { "device_name", "<b>Rig</b>" }, { "intent", "signin" } };
    }

    // Goes through three steps: the page, then the form with the address, which makes the server
    // issue a code, then the form with address and code, which redirects.
    std::string authorize(const std::string& email)
    {
        auto c = client();
        const auto page = c->Get(("/authorize?" + httplib::detail::params_to_query_str(request(rfcChallenge))).c_str());
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("&lt;b&gt;Rig&lt;/b&gt;"), std::string::npos) << "echoed text is escaped";
        auto form = request(rfcChallenge);
        form.emplace("email", email);
        EXPECT_EQ(c->Post("/authorize", form)->status, 200);
        // The code is added to the fields already there, so the last step repeats the whole
        // request and not just the code.
        form.emplace("code", server.lastCode(QString::fromStdString(email)).toStdString());
        const auto done = c->Post("/authorize", form);
        EXPECT_EQ(done->status, 302);
        return done->get_header_value("Location");
    }

    // Takes the text between "code=" and the next ampersand, or up to the end when none follows:
    // "auth?code=abc&state=st4te" gives "abc". The location must contain "code=", since that is
    // not checked.
    static std::string codeOf(const std::string& location)
    {
        const auto start = location.find("code=") + 5;
        return location.substr(start, location.find('&', start) - start);
    }
};

TEST_F(BrowserPageTest, AuthorisationCodeIsExchangedOnceWithTheRightVerifier)
{
    const std::string location = authorize("ed@example.com");
    // rfind from position 0 can match only at the very start, so this tests the prefix.
    ASSERT_EQ(location.rfind("kelvorand-drelk://auth?code=", 0), 0u) << location;
    EXPECT_NE(location.find("&state=st4te"), std::string::npos);
    const std::string code = codeOf(location);

    const auto exchange = [&](const std::string& verifier) {
        return post("/api/v1/auth/exchange", deviceBody({ { "code", code }, { "code_verifier", verifier } }));
    };
    const auto ok = exchange(rfcVerifier);
    ASSERT_EQ(ok->status, 200) << ok->body;
    EXPECT_EQ(Json::parse(ok->body)["user"]["email"], "ed@example.com");
    EXPECT_EQ(exchange(rfcVerifier)->status, 400) << "a code is exchanged once";

    // A second run through the page is needed because the first code is already spent.
    const std::string other = codeOf(authorize("ed@example.com"));
    // 43 characters pass the length check that turned "short" away with 422, so this verifier gets
    // as far as the comparison with the challenge and fails there.
    const auto wrong = post("/api/v1/auth/exchange",
        deviceBody({ { "code", other }, { "code_verifier", std::string(43, 'a') } }));
    EXPECT_EQ(wrong->status, 400);
    EXPECT_EQ(errorOf(wrong), "invalid_grant");
    const auto late = post("/api/v1/auth/exchange", deviceBody({ { "code", other }, { "code_verifier", rfcVerifier } }));
    EXPECT_EQ(late->status, 400) << "a wrong verifier uses the code up";
}

TEST_F(BrowserPageTest, RefusesRequestsItMustNotRedirect)
{
    auto c = client();
    auto params = request(rfcChallenge);
    // The parameters are a multimap: emplace alone would add a second redirect_uri beside the
    // first, so the old one is erased.
    params.erase("redirect_uri");
    params.emplace("redirect_uri", "https://evil.example/steal");
    const auto evil = c->Get(("/authorize?" + httplib::detail::params_to_query_str(params)).c_str());
    EXPECT_EQ(evil->status, 400);
    // The refusal is shown on the server's own page; a Location header would send the browser to
    // the foreign address all the same.
    EXPECT_FALSE(evil->has_header("Location"));

    // Starts again from a good request, so that the challenge method is the only thing wrong with
    // it.
    params = request(rfcChallenge);
    params.erase("code_challenge_method");
    params.emplace("code_challenge_method", "plain");
    EXPECT_EQ(c->Get(("/authorize?" + httplib::detail::params_to_query_str(params)).c_str())->status, 400);

    params = request(rfcChallenge);
    // Cancelling does redirect, because the address is the accepted one: the program learns of the
    // refusal and gets its state back to match it to its request.
    params.emplace("cancel", "1");
    const auto cancelled = c->Post("/authorize", params);
    EXPECT_EQ(cancelled->status, 302);
    EXPECT_EQ(cancelled->get_header_value("Location"), "kelvorand-drelk://auth?error=access_denied&state=st4te");
}

} // namespace
