// The section's hole panel lists: the holes within the corridor (or on the section) first
// by chainage, then the others in the project tree's natural order, and a search by name.
#include "app/log/sections/section_document.h"
#include "app/sections/placed_sticks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;

TEST(ListedHoles, CorridorFirstThenTheTreesOrderAndSearch)
{
    SectionDocument document = SectionDocument::create({"far-in"}, {QPointF(0, 0), QPointF(100, 0)}, "A-A", 10);
    document.setHole("near-out", false);
    const auto stick = [](const char* uuid, const char* name, double chainage, double offset) {
        SectionStick s;
        s.uuid = uuid;
        s.identifier = name;
        s.chainage = chainage;
        s.offset = offset;
        return s;
    };
    const std::vector<SectionStick> sticks{
        stick("b", "BH10", 80, 2),         stick("a", "BH2", 20, -9.5),      stick("far-in", "TP1", 50, 300),
        stick("near-out", "BH7", 5, 1),    stick("x", "bh11", 40, 40),       stick("y", "BH9", 10, -12),
        stick("z", "A3", 60, 500),
    };
    const auto names = [](const std::vector<const SectionStick*>& list) {
        QStringList out;
        for (const SectionStick* s : list)
            out << s->identifier;
        return out;
    };
    struct Case {
        const char* search;
        QStringList corridor;
        QStringList others;
    };
    const std::vector<Case> cases{
        // An unticked hole in the corridor stays among the corridor's; a ticked far one joins them.
        {"", {"BH7", "BH2", "TP1", "BH10"}, {"A3", "BH9", "bh11"}},
        {"  bh1 ", {"BH10"}, {"bh11"}},
        {"tp", {"TP1"}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        const ListedHoles listed = listedHoles(document, sticks, c.search);
        EXPECT_EQ(names(listed.corridor), c.corridor) << c.search;
        EXPECT_EQ(names(listed.others), c.others) << c.search;
    }
}
