// The session: accounts, the data owner and its hooks, unsent changes, restoring.
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/token_answer.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QUuid>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace kit;
using testing_support::awaitTask;
using testing_support::tokenAnswer;

namespace {

TEST(Account, ReadsTheTokenAnswerAndRoundTripsItsStoredForm)
{
    const Account account = Account::fromToken(tokenAnswer("u1"));
    EXPECT_EQ(account.workspaceName, "Field team");
    EXPECT_EQ(account.timezone, "Pacific/Auckland");
    EXPECT_EQ(account.abilities, (QStringList { "log", "review" }));
    EXPECT_EQ(Account::fromJson(account.toJson()), account);
    // The first 40 characters end at the opening quote of the email, which pins the order of the
    // first fields without the address itself.
    EXPECT_EQ(dumpJson(account.toJson()).substr(0, 40), R"({"user_uuid":"u1","name":"Ann","email":")");

    Json bare = tokenAnswer("u1");
    bare.erase("workspace");
    bare.erase("abilities");
    const Account plain = Account::fromToken(bare);
    EXPECT_EQ(plain.workspaceName, "");
    EXPECT_EQ(plain.timezone, "UTC");
    EXPECT_TRUE(plain.abilities.isEmpty());

    Json broken = tokenAnswer("u1");
    // A missing optional part gets a default, but a value of the wrong type is refused. The stored
    // form is stricter still: toJson() writes the time zone, so its absence there is an error and
    // does not become UTC.
    broken["device"]["uuid"] = 5;
    EXPECT_THROW(Account::fromToken(broken), JsonFormatError);
    Json stored = account.toJson();
    stored.erase("timezone");
    EXPECT_THROW(Account::fromJson(stored), JsonFormatError);
}

TEST(DeviceName, ComesFromTheHostName)
{
    // A trailing ".local" in lower case is cut off; elsewhere in the name or in capitals it stays.
    // A name with nothing left gets the fallback.
    EXPECT_EQ(deviceNameFromHost("rig-7.local"), "rig-7");
    EXPECT_EQ(deviceNameFromHost("rig.local.lan"), "rig.local.lan");
    EXPECT_EQ(deviceNameFromHost("rig.LOCAL"), "rig.LOCAL");
    EXPECT_EQ(deviceNameFromHost(".local"), "Windows PC");
    EXPECT_EQ(deviceNameFromHost(""), "Windows PC");
    EXPECT_EQ(clipText(QString(130, QChar(0x78)), 120), QString(120, QChar(0x78)));
    EXPECT_EQ(clipText("short", 120), "short");
}

// A session over a server that answers nothing useful (sign-out's request fails and is
// ignored), with hooks that record their calls.
class SessionTest : public ::testing::Test {
protected:
    SessionTest()
        : trust(server.caFile())
        , api(server.origin())
        , session(api, store)
    {
        // co_return is what makes the lambda a coroutine. Its captures live in the lambda and not
        // in the coroutine, so the hook held by the session has to last as long as a running call.
        session.onSignOut = [this]() -> QCoro::Task<> {
            calls << "signOut";
            co_return;
        };
        session.onForget = [this]() -> QCoro::Task<> {
            calls << "forget";
            co_return;
        };
        // The flag is read when the session asks, so a test can raise pending after the sign-in
        // and before the sign-out.
        session.unsentChangeCount = [this]() -> QCoro::Task<long long> { co_return pending ? 2 : 0; };
    }

    void signIn(const std::string& user) { awaitTask(session.completeTokenSignIn(tokenAnswer(user))); }
    std::optional<QString> stored(const QString& suffix) const
    {
        const auto found = store.values().constFind(session.prefix() + suffix);
        return found == store.values().constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    QString signInFailure(const std::string& user)
    {
        try {
            signIn(user);
        } catch (const ApiException& error) {
            return error.message;
        }
        return {};
    }

    // Members are built in this order: the server has to exist before its certificate file and
    // origin are asked for, and the store and the api before the session that uses them. They are
    // destroyed in reverse, so both outlive the session.
    testing_support::ScriptedServer server;
    testing_support::TrustedCa trust;
    MemoryDeviceStore store;
    Api api;
    Session session;
    QStringList calls;
    bool pending = false;
};

TEST_F(SessionTest, FirstSignInClearsTheDeviceAndStoresTheSession)
{
    int notified = 0;
    QObject::connect(&session, &Session::changed, [&] { ++notified; });
    signIn("u1");
    EXPECT_EQ(calls, QStringList { "forget" });
    EXPECT_EQ(stored(".data_owner"), "u1");
    EXPECT_EQ(stored(".token"), "token-1");
    EXPECT_EQ(stored(".device_uuid"), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(Account::fromJson(parseJson(stored(".account")->toStdString())), *session.account());
    EXPECT_EQ(api.token, "token-1");
    EXPECT_GE(notified, 1);
    EXPECT_EQ(session.prefix(), server.origin().prepend("drelk."));
}

TEST_F(SessionTest, ExpiredSessionAcceptsOnlyTheSameUser)
{
    signIn("u1");
    calls.clear();
    // Calls the handler on the api directly, as if the server had refused the token. The account
    // stays, and with it the user that the next sign-in is measured against.
    api.onUnauthorized();
    EXPECT_TRUE(session.sessionExpired());
    EXPECT_EQ(signInFailure("u2"),
        "Sign in with the same account to keep the work on this device. Sign out first to switch accounts.");
    EXPECT_EQ(session.account()->userUuid, "u1");
    signIn("u1");
    EXPECT_FALSE(session.sessionExpired());
    EXPECT_TRUE(calls.isEmpty()) << "the same user's data stays";
}

TEST_F(SessionTest, SignOutWithoutUnsentChangesForgetsTheOwner)
{
    signIn("u1");
    calls.clear();
    awaitTask(session.signOut());
    // Signing out does not run the forget hook; removing the owner entry is what makes the next
    // sign-in run it, even for u1.
    EXPECT_EQ(calls, QStringList { "signOut" });
    EXPECT_FALSE(session.account());
    EXPECT_FALSE(api.token);
    EXPECT_FALSE(stored(".token"));
    EXPECT_FALSE(stored(".account"));
    EXPECT_FALSE(stored(".data_owner"));
    calls.clear();
    signIn("u1");
    EXPECT_EQ(calls, QStringList { "forget" }) << "with no owner any sign-in starts clean";
}

TEST_F(SessionTest, SignOutKeepsUnsentChangesForTheSameAccount)
{
    signIn("u1");
    // The count becomes 2 before the sign-out, and that alone makes the session keep the owner
    // entry which the test above saw removed.
    pending = true;
    calls.clear();
    awaitTask(session.signOut());
    EXPECT_EQ(stored(".data_owner"), "u1");
    calls.clear();
    signIn("u1");
    EXPECT_TRUE(calls.isEmpty()) << "nothing of u1's data is cleared";
}

TEST_F(SessionTest, AnotherAccountNeverTakesOverUnsentChanges)
{
    signIn("u1");
    pending = true;
    awaitTask(session.signOut());
    calls.clear();

    // pending stays true after the sign-out and no hook to put data aside is set, so u2 is turned
    // away before the forget hook runs or the owner changes.
    EXPECT_EQ(signInFailure("u2"),
        "This device holds changes of another account that were not sent yet. Sign in with that account to send them first.");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(session.account());
    EXPECT_EQ(stored(".data_owner"), "u1");

    session.keepDataForAccount = [this](QString owner) -> QCoro::Task<> {
        calls << "keep " + owner;
        co_return;
    };
    session.restoreDataForAccount = [this](QString user) -> QCoro::Task<> {
        calls << "restore " + user;
        co_return;
    };
    signIn("u2");
    // With both hooks set the switch is allowed, and the order matters: u1's data has to be put
    // aside under the old owner before the forgetting clears it, and u2's comes back onto a
    // cleared device.
    EXPECT_EQ(calls, (QStringList { "keep u1", "forget", "restore u2" }));
    EXPECT_EQ(stored(".data_owner"), "u2");
}

TEST_F(SessionTest, RevocationForgetsTheSessionButKeepsTheOwner)
{
    signIn("u1");
    calls.clear();
    // A plain call with nothing awaited: the store is checked straight after, so the session's
    // writes have to be done by the time it returns, which the memory store allows.
    api.onAccessRevoked("Access ended by your office.");
    EXPECT_FALSE(session.account());
    EXPECT_FALSE(api.token);
    EXPECT_EQ(session.revokedNotice(), "Access ended by your office.");
    EXPECT_EQ(stored(".revoked_notice"), "Access ended by your office.");
    // The owner entry is what spares u1's data at the next sign-in; that sign-in also clears the
    // notice, both in the session and in the store.
    EXPECT_EQ(stored(".data_owner"), "u1");
    signIn("u1");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(session.revokedNotice());
    EXPECT_FALSE(stored(".revoked_notice"));
}

TEST_F(SessionTest, DeviceUuidIsMadeOnceAndAnEmptyOneIsReplaced)
{
    const QString first = awaitTask(session.deviceUuid());
    EXPECT_EQ(QUuid::fromString(first).version(), QUuid::Random);
    EXPECT_EQ(awaitTask(session.deviceUuid()), first);
    // An empty text is a stored value, unlike nullopt, yet it must not pass as the device's
    // identity.
    awaitTask(store.write(session.prefix() + ".device_uuid", QString()));
    EXPECT_NE(awaitTask(session.deviceUuid()), "");
}

TEST_F(SessionTest, RestoreProbesTheServer)
{
    struct Case {
        int status;
        std::string body;
        bool expired;
        std::optional<QString> error;
    };
    const std::vector<Case> cases {
        { 200, "{}", false, std::nullopt },
        { 401, "{}", true, std::nullopt },
        { 500, "{}", false, QString("The server answered with an error (500).") },
    };
    signIn("u1");
    // The account survives all three answers. A 401 marks the session as expired without an error
    // text, a 500 gives an error text without expiry, and a 200 leaves both unset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        testing_support::ScriptedAnswer probe;
        probe.status = c.status;
        probe.body = c.body;
        server.answer("GET", "/api/v1/sync/bootstrap", probe);
        // Each round gets its own copy of the signed-in store, so nothing a probe changes there
        // reaches the next case. The new Api is not given the token, which then has to come from
        // the copy.
        MemoryDeviceStore copy;
        for (auto it = store.values().begin(); it != store.values().end(); ++it)
            awaitTask(copy.write(it.key(), it.value()));
        Api fresh(server.origin());
        Session restored(fresh, copy);
        EXPECT_TRUE(restored.restoring());
        awaitTask(restored.restore());
        EXPECT_FALSE(restored.restoring());
        ASSERT_TRUE(restored.account()) << "the account stays";
        EXPECT_EQ(restored.sessionExpired(), c.expired);
        EXPECT_EQ(restored.restoreError(), c.error);
        EXPECT_EQ(fresh.token, "token-1");
        EXPECT_EQ(server.last().header("If-None-Match"), "\"none\"");
        EXPECT_EQ(server.last().header("Authorization"), "Bearer token-1");
    }
}

// A protected store that refuses every write.
class RefusingStore final : public DeviceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, std::optional<QString>) override
    {
        // The unreachable co_return makes this a coroutine, so the exception travels in the task
        // and is thrown where that is awaited, not out of the call itself.
        throw std::runtime_error("locked");
        co_return;
    }
};

// Where the protected store keeps nothing, the owner and the device uuid live in the
// settings store (the token never does), so the same account finds its unsent work at the
// next run; an unknown owner of unsent changes is asked about and never forgotten silently.
TEST(SessionSettingsStore, OwnerAndDeviceOutliveAStoreThatKeepsNothing)
{
    testing_support::ScriptedServer server;
    testing_support::TrustedCa trust(server.caFile());
    MemoryDeviceStore settings;
    long long unsent = 0;
    QStringList calls;
    std::vector<long long> asked;
    std::optional<bool> answer;
    // One run of the program: a session over a fresh refusing store and the same settings.
    auto run = [&](const std::function<void(Session&)>& body) {
        // The store, the api and the session end with the run; what carries over is the settings
        // and the other variables captured from the test.
        RefusingStore store;
        Api api(server.origin());
        Session session(api, store);
        session.settingsStore = &settings;
        session.unsentChangeCount = [&]() -> QCoro::Task<long long> { co_return unsent; };
        session.onForget = [&]() -> QCoro::Task<> {
            calls << "forget";
            co_return;
        };
        if (answer)
            session.confirmDiscardUnsent = [&](long long count) -> QCoro::Task<bool> {
                asked.push_back(count);
                co_return *answer;
            };
        body(session);
    };
    const auto signInFails = [](Session& session, const std::string& user) -> QString {
        try {
            awaitTask(session.completeTokenSignIn(tokenAnswer(user, "token-1", "")));
        } catch (const ApiException& refusal) {
            return refusal.message;
        }
        return {};
    };

    QString device;
    run([&](Session& session) {
        device = awaitTask(session.deviceUuid());
        awaitTask(session.completeTokenSignIn(tokenAnswer("u1", "token-1", "")));
        EXPECT_TRUE(session.account()) << "a refused write leaves the sign-in for this run";
        EXPECT_EQ(session.api().token, "token-1");
    });
    EXPECT_EQ(calls, QStringList{"forget"});
    calls.clear();
    const QString prefix = QStringLiteral("drelk.") + server.origin();
    EXPECT_EQ(settings.values().value(prefix + ".data_owner"), "u1");
    EXPECT_EQ(settings.values().value(prefix + ".device_uuid"), device);
    EXPECT_FALSE(settings.values().contains(prefix + ".token"));
    EXPECT_FALSE(settings.values().contains(prefix + ".account"));

    unsent = 3;
    // With 3 unsent changes and no way to ask, this sign-in passes because the settings still name
    // u1 as the owner.
    run([&](Session& session) {
        awaitTask(session.restore());
        EXPECT_FALSE(session.account()) << "the sign-in was not remembered";
        EXPECT_EQ(awaitTask(session.deviceUuid()), device);
        awaitTask(session.completeTokenSignIn(tokenAnswer("u1", "token-1", "")));
    });
    EXPECT_TRUE(calls.isEmpty()) << "the same account keeps its unsent work";

    // The owner unknown: without a way to ask the sign-in is refused; asked, "keep"
    // refuses it and "discard" lets the forgetting go on.
    run([&](Session& session) { awaitTask(settings.write(session.ownerKey(), std::nullopt)); });
    // Even u1, whose changes they are, is refused, because without an owner entry the session
    // cannot tell.
    run([&](Session& session) {
        EXPECT_EQ(signInFails(session, "u1"), "Sign-in cancelled: the 3 changes not sent yet stay on this device.");
    });
    answer = false;
    unsent = 1;
    // The count of 1 also checks the singular wording.
    run([&](Session& session) {
        EXPECT_EQ(signInFails(session, "u1"), "Sign-in cancelled: the 1 change not sent yet stays on this device.");
        EXPECT_FALSE(session.account());
    });
    EXPECT_TRUE(calls.isEmpty());
    answer = true;
    run([&](Session& session) { EXPECT_EQ(signInFails(session, "u2"), ""); });
    // One question comes from each of the last two runs; the run without the hook asked nothing.
    // The forget comes from the discard run alone, which then makes u2 the owner.
    EXPECT_EQ(asked, (std::vector<long long>{1, 1}));
    EXPECT_EQ(calls, QStringList{"forget"});
    EXPECT_EQ(settings.values().value(prefix + ".data_owner"), "u2");
}

// The owner read from the protected store alone (the settings lost it, or a refused
// sign-out left it only there) is written to the settings at the same account's sign-in,
// so a later start whose protected store is empty still finds it.
TEST(SessionSettingsStore, ASignInCopiesAnOwnerTheSettingsLack)
{
    MemoryDeviceStore store;
    MemoryDeviceStore settings;
    Api api("https://127.0.0.1:1");
    Session session(api, store);
    session.settingsStore = &settings;
    QStringList calls;
    session.onForget = [&]() -> QCoro::Task<> {
        calls << "forget";
        co_return;
    };
    // Here the owner is known to the protected store and not to the settings. The sign-in has to
    // find it there, or it would run the forget hook as for a device without an owner.
    awaitTask(store.write(session.ownerKey(), QString("u1")));
    awaitTask(session.completeTokenSignIn(tokenAnswer("u1", "token-1", "")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(settings.values().value(session.ownerKey()), "u1");
}

TEST(SessionRestore, KeepsAnOfflineSessionAndReportsABrokenOne)
{
    MemoryDeviceStore store;
    // Nothing is expected to listen at this address, so the probe ends without an answer. That
    // counts neither as an expired session nor as an error to show, unlike the 500 above.
    Api api("https://127.0.0.1:1");
    Session session(api, store);
    awaitTask(store.write(session.prefix() + ".token", QString("t")));
    awaitTask(store.write(session.prefix() + ".account", toQString(dumpJson(Account::fromToken(tokenAnswer("u1")).toJson()))));
    awaitTask(session.restore());
    EXPECT_TRUE(session.account());
    EXPECT_FALSE(session.sessionExpired());
    EXPECT_FALSE(session.restoreError());

    // An account that cannot be parsed leaves the session signed out and reports an error; a
    // missing one, tried next, leaves it signed out without an error.
    awaitTask(store.write(session.prefix() + ".account", QString("{broken")));
    Session broken(api, store);
    awaitTask(broken.restore());
    EXPECT_FALSE(broken.account());
    EXPECT_TRUE(broken.restoreError());

    awaitTask(store.write(session.prefix() + ".account", std::nullopt));
    Session tokenOnly(api, store);
    awaitTask(tokenOnly.restore());
    EXPECT_FALSE(tokenOnly.account());
    EXPECT_FALSE(tokenOnly.restoreError());
    EXPECT_EQ(api.token, "t");
}

} // namespace
