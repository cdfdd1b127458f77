// The fence page's state over a real database on a fake clock: one save 900 ms after the
// last of two changes and then a sync; a change still saved when the state goes 200 ms
// after it; a new fence refitted after each settings change until the view is moved and
// reopened with its stored camera; a stored document that does not read; and a fence
// changed on a second computer (through the local server) while a save waits here.
#include "app/desktop/fence/fence_page_state.h"
#include "tests/app/desktop/fence/fence_fixture.h"

using namespace drelk;
using namespace fence_test;

namespace {

class FenceState : public testing::Test {
protected:
    std::unique_ptr<FencePageState> open(Computer& computer, const Site& s, const QString& fence)
    {
        auto state = std::make_unique<FencePageState>(computer.repo(), computer.services->reference(), clock,
                                                      [this] { ++syncs; }, s.project, fence);
        EXPECT_TRUE(settle([&] { return state->fence() && state->project() && state->sections().size() == 2; }));
        return state;
    }
    static Json documentOf(Computer& computer, const QString& fence) { return storedRow(computer, fence)["document"]; }

    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
    int syncs = 0;
};

bool sameCamera(const FenceCamera& a, const FenceCamera& b)
{
    return a.toJson().dump() == b.toJson().dump();
}

} // namespace

TEST_F(FenceState, TwoChangesGiveOneSaveAfterTheLastThenASyncAndAClosingStateSavesAtOnce)
{
    Computer computer(server);
    const Site s = site(computer, false);
    const QString uuid = fence(computer, s, "North", {s.a});
    auto state = open(computer, s, uuid);
    const Json before = documentOf(computer, uuid);

    state->change({.settings = state->settings().copyWith({.exaggeration = 6})});
    clock.advance(500ms);
    state->change({.settings = state->settings().copyWith({.exaggeration = 7})});
    clock.advance(899ms);
    EXPECT_TRUE(state->savePending());
    computer.drain();
    EXPECT_EQ(documentOf(computer, uuid), before);
    EXPECT_EQ(syncs, 0);
    clock.advance(1ms);
    EXPECT_FALSE(state->savePending());
    ASSERT_TRUE(settle([&] { return documentOf(computer, uuid)["settings"]["exaggeration"] == 7.0; }));
    ASSERT_TRUE(settle([&] { return syncs == 1; }));
    const Json saved = documentOf(computer, uuid);
    EXPECT_EQ(saved["sections"], Json::array({s.a.toStdString()}));
    EXPECT_EQ(saved["schema"], "corvek.desktop-fence.v1");
    EXPECT_TRUE(saved.contains("camera"));
    computer.drain();
    EXPECT_EQ(syncs, 1);

    // Closed 200 ms after a change: the change is written at once.
    state->change({.chosen = QStringList{s.a, s.b}});
    clock.advance(200ms);
    state.reset();
    ASSERT_TRUE(settle([&] {
        return documentOf(computer, uuid)["sections"] == Json::array({s.a.toStdString(), s.b.toStdString()});
    }));
}

TEST_F(FenceState, ANewFenceFollowsEachSceneUntilTheViewMovesAndReopensWithItsCamera)
{
    Computer computer(server);
    const Site s = site(computer, false);
    const QString uuid = fence(computer, s, "North", {s.a});
    auto state = open(computer, s, uuid);
    ASSERT_TRUE(settle([&] { return state->shownSections() == 1 && state->scene().triangles.size() > 100; }));
    EXPECT_FALSE(state->cameraHeld());
    EXPECT_TRUE(sameCamera(*state->camera(), fitCamera(state->scene(), 0.5, -0.6)));
    const int builds = state->sceneBuilds();

    state->change({.settings = state->settings().copyWith({.exaggeration = 12})});
    EXPECT_EQ(state->sceneBuilds(), builds + 1);
    EXPECT_TRUE(sameCamera(*state->camera(), fitCamera(state->scene())));
    const FenceCamera refitted = *state->camera();

    // Moved: held across the next scene; a camera change builds no scene.
    const FenceCamera turned = refitted.copyWith({.yaw = refitted.yaw + 0.8});
    state->change({.camera = turned});
    EXPECT_EQ(state->sceneBuilds(), builds + 1);
    state->change({.settings = state->settings().copyWith({.exaggeration = 3})});
    EXPECT_TRUE(state->cameraHeld());
    EXPECT_TRUE(sameCamera(*state->camera(), turned));
    clock.advance(900ms);
    ASSERT_TRUE(settle([&] { return documentOf(computer, uuid)["settings"]["exaggeration"] == 3.0; }));
    state.reset();

    auto again = open(computer, s, uuid);
    EXPECT_TRUE(again->cameraHeld());
    EXPECT_TRUE(sameCamera(*again->camera(), turned));
}

TEST_F(FenceState, AStoredDocumentThatDoesNotReadKeepsWhatReadsAndWritesNothingUntilChanged)
{
    Computer computer(server);
    const Site s = site(computer, false);
    const Json camera = {{"yaw", 0.3}, {"pitch", 0.4}, {"distance", 250.0}, {"target", {1.0, 2.0, 3.0}}};
    const Json cases[] = {
        // A settings value of the wrong type: the sections and the camera still read.
        {{"schema", "corvek.desktop-fence.v1"}, {"name", "North"}, {"sections", {s.a.toStdString()}},
         {"settings", {{"exaggeration", "3"}, {"water", true}}}, {"camera", camera}, {"note", "kept"}},
        // A camera of the wrong type: the sections and settings still read.
        {{"schema", "corvek.desktop-fence.v1"}, {"name", "North"}, {"sections", {s.a.toStdString()}},
         {"settings", {{"water", true}}}, {"camera", {{"yaw", "east"}}}},
    };
    for (const Json& document : cases) {
        const QString uuid = fence(computer, s, "North", {}, document);
        const Json stored = storedRow(computer, uuid);
        auto state = open(computer, s, uuid);
        EXPECT_EQ(state->notice(), FencePageState::unreadable);
        EXPECT_EQ(state->chosen(), QStringList{s.a});
        if (document["settings"].contains("exaggeration")) {
            EXPECT_EQ(state->settings(), FenceSettings{});
            EXPECT_TRUE(state->cameraHeld());
            EXPECT_TRUE(sameCamera(*state->camera(), FenceCamera::fromJson(camera)));
        } else {
            EXPECT_TRUE(state->settings().water);
            EXPECT_FALSE(state->cameraHeld());
        }
        clock.advance(2000ms);
        computer.drain();
        EXPECT_FALSE(state->savePending());
        EXPECT_EQ(storedRow(computer, uuid), stored);

        // The first change writes the whole view over what was stored, other keys kept.
        state->change({.settings = state->settings().copyWith({.explode = 1.5})});
        EXPECT_FALSE(state->notice());
        state.reset();
        ASSERT_TRUE(settle([&] { return documentOf(computer, uuid)["settings"]["explode"] == 1.5; }));
        const Json written = documentOf(computer, uuid);
        EXPECT_EQ(written["schema"], "corvek.desktop-fence.v1");
        EXPECT_EQ(written["sections"], Json::array({s.a.toStdString()}));
        EXPECT_EQ(written.contains("note"), document.contains("note"));
    }
}

TEST_F(FenceState, AFenceChangedOnAnotherComputerWhileASaveWaitsIsAdoptedUnderTheChangesMadeHere)
{
    Computer here(server);
    Computer there(server, QStringLiteral("Office desktop"));
    const Site s = site(here);
    const QString uuid = fence(here, s, "North", {s.a});
    here.sync();
    there.sync();
    auto state = open(here, s, uuid);

    // Here the settings change and wait to be saved; there the chosen sections change.
    state->change({.settings = state->settings().copyWith({.exaggeration = 8})});
    Json theirs = storedRow(there, uuid)["document"];
    ASSERT_TRUE(theirs.is_object());
    theirs["sections"] = Json::array({s.a.toStdString(), s.b.toStdString()});
    theirs["note"] = "from the office";
    awaitTask(there.repo().saveSection(uuid, theirs));
    there.sync();
    here.sync();

    ASSERT_TRUE(settle([&] { return state->chosen() == QStringList({s.a, s.b}); }));
    EXPECT_EQ(state->settings().exaggeration, 8);
    EXPECT_TRUE(state->savePending());
    clock.advance(900ms);
    ASSERT_TRUE(settle([&] { return documentOf(here, uuid)["settings"]["exaggeration"] == 8.0; }));
    const Json written = documentOf(here, uuid);
    EXPECT_EQ(written["sections"], Json::array({s.a.toStdString(), s.b.toStdString()}));
    EXPECT_EQ(written["note"], "from the office");

    // Both reach the other computer.
    here.sync();
    there.sync();
    const Json arrived = storedRow(there, uuid)["document"];
    EXPECT_EQ(arrived["sections"], written["sections"]);
    EXPECT_EQ(arrived["settings"]["exaggeration"], 8.0);
}
