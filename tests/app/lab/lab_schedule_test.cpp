/*
 * Checks the grid of ticks between samples and laboratory methods: its counts, the order of its
 * columns and the JSON body made from it. A table of cases runs one action each on a fresh
 * LabSchedule and compares all of these results. Further tests cover the state of a whole column
 * and the text search over methods.
 */
#include "app/lab/lab_schedule.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;

namespace {

LabMethod method(const char* id, const char* label = "", std::optional<QString> test = std::nullopt)
{
    return LabMethod { .id = id, .label = label, .test = std::move(test) };
}

} // namespace

TEST(LabSchedule, TicksCountsAndColumns)
{
    // The action starts from an empty schedule; the other fields are what must hold after it. The
    // columns are compared in order.
    struct Case {
        const char* name;
        std::function<void(LabSchedule&)> act;
        int samples;
        int items;
        QStringList columns;
        std::string body; // of samples a, b, c
    };
    // The body is asked for all three samples each time, so a sample missing from the expected
    // text was left out by the schedule and not by the test.
    const QStringList abc { "a", "b", "c" };
    const Case cases[] = {
        { "two samples with three methods each",
          [](LabSchedule& s) {
              for (const char* id : { "mc", "pi", "psd" })
                  s.addTest(method(id), { "a", "b" });
          },
          2, 6, { "mc", "pi", "psd" }, R"([{"sample":"a","methods":["mc","pi","psd"]},{"sample":"b","methods":["mc","pi","psd"]}])" },
        { "adding a method whose id is a column changes nothing",
          [](LabSchedule& s) {
              // The second call is ignored as a whole: the label stays as it was, and b and c get
              // no ticks.
              s.addTest(method("mc", "Moisture"), { "a" });
              s.addTest(method("mc", "Moisture again"), { "b", "c" });
          },
          1, 1, { "mc" }, R"([{"sample":"a","methods":["mc"]}])" },
        { "removed and added again: last column, only the new samples",
          [](LabSchedule& s) {
              // Removing mc also clears its ticks on a and b. If they were kept, adding mc again
              // for c would bring them back and the item count would be 4 instead of 2.
              s.addTest(method("mc"), { "a", "b" });
              s.addTest(method("pi"), { "a" });
              s.removeTest("mc");
              s.addTest(method("mc"), { "c" });
          },
          2, 2, { "pi", "mc" }, R"([{"sample":"a","methods":["pi"]},{"sample":"c","methods":["mc"]}])" },
        { "unticking a sample's last test drops it",
          [](LabSchedule& s) {
              s.addTest(method("mc"), { "a", "b" });
              // This was the only tick of b, so b no longer counts as a sample, while mc stays a
              // column because of the rest of the schedule.
              s.set("b", "mc", false);
          },
          1, 1, { "mc" }, R"([{"sample":"a","methods":["mc"]}])" },
        { "a sample without ticks is left out of the body",
          [](LabSchedule& s) {
              s.addTest(method("mc"), { "a", "c" });
              // No column was added for pi. Its tick on c counts as an item (2 + 1 = 3), but pi
              // shows up neither in the columns nor in the body.
              s.setColumn("pi", { "c" }, true);
          },
          2, 3, { "mc" }, R"([{"sample":"a","methods":["mc"]},{"sample":"c","methods":["mc"]}])" },
        { "nothing ticked", [](LabSchedule&) {}, 0, 0, {}, "[]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabSchedule schedule;
        c.act(schedule);
        EXPECT_EQ(schedule.sampleCount(), c.samples);
        EXPECT_EQ(schedule.itemCount(), c.items);
        QStringList columns;
        for (const LabMethod& m : schedule.columns)
            columns << m.id;
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(kit::dumpJson(schedule.body(abc)), c.body);
    }
}

TEST(LabSchedule, ColumnStateOverSamples)
{
    LabSchedule schedule;
    schedule.addTest(method("mc"), { "a" });
    // Three states for a column header: no value means that some of the samples are ticked and
    // some are not.
    EXPECT_EQ(schedule.column("mc", { "a", "b" }), std::nullopt);
    // An empty list of samples gives false, not the true that "all of none" would suggest.
    EXPECT_EQ(schedule.column("mc", {}), false);
    EXPECT_EQ(schedule.column("mc", { "a" }), true);
    EXPECT_EQ(schedule.column("mc", { "b" }), false);
    EXPECT_TRUE(schedule.ticked("a", "mc"));
    EXPECT_FALSE(schedule.ticked("z", "mc"));
}

TEST(LabMethod, MatchesTheLabelOrTheTest)
{
    const LabMethod moisture = method("1", "Moisture content");
    const LabMethod grading = method("2", "Particle size", QStringLiteral("Sieve analysis"));
    // The search trims the text and ignores case. The label of grading does not contain "sieve",
    // so that match comes from its test name. Blank text matches, so an empty search box hides
    // nothing.
    EXPECT_TRUE(moisture.matches("  MOIST "));
    EXPECT_FALSE(grading.matches("  MOIST "));
    EXPECT_TRUE(grading.matches("sieve"));
    EXPECT_TRUE(grading.matches(""));
    EXPECT_TRUE(grading.matches("   "));
    // The number 7 becomes the id "7", a test that is not a string is dropped, and a missing label
    // is read as empty.
    const LabMethod read = LabMethod::fromJson(kit::parseJson(R"({"id": 7, "test": 3})"));
    EXPECT_EQ(read, method("7"));
}
