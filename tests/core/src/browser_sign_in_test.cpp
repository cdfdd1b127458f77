// Browser sign-in (PKCE) and e-mail sign-in against a scripted server.
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/browser_sign_in.h"
#include "core/src/device_store.h"
#include "core/src/email_sign_in.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/system_opener.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/token_answer.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kit;
using testing_support::awaitTask;

namespace {

// The 66 characters RFC 7636 allows in a code verifier: 52 letters, 10 digits and four marks.
const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

TEST(Pkce, RandomTextsAndTheChallengeFollowRfc7636)
{
    for (int length : { 64, 32 }) {
        const QString text = BrowserSignIn::randomText(length);
        EXPECT_EQ(text.size(), length);
        for (const QChar c : text)
            EXPECT_TRUE(alphabet.contains(c)) << int(c.unicode());
    }
    // Guards against a fixed or reseeded generator; two equal draws of 64 characters are
    // practically impossible by chance.
    EXPECT_NE(BrowserSignIn::randomText(64), BrowserSignIn::randomText(64));
    // RFC 7636 Appendix B.
    EXPECT_EQ(BrowserSignIn::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const QString challenge = BrowserSignIn::challengeFor(BrowserSignIn::randomText(64));
    // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters
    // in base64url, and the padding "=" must be left off.
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_FALSE(challenge.contains('='));
}

class BrowserSignInTest : public ::testing::Test {
protected:
    BrowserSignInTest()
        : trust(server.caFile())
        , api(server.origin())
        , session(api, store)
        , browser(session)
    {
        // The pending request is reached through static functions and so outlives each
        // BrowserSignIn object. Cancelling first keeps a request left by an earlier test out of
        // this one.
        browser.cancel();
        // The opener is shared by the whole process. This one records the address instead of
        // starting a browser and reports whatever opens holds at the time of the call.
        previousOpener = replaceSystemOpener([this](const QUrl& url) {
            opened << url;
            return opens;
        });
        testing_support::ScriptedAnswer token;
        token.body = dumpJson(testing_support::tokenAnswer("u1"));
        server.answer("POST", "/api/v1/auth/exchange", token);
    }
    // The replacement captures this, so it must be taken out before the fixture goes, or a later
    // call would use a destroyed object.
    ~BrowserSignInTest() override { replaceSystemOpener(previousOpener); }

    // Gives the message of an ApiException, or an empty string when the task succeeds. Tasks can
    // only be moved, hence the std::move.
    QString failure(QCoro::Task<> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const ApiException& error) {
            return error.message;
        }
        return {};
    }
    QUrl link(const QString& query) const { return QUrl("kelvorand-drelk://auth?" + query); }
    // Reads whatever request came last, so it is meaningful only straight after a code exchange.
    nlohmann::ordered_json exchanged() const { return parseJson(server.last().body); }

    // The order matters: trust and api take their values from server, session refers to api and
    // store, and browser refers to session.
    testing_support::ScriptedServer server;
    testing_support::TrustedCa trust;
    MemoryDeviceStore store;
    Api api;
    Session session;
    BrowserSignIn browser;
    UrlOpener previousOpener;
    QList<QUrl> opened;
    bool opens = true;
};

TEST_F(BrowserSignInTest, AuthorizeUrlCarriesThePkceRequestInOrder)
{
    // The verifier comes first and the state second, with the lengths start uses: 64 and 32.
    const PendingSignIn pending { QString(64, 'v'), QString(32, 's') };
    const QUrl url = browser.authorizeUrl(pending, std::nullopt, std::nullopt);
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), server.origin() + "/authorize");
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto& [name, value] : items)
        names << name;
    EXPECT_EQ(names, (QStringList { "app", "redirect_uri", "code_challenge", "code_challenge_method", "state", "platform", "device_name", "intent" }));
    EXPECT_EQ(items[1].second, "kelvorand-drelk://auth");
    // The address carries only the challenge derived from the verifier; the verifier itself is
    // sent later, with the code.
    EXPECT_EQ(items[2].second, BrowserSignIn::challengeFor(pending.verifier));
    EXPECT_EQ(items[4].second, pending.state);
    EXPECT_EQ(items[6].second, defaultDeviceName());

    const auto full = QUrlQuery(browser.authorizeUrl(pending, QString("a+b@example.com"), QString("google"))).queryItems(QUrl::FullyDecoded);
    // The two optional values follow the eight fixed ones, at indexes 8 and 9. The plus sign in
    // the address must survive decoding and not become a blank.
    ASSERT_EQ(full.size(), 10);
    EXPECT_EQ(full[8], (QPair<QString, QString>("login_hint", "a+b@example.com")));
    EXPECT_EQ(full[9], (QPair<QString, QString>("provider", "google")));
}

TEST_F(BrowserSignInTest, StartStoresTheRequestAndOpensTheBrowser)
{
    awaitTask(browser.start(QString("ann@example.com")));
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(BrowserSignIn::pending());
    // Reads the request back from the store, as a restarted program would. The state must agree in
    // three places: the store, the memory and the opened address.
    const auto stored = PendingSignIn::fromJson(parseJson(store.values().value(BrowserSignIn::storeKey()).toStdString()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->state, BrowserSignIn::pending()->state);
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("state"), stored->state);

    opens = false;
    try {
        awaitTask(browser.start());
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Could not open the browser.");
    }
    // The request stays stored although the opener reported failure, so the failure to open a
    // browser does not discard it.
    EXPECT_TRUE(store.values().contains(BrowserSignIn::storeKey()));
}

TEST_F(BrowserSignInTest, LinksMustMatchThePendingRequest)
{
    awaitTask(browser.start());
    const QString state = BrowserSignIn::pending()->state;
    // The state ties a link to the request that asked for it. A mismatch is refused before the
    // code is used and leaves the request pending, so the right link can still complete it below.
    EXPECT_EQ(failure(browser.complete(link("state=other&code=abc"))), "That sign-in link is not for this request. Choose Sign in again.");
    EXPECT_TRUE(BrowserSignIn::pending()) << "a foreign link leaves the request";

    // Unlike complete, completeFromLink leaves its result in the static outcome, which is why
    // success is read from there.
    awaitTask(browser.completeFromLink(link("state=" + state + "&code=the-code")));
    EXPECT_TRUE(BrowserSignIn::outcome().succeeded()) << (BrowserSignIn::outcome().failure() ? failureText(BrowserSignIn::outcome().failure()).toStdString() : "");
    EXPECT_EQ(session.account()->userUuid, "u1");
    EXPECT_EQ(exchanged()["code"], "the-code");
    EXPECT_FALSE(BrowserSignIn::pending());
    EXPECT_FALSE(store.values().contains(BrowserSignIn::storeKey()));
}

TEST_F(BrowserSignInTest, LinksWithoutACodeCancelTheRequest)
{
    // An empty code counts as a cancellation, and so does an error, even when a code comes with
    // it.
    for (const QString& tail : { QString("&code="), QString("&error=access_denied&code=x") }) {
        awaitTask(browser.start());
        const QString state = BrowserSignIn::pending()->state;
        EXPECT_THROW(awaitTask(browser.complete(link("state=" + state + tail))), SignInCancelled);
        EXPECT_FALSE(BrowserSignIn::pending());
        EXPECT_FALSE(store.values().contains(BrowserSignIn::storeKey()));
    }
    // Nothing is pending any more, so this link fails, but the failure lands in outcome and is not
    // thrown.
    awaitTask(browser.completeFromLink(link("state=x&code=y")));
    EXPECT_TRUE(BrowserSignIn::outcome().failure());
}

TEST_F(BrowserSignInTest, PendingRequestOutlivesARestartAndBrokenStoresCountAsNothing)
{
    const PendingSignIn pending { BrowserSignIn::randomText(64), BrowserSignIn::randomText(32) };
    // Writing to the store directly, without start, leaves no request in memory. The completion
    // can therefore only find the verifier by reading the store.
    awaitTask(store.write(BrowserSignIn::storeKey(), toQString(dumpJson(pending.toJson()))));
    awaitTask(browser.complete(link("state=" + pending.state + "&code=c1")));
    EXPECT_EQ(exchanged()["code_verifier"], pending.verifier.toStdString());

    // Text that does not parse is treated as no request at all, giving the same message as a
    // foreign link and not a JSON error.
    awaitTask(store.write(BrowserSignIn::storeKey(), QString("{not json")));
    EXPECT_EQ(failure(browser.complete(link("state=" + pending.state + "&code=c1"))),
        "That sign-in link is not for this request. Choose Sign in again.");
}

TEST_F(BrowserSignInTest, PastedCodesAreTrimmedAndTheDeviceNameIsCut)
{
    EXPECT_EQ(failure(browser.completeWithCode("abc")), "Choose Sign in again first.");
    awaitTask(browser.start());
    awaitTask(browser.completeWithCode("  pasted-code \n"));
    const auto body = exchanged();
    EXPECT_EQ(body["code"], "pasted-code");
    // The body is parsed into ordered JSON, so this compares the order of the keys as sent and not
    // just their presence.
    QStringList keys;
    for (const auto& [key, value] : body.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList { "code", "code_verifier", "device_name", "device_uuid", "platform", "os_version", "app_version" }));
    EXPECT_EQ(body["platform"], "windows");
    EXPECT_EQ(body["app_version"], "dev");

    // A signed-in account's long device name goes whole into the URL, cut into requests.
    auto answer = testing_support::tokenAnswer("u1");
    // At 130 characters the name is ten over the limit of 120 seen in the exchange below.
    answer["device"]["name"] = std::string(130, 'n');
    awaitTask(session.completeTokenSignIn(answer));
    const PendingSignIn pending { QString(64, 'v'), QString(32, 's') };
    EXPECT_EQ(QUrlQuery(browser.authorizeUrl(pending, {}, {})).queryItemValue("device_name"), QString(130, 'n'));
    awaitTask(browser.start());
    awaitTask(browser.completeWithCode("c"));
    EXPECT_EQ(exchanged()["device_name"], std::string(120, 'n'));
}

TEST_F(BrowserSignInTest, EmailStartTurnsOnlyChallengeRequiredIntoItsOwnFailure)
{
    testing_support::ScriptedAnswer challenge;
    challenge.status = 403;
    challenge.body = R"({"error": "challenge_required", "message": "Use the browser for this address."})";
    server.answer("POST", "/api/v1/auth/email/start", challenge);
    EmailSignIn email(session);
    try {
        awaitTask(email.start("  ann@example.com "));
        ADD_FAILURE() << "no failure";
    } catch (const ChallengeRequired& error) {
        EXPECT_EQ(error.message, "Use the browser for this address.");
    }
    // The blanks around the address are removed before it is sent.
    EXPECT_EQ(parseJson(server.last().body), (Json { { "email", "ann@example.com" }, { "app", "drelk" } }));

    // The same status with another code and no message falls back to the usual sentence for 403.
    challenge.body = R"({"error": "slow_down"})";
    server.answer("POST", "/api/v1/auth/email/start", challenge);
    EXPECT_EQ(failure(email.start("ann@example.com")), "You do not have permission to do that.");
}

// The sign-in page that owns a sign-in may go while its code is checked (another sign-in
// ends it): the sign-in still completes through the session and reads nothing of what
// went (the sanitizers catch any read).
TEST_F(BrowserSignInTest, ASignInWhoseOwnerGoesWhileItsCodeIsCheckedStillSignsIn)
{
    testing_support::ScriptedAnswer token;
    token.body = dumpJson(testing_support::tokenAnswer("u1"));
    server.answer("POST", "/api/v1/auth/email/verify", token);
    using Start = std::function<QCoro::Task<>()>;
    const struct {
        const char* name;
        Start start;
    } cases[] = {
        { "the e-mail code", [this] {
             auto email = std::make_unique<EmailSignIn>(session);
             // A QCoro task starts at once, so verify runs to its first wait here. Returning then
             // destroys the EmailSignIn while the task is still unfinished, which is the situation
             // under test.
             QCoro::Task<> verifying = email->verify("ann@example.com", "123456");
             return verifying;
         } },
        { "a pasted code", [this] {
             awaitTask(browser.start());
             // A second object can complete what browser started because the pending request is
             // shared. It is destroyed on return, like the e-mail owner above.
             auto owned = std::make_unique<BrowserSignIn>(session);
             QCoro::Task<> completing = owned->completeWithCode("pasted-code");
             return completing;
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves an account behind; without signing out, the check for an account
        // would pass whatever this case did.
        awaitTask(session.signOut());
        ASSERT_FALSE(session.account());
        awaitTask(c.start());
        EXPECT_TRUE(session.account());
        EXPECT_FALSE(BrowserSignIn::pending());
    }
}

} // namespace
