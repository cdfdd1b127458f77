// The project summary's figures: defaults, lenient numbers, core runs, dates, DCP tests
// counted once, loggers by name, and rows in code-unit order.
#include "app/log/summary/project_summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::CountsInOrder;
using drelk::ProjectSummary;
using kit::Json;

// With no holes the totals are plain zeros, while the two dates are unset rather than set to some
// default.
TEST(ProjectSummary, NoHoles)
{
    const ProjectSummary empty = ProjectSummary::of({}, {}, {}, Json::object());
    EXPECT_TRUE(empty.holes.empty());
    EXPECT_TRUE(empty.holesByType.empty() && empty.metresByType.empty() && empty.samplesByType.empty()
        && empty.testsByType.empty() && empty.holesByLogger.empty());
    EXPECT_EQ(empty.coredMetres, 0);
    EXPECT_FALSE(empty.firstStarted || empty.lastFinished);
    EXPECT_EQ(empty.sampleCount(), 0);
    EXPECT_EQ(empty.testCount(), 0);
    // DCP tests of holes that are not listed still count.
    EXPECT_EQ(ProjectSummary::of({}, {{"gone", 2}}, {}, Json::object()).testCount(), 2);
}

// The four holes mix good values with missing, textual and unusable ones, so each expected figure
// below also shows how one kind of odd input is counted.
TEST(ProjectSummary, FiguresOfAProject)
{
    // Each entry is the hole's document with its uuid. The first has no type and counts as a
    // borehole; its depth as text, "12.5", is read as a number, while "deep" counts as 0.
    const std::vector<std::pair<Json, QString>> holes{
        {{{"identifier", "BH2"}, {"final_depth", "12.5"}, {"started_at", "2024-03-05"}, {"logged_by_user_id", 1},
             {"status", "in_progress"}},
            "h2"},
        {{{"identifier", "TP1"}, {"location_type", "trial_pit"}, {"final_depth", "deep"},
             {"completed_at", "2024-03-09T10:00:00Z"}, {"logged_by_user_id", 2.0}},
            "t1"},
        {{{"identifier", "BH10"}, {"location_type", "borehole"}, {"final_depth", 20}, {"started_at", "2024-03-01"},
             {"logged_by_user_id", "1"}},
            "h10"},
        {{{"identifier", "CPT1"}, {"location_type", "cpt"}, {"started_at", "2024-03-12"}, {"logged_by_user_id", 9}},
            "c1"},
    };
    // Of the four core runs, 1.5 to 3.0 gives 1.5 m and 2.0 to "4" gives 2 m. The run whose bottom
    // lies above its top and the one without a bottom add nothing, which leaves 3.5 m.
    const Json records{
        {"h2",
            {{"core_runs",
                 {{{"top_depth", 1.5}, {"bottom_depth", 3.0}}, {{"top_depth", 3.0}, {"bottom_depth", 1.5}},
                     {{"top_depth", 2.0}, {"bottom_depth", "4"}}, {{"top_depth", 5}}}},
                {"samples", {{{"sample_type", "disturbed"}}, {{"sample_type", "bulk"}}, Json::object()}},
                {"tests", {{{"test_type", "SPT"}}, {{"test_type", "SPT"}}, Json::object()}}}},
        {"t1", {{"samples", {{{"sample_type", "bulk"}}}}}},
    };
    // The second argument holds DCP tests by hole uuid, the third the loggers' names by id. Two
    // ids share one name here to show that loggers are grouped by name.
    const ProjectSummary s = ProjectSummary::of(holes, {{"h2", 2}, {"c1", 1}}, {{1, "Ana"}, {2, "Ana"}}, records);

    // The types are expected in the order in which the holes first show them, not sorted.
    EXPECT_EQ(s.holesByType, (CountsInOrder<long long>{{"borehole", 2}, {"trial_pit", 1}, {"cpt", 1}}));
    // Boreholes add up to 12.5 + 20. A type without a usable depth keeps its entry with 0.
    EXPECT_EQ(s.metresByType, (CountsInOrder<double>{{"borehole", 32.5}, {"trial_pit", 0}, {"cpt", 0}}));
    EXPECT_DOUBLE_EQ(s.coredMetres, 3.5);
    // A record without a type is counted under "other" instead of being left out.
    EXPECT_EQ(s.samplesByType, (CountsInOrder<long long>{{"disturbed", 1}, {"bulk", 2}, {"other", 1}}));
    EXPECT_EQ(s.testsByType, (CountsInOrder<long long>{{"SPT", 2}, {"other", 1}}));
    EXPECT_EQ(s.dcpCount, 3);
    EXPECT_EQ(s.sampleCount(), 4);
    // Three test records and three DCP tests, two of h2 and one of c1.
    EXPECT_EQ(s.testCount(), 6);
    EXPECT_EQ(s.firstStarted->date(), QDate(2024, 3, 1));
    // CPT1 has a start but no completion, and that start is later than TP1's completion, so it
    // sets the last date.
    EXPECT_EQ(s.lastFinished->date(), QDate(2024, 3, 12));
    // Ids 1 and 2.0 both resolve to the shared name, hence 2. The id given as text and the unknown
    // id 9 make no entry.
    EXPECT_EQ(s.holesByLogger, (CountsInOrder<long long>{{"Ana", 2}}));

    ASSERT_EQ(s.holes.size(), 4u);
    QStringList order;
    for (const auto& hole : s.holes)
        order << hole.identifier;
    // Compared character by character, "BH10" comes before "BH2" because 1 is less than 2. The
    // indexes into the rows below depend on this order.
    EXPECT_EQ(order, (QStringList{"BH10", "BH2", "CPT1", "TP1"}));
    const auto& bh2 = s.holes[1];
    EXPECT_EQ(bh2.holeType, "borehole");
    EXPECT_EQ(bh2.status, "in_progress");
    EXPECT_EQ(bh2.finalDepth, 12.5);
    EXPECT_DOUBLE_EQ(bh2.coredMetres, 3.5);
    EXPECT_EQ(bh2.samples, 3);
    EXPECT_EQ(bh2.tests, 5); // 3 test records and 2 DCP tests
    EXPECT_EQ(bh2.loggedBy, "Ana");
    EXPECT_EQ(s.holes[0].loggedBy, std::nullopt); // an id as text is no number
    // A hole without a status reads as planned.
    EXPECT_EQ(s.holes[2].status, "planned");
    EXPECT_EQ(s.holes[3].finalDepth, 0);
    // TP1 has only a completion, and that isn't taken as its start.
    EXPECT_FALSE(s.holes[3].started);
}

// The third hole's start, "soon", can't be read as a date and must leave both ends of the range
// untouched.
TEST(ProjectSummary, DatesWithoutAStartOrAnEnd)
{
    // A completion without a start moves the last date only; a start alone is also the end.
    const ProjectSummary s = ProjectSummary::of(
        {{{{"completed_at", "2024-05-01"}}, "a"}, {{{"started_at", "2024-04-01"}}, "b"}, {{{"started_at", "soon"}}, "c"}},
        {}, {}, Json::object());
    EXPECT_EQ(s.firstStarted->date(), QDate(2024, 4, 1));
    EXPECT_EQ(s.lastFinished->date(), QDate(2024, 5, 1));
    const ProjectSummary only = ProjectSummary::of({{{{"started_at", "2024-04-01"}}, "b"}}, {}, {}, Json::object());
    EXPECT_EQ(only.lastFinished, only.firstStarted);
}
