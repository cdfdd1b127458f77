/*
 * Builds a signed-in session, a synced database, claims and preferences as one object for screen
 * tests. The constructor waits for the sign-in, so a test starts with it completed.
 */
#pragma once
// A phone signed in to the local server, with its claims, reference data, stored sign-in,
// preferences and a lifecycle the test drives: what the shell and its screens run on.
#include "app/log/reference_store.h"
#include "app/widgets/screen_services.h"
#include "core/src/device_store.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "tests/support/engine_claims.h"
#include "tests/support/synced_computer.h"

#include <nlohmann/json.hpp>

namespace screens_test {

// Member order matters, since members are built in this order: claims takes computer, session
// takes sessionApi and store, and preferences takes store.
struct Phone {
    drelk::test::SyncedComputer computer;
    drelk::ReferenceStore reference;
    drelk::test::ComputerClaims claims{computer, "Field phone"};
    kit::MemoryDeviceStore store;
    kit::Api sessionApi;
    kit::Session session;
    kit::Preferences preferences;
    kit::FakeAppLifecycle lifecycle;

    explicit Phone(testing_support::LocalServer& server)
        : computer(server, "field@example.com")
        , sessionApi(server.origin())
        , session(sessionApi, store)
        , preferences(store)
    {
        // The sign-in answer is made up here, with no request for it. Its device uuid is taken
        // from computer, so session and database name the same device.
        const kit::Json answer = {{"token", "t"},
            {"user", {{"uuid", "u-1"}, {"name", "Ada Stone"}, {"email", "field@example.com"}}},
            {"workspace", {{"name", "Kelvorand Surveys"}, {"timezone", "UTC"}}},
            {"device", {{"uuid", computer.deviceUuid.toStdString()}, {"name", "Field phone"}, {"platform", "linux"}}}};
        testing_support::awaitTask(session.completeTokenSignIn(answer));
    }
    drelk::ScreenServices services() { return {session, computer.repository, computer.engine, reference, claims.keeper}; }
    // Blocks until the statement has run. The job holds its own copies of sql and values.
    void exec(const std::string& sql, kit::SqlValues values = {})
    {
        testing_support::awaitTask(computer.database.call([sql, values](kit::Connection& c) { c.execute(sql, values); }));
    }
};

} // namespace screens_test
