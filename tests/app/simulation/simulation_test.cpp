// Seeded runs of three devices and the server with faults drawn between them: for every
// seed, nothing any device changed is lost, nothing is on the server twice, and every
// device ends with the server's rows. A failing seed says how to run it alone:
// `test_app_simulation --seed N` plays that seed only and prints the steps it drew.
// DRELK_SIMULATION_SEEDS sets how many seeds each of the ten blocks plays (100 unless set).

#include "tests/app/simulation/sim_world.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <set>
#include <sstream>

using drelk::simulation::World;

#if defined(__SANITIZE_ADDRESS__)
// The seeds allocate a great deal: filling each new block, a quarantine of 256 MB that
// keeps every page fresh and deep allocation stacks cost half their time. A smaller
// quarantine and shallower stacks still catch a use after free, with less to report.
extern "C" const char* __asan_default_options()
{
    return "max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=8";
}
#endif

namespace {

// The seed given as "--seed N" on the command line, if any.
std::optional<unsigned> seedAsked()
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--seed"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    bool number = false;
    const unsigned seed = arguments[at + 1].toUInt(&number);
    return number ? std::optional<unsigned>(seed) : std::nullopt;
}

std::string stepsOf(const World& world)
{
    std::ostringstream text;
    for (const std::string& line : world.trace())
        text << "  " << line << "\n";
    return text.str();
}

// Plays one seed; a failure names the seed, the faults found and the steps drawn.
void playSeed(unsigned seed, bool printSteps, bool checkHolds = false)
{
    World world(seed, 200, checkHolds);
    const std::vector<std::string> faults = world.run();
    if (printSteps)
        std::cout << "Steps of seed " << seed << ":\n" << stepsOf(world);
    if (faults.empty())
        return;
    std::ostringstream text;
    text << "seed " << seed << " (run it alone: test_app_simulation --seed " << seed << ")\n";
    for (const std::string& fault : faults)
        text << "  " << fault << "\n";
    if (!printSteps)
        text << "steps:\n" << stepsOf(world);
    ADD_FAILURE() << text.str();
}

// Seeds whose steps still find a fault of the program, mended elsewhere: the blocks below
// skip them, saying so, and each still replays alone with --seed.
const std::set<unsigned> knownFailingSeeds{};

// A thousand seeds in ten blocks of a hundred, ten suites that CTest runs side by side.
constexpr unsigned seedsPerBlock = 100;

class SimulationSeeds : public testing::TestWithParam<unsigned> {};

TEST_P(SimulationSeeds, NothingIsLost)
{
    if (seedAsked())
        GTEST_SKIP() << "one seed asked for";
    const int asked = qEnvironmentVariableIntValue("DRELK_SIMULATION_SEEDS");
    const unsigned count = asked > 0 ? static_cast<unsigned>(asked) : seedsPerBlock;
    const unsigned first = GetParam() * seedsPerBlock;
    for (unsigned seed = first; seed < first + count; ++seed) {
        if (knownFailingSeeds.contains(seed)) {
            std::cout << "seed " << seed << " still fails and is skipped (run it alone: test_app_simulation --seed "
                      << seed << ")\n";
            continue;
        }
        playSeed(seed, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds0, SimulationSeeds, testing::Values(0u));
INSTANTIATE_TEST_SUITE_P(Seeds1, SimulationSeeds, testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Seeds2, SimulationSeeds, testing::Values(2u));
INSTANTIATE_TEST_SUITE_P(Seeds3, SimulationSeeds, testing::Values(3u));
INSTANTIATE_TEST_SUITE_P(Seeds4, SimulationSeeds, testing::Values(4u));
INSTANTIATE_TEST_SUITE_P(Seeds5, SimulationSeeds, testing::Values(5u));
INSTANTIATE_TEST_SUITE_P(Seeds6, SimulationSeeds, testing::Values(6u));
INSTANTIATE_TEST_SUITE_P(Seeds7, SimulationSeeds, testing::Values(7u));
INSTANTIATE_TEST_SUITE_P(Seeds8, SimulationSeeds, testing::Values(8u));
INSTANTIATE_TEST_SUITE_P(Seeds9, SimulationSeeds, testing::Values(9u));

TEST(SimulationReplay, SeedFromTheCommandLine)
{
    const auto seed = seedAsked();
    if (!seed)
        GTEST_SKIP() << "no --seed given";
    playSeed(*seed, true);
}

// Seeds that found faults, kept after the faults were mended.
TEST(SimulationFoundFaults, SeedsThatFoundFaults)
{
    if (seedAsked())
        GTEST_SKIP() << "one seed asked for";
    // A push applied by the server whose answer was lost, then a change merged into the
    // mutation still pending, sent again under the same operation id: the server answered
    // with the first verdict and the merged change was gone.
    playSeed(4, false);
}

// A push whose answer was lost, then a restart: the mark that kept later changes of its rows
// from merging into it lived in memory only, so a change merged into the resent mutation
// was lost with its first verdict; and changes of a hole that another device held went to
// the server over the hold.
TEST(SimulationFoundFaults, LostDeletionsAndEdits)
{
    if (seedAsked())
        GTEST_SKIP() << "one seed asked for";
    for (unsigned seed : {1u, 6u})
        playSeed(seed, false);
}

// A hole that another device holds (its claim refused here) took this device's edits and
// sent them; they are held back for review instead.
TEST(SimulationFoundFaults, EditsUnderAnotherDevicesHold)
{
    if (seedAsked())
        GTEST_SKIP() << "one seed asked for";
    for (unsigned seed : {1u, 6u})
        playSeed(seed, false, true);
}

// A change queued without the row's version brought back a row another device had
// deleted (41); an owner known only to a protected store that refused its removal was lost
// with that store (32); a refused change folded into the row's pending mutation lost its
// values, and a row's two mutations sent in one batch conflicted with each other (44); a
// create sent without an answer and then held back was taken for one the server never
// had, so the row's deletion was dropped (828); taking the server's copy of a record whose
// deletion here it refused left the record gone here for good (647); a change refused after
// a newer one was queued behind it and sent was folded into the next edit with its older
// values, which overwrote the newer ones on the server (859).
TEST(SimulationFoundFaults, DeletionsOwnersAndFoldedChanges)
{
    if (seedAsked())
        GTEST_SKIP() << "one seed asked for";
    for (unsigned seed : {32u, 41u, 44u, 647u, 828u, 859u})
        playSeed(seed, false);
}

} // namespace
