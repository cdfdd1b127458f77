// Signing in against the real drelk-server over HTTPS, and every failure mapping of the
// client against it.
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/browser_sign_in.h"
#include "core/src/device_store.h"
#include "core/src/email_sign_in.h"
#include "core/src/session.h"
#include "core/src/system_opener.h"
#include "server/input_limits.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace kit;
using testing_support::awaitTask;
using testing_support::LocalServer;
using testing_support::TrustedCa;

namespace {

// Runs the client's Api and Session against a server started for each test, with an in-memory
// store in place of the device's. Tests sign in by e-mail code or through the browser page, then
// make requests and check what the replies did to the session, the store and the token. The
// members depend on one another in the order they are declared: the server gives the certificate
// file and the origin, and the session works on the Api and the store.
class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest()
        : trust(server.caFile())
        , api(server.origin())
        , session(api, store)
    {
        // BrowserSignIn keeps state beyond one object, as its static outcome() shows, so each test
        // starts by cancelling an attempt that may be left from another.
        BrowserSignIn(session).cancel();
    }

    // The code is read from the server after start() has asked for it. The address goes to
    // verify() with spaces around it, so each sign-in by this helper also checks that they do no
    // harm.
    void signInByEmail(const QString& address)
    {
        EmailSignIn email(session);
        awaitTask(email.start(address));
        awaitTask(email.verify(" " + address + " ", server.lastCode(address)));
    }

    // Catches ApiException alone; another type passes through to GoogleTest. When the task
    // succeeds, the test is marked as failed and an exception with an empty message is returned,
    // so the caller's own checks still run.
    ApiException failureOf(QCoro::Task<Json> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "no failure";
        return ApiException(QString());
    }

    // A request that needs a valid token, made through the fixture's Api, so a refusal also
    // changes the fixture's session.
    QCoro::Task<Json> probe() { return api.request("/sync/bootstrap"); }

    // No token may appear anywhere but under the store's token key.
    void expectTokenOnlyInTheStore(const QString& token) const
    {
        // An empty string is contained in every text, so an empty token would make the searches
        // below fail for the wrong reason.
        ASSERT_FALSE(token.isEmpty());
        EXPECT_FALSE(server.log().contains(token));
        // Searches the raw bytes of the files directly in the data folder, so a token the server
        // had written in plain form would be found there.
        for (const QString& name : QDir(server.dataFolder()).entryList(QDir::Files)) {
            QFile file(server.dataFolder() + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << name.toStdString();
        }
        for (auto it = store.values().begin(); it != store.values().end(); ++it) {
            if (!it.key().endsWith(".token")) {
                EXPECT_FALSE(it.value().contains(token)) << it.key().toStdString();
            }
        }
    }

    // Members are built in this order and destroyed in reverse. The constructor reads server for
    // trust and api, and hands api and store to session, so moving a member up could use another
    // before it exists.
    LocalServer server;
    TrustedCa trust;
    MemoryDeviceStore store;
    Api api;
    Session session;
};

TEST_F(EndToEndTest, SignsInByEmailCodeAndRestoresTheSession)
{
    // Signs in with capitals in the address; the account must come back in lower case.
    signInByEmail("Ann@Example.com");
    ASSERT_TRUE(session.account());
    EXPECT_EQ(session.account()->email, "ann@example.com");
    const QString token = store.values().value(session.prefix() + ".token");
    EXPECT_EQ(api.token, token);
    EXPECT_EQ(store.values().value(session.prefix() + ".data_owner"), session.account()->userUuid);
    EXPECT_EQ(store.values().value(session.prefix() + ".device_uuid"), session.account()->deviceUuid);
    expectTokenOnlyInTheStore(token);

    // A second Api and Session over the same store stand for the program started again: the
    // account and token have to come from what the first session stored.
    Api again(server.origin());
    Session restored(again, store);
    awaitTask(restored.restore());
    EXPECT_EQ(restored.account(), session.account());
    EXPECT_FALSE(restored.sessionExpired());
    EXPECT_FALSE(restored.restoreError());

    awaitTask(session.signOut());
    EXPECT_FALSE(store.values().contains(session.prefix() + ".token"));
    // The server ended the token too: the restored copy's next exchange is refused.
    EXPECT_EQ(failureOf(again.request("/sync/bootstrap")).statusCode, 401);
    EXPECT_TRUE(restored.sessionExpired());
}

TEST_F(EndToEndTest, SignsInThroughTheBrowserPage)
{
    QUrl opened;
    // Catches the address instead of opening a browser, and returns true as if one had opened. The
    // replacement writes to a local variable, so the previous opener is put back once start() is
    // done.
    const UrlOpener previous = replaceSystemOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    awaitTask(BrowserSignIn(session).start(QString("ed@example.com")));
    replaceSystemOpener(previous);
    ASSERT_TRUE(opened.isValid());

    // The test is the browser: open the page, send the e-mail, send the code.
    httplib::SSLClient browser("127.0.0.1", server.port());
    browser.set_ca_cert_path(server.caFile().toStdString().c_str());
    browser.enable_server_certificate_verification(true);
    // The query is sent in its encoded form, as a browser would send it.
    const auto page = browser.Get((opened.path() + "?" + opened.query(QUrl::FullyEncoded)).toStdString().c_str());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("value=\"ed@example.com\""), std::string::npos) << "the login hint fills the field";
    httplib::Params form;
    // Decoded here because httplib encodes form fields itself; encoded values would be escaped
    // twice. The form repeats the link's parameters in both posts, first with the e-mail address
    // and then with the code as well.
    for (const auto& [name, value] : QUrlQuery(opened).queryItems(QUrl::FullyDecoded))
        form.emplace(name.toStdString(), value.toStdString());
    form.emplace("email", "ed@example.com");
    ASSERT_EQ(browser.Post("/authorize", form)->status, 200);
    form.emplace("code", server.lastCode("ed@example.com").toStdString());
    const auto redirect = browser.Post("/authorize", form);
    // httplib does not follow redirects by default, so the link to the program can be read from
    // the Location header.
    ASSERT_EQ(redirect->status, 302);
    const QUrl link(QString::fromStdString(redirect->get_header_value("Location")));
    EXPECT_EQ(link.scheme(), "kelvorand-drelk");
    EXPECT_EQ(link.host(), "auth");

    // A different BrowserSignIn object finishes what the first began, so the attempt must be kept
    // outside the object. The check on storeKey() below shows that it is removed from the store
    // once used.
    awaitTask(BrowserSignIn(session).completeFromLink(link));
    EXPECT_TRUE(BrowserSignIn::outcome().succeeded());
    ASSERT_TRUE(session.account());
    EXPECT_EQ(session.account()->email, "ed@example.com");
    EXPECT_FALSE(store.values().contains(BrowserSignIn::storeKey()));
    // A fresh server's reference document names only the basemap it draws itself.
    const Json reference = awaitTask(probe());
    ASSERT_EQ(reference.value("basemaps", Json::array()).size(), 1u) << reference.dump();
    EXPECT_EQ(reference["basemaps"][0]["key"], "grid");
    expectTokenOnlyInTheStore(*api.token);
}

TEST_F(EndToEndTest, RefusalsOfTheServerMapToTheirHooksAndMessages)
{
    EmailSignIn email(session);
    awaitTask(email.start("bo@example.com"));
    const QString code = server.lastCode("bo@example.com");
    try {
        // Picks a code that is sure to be wrong: if the real one happens to be 000000, it sends
        // 111111.
        awaitTask(email.verify("bo@example.com", code == "000000" ? "111111" : "000000"));
        ADD_FAILURE() << "a wrong code signed in";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode, 422);
        ASSERT_TRUE(error.errors);
        EXPECT_EQ(error.errors->front().first, "code");
        EXPECT_EQ(error.message, "That code is not right. Check the email and try again.");
    }
    // One wrong attempt must not use up the code: the right one still signs in.
    awaitTask(email.verify("bo@example.com", code));

    // 401: the token was ended elsewhere; the account and its data stay.
    Api elsewhere(server.origin());
    elsewhere.token = api.token;
    ApiRequest signOut;
    signOut.method = "DELETE";
    awaitTask(elsewhere.request("/auth/tokens", signOut));
    EXPECT_EQ(failureOf(probe()).message, "Your session has ended. Sign in again.");
    EXPECT_TRUE(session.sessionExpired());
    EXPECT_TRUE(session.account());

    // Signing in again as the same user; then the office withdraws access: 403.
    signInByEmail("bo@example.com");
    EXPECT_FALSE(session.sessionExpired());
    ASSERT_TRUE(server.revokeAccess("bo@example.com"));
    const ApiException revoked = failureOf(probe());
    EXPECT_EQ(revoked.statusCode, 403);
    EXPECT_EQ(revoked.code, "access_revoked");
    // Unlike the 401 above, a 403 for withdrawn access drops the account and the token and stores
    // the notice. The data_owner entry stays.
    EXPECT_FALSE(session.account());
    EXPECT_FALSE(api.token);
    EXPECT_EQ(session.revokedNotice(), revoked.message);
    EXPECT_EQ(store.values().value(session.prefix() + ".revoked_notice"), revoked.message);
    EXPECT_TRUE(store.values().contains(session.prefix() + ".data_owner"));
}

TEST_F(EndToEndTest, ASignInPastTheServersBoundShowsItsMessageAndWait)
{
    EmailSignIn email(session);
    // The count comes from the server's own limits, so the test follows when that bound changes.
    for (int i = 0; i < server::freeCodeRequests; ++i)
        awaitTask(email.start("ed@example.com"));
    // Past the free ones each request waits 1, 2, 4 … seconds after the one before: one
    // of the next few comes too soon, however slow the machine.
    for (int i = 0; i < 4; ++i) {
        try {
            awaitTask(email.start("ed@example.com"));
        } catch (const ApiException& error) {
            EXPECT_EQ(error.statusCode, 429);
            EXPECT_EQ(error.code, "too_many_attempts");
            // The wait depends on how much time has passed, so the pattern accepts a number that
            // does not start with 0, and both "second" and "seconds".
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Too many sign-in codes were asked for\\. Try again in [1-9][0-9]* seconds?\\.$"))
                            .match(error.message)
                            .hasMatch())
                << error.message.toStdString();
            // The first refusal settles the test. A request that is answered goes on to the next
            // try, and the loop running out is the failure.
            return;
        }
    }
    ADD_FAILURE() << "every code request past the free ones was answered";
}

TEST_F(EndToEndTest, UnreachableServersAreOffline)
{
    signInByEmail("cy@example.com");

    server.pause();
    // A paused server gives no answer, so the request ends by its time limit, which is shortened
    // to keep the test quick.
    api.jsonTimeout = std::chrono::milliseconds(500);
    try {
        awaitTask(probe());
        ADD_FAILURE() << "a frozen server answered";
    } catch (const OfflineException& error) {
        EXPECT_EQ(error.message, "The server took too long to answer.");
    }
    server.resume();

    // With the server stopped the connection is refused at once. No HTTP reply exists, hence the
    // status of 0 and no data.
    server.stop();
    try {
        awaitTask(probe());
        ADD_FAILURE() << "a stopped server answered";
    } catch (const OfflineException& error) {
        EXPECT_EQ(error.message, "Could not reach 127.0.0.1: Connection refused");
        EXPECT_EQ(error.statusCode, 0);
        EXPECT_FALSE(error.data);
    }
    // The session stays usable offline.
    Session restored(api, store);
    awaitTask(restored.restore());
    EXPECT_TRUE(restored.account());
    EXPECT_FALSE(restored.sessionExpired());
    EXPECT_FALSE(restored.restoreError());
}

TEST_F(EndToEndTest, ACertificateFromAnotherAuthorityIsNotTrusted)
{
    // The second server is there for its certificate authority. The client is told to trust that
    // one but connects to the fixture's server, whose certificate another authority signed.
    LocalServer other;
    const TrustedCa wrongTrust(other.caFile());
    Api stranger(server.origin());
    try {
        awaitTask(stranger.request("/sync/bootstrap"));
        ADD_FAILURE() << "an untrusted server was reached";
    } catch (const UntrustedServerException& error) {
        // The message names both sides of the mismatch: the authority file in use, which is the
        // other server's, and the host whose ca.pem is needed.
        EXPECT_EQ(error.message, "Could not make a secure connection to 127.0.0.1. Its certificate was not signed by "
                                 "the authority in " + other.caFile() + ": give this device the ca.pem from the data "
                                 "folder of the server at 127.0.0.1.");
    }
}

} // namespace
