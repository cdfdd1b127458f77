/*
 * Checks the level each label gets when its box would overlap earlier ones, from a table of left
 * edges and expected levels.
 */
#include "app/log/sections/label_stagger.h"

#include <gtest/gtest.h>

using namespace drelk;

// Boxes 10 wide and 4 high, by their left edges; levels step 5 up (screen y down).
TEST(LabelStagger, LevelsKeepLabelsApart)
{
    struct Case {
        const char* name;
        std::vector<double> lefts;
        int maxLevel;
        std::vector<int> levels;
    };
    // In the row of close holes the boxes at 0, 4 and 8 overlap and take levels 0, 1 and 2; the
    // box at 12 clears the one ending at 10 and returns to 0.
    const std::vector<Case> cases{
        {"apart", {0, 20, 40}, 3, {0, 0, 0}},
        {"touching edges do not overlap", {0, 10.5, 21}, 3, {0, 0, 0}},
        {"one place", {0, 0, 0}, 3, {0, 1, 2}},
        {"a row of close holes", {0, 4, 8, 12, 16}, 3, {0, 1, 2, 0, 1}},
        {"a later label falls back to the bottom", {0, 5, 12}, 3, {0, 1, 0}},
        {"every level taken: the fewest overlaps", {0, 0, 0, 0}, 2, {0, 1, 2, 0}},
        {"none", {}, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<QRectF> boxes;
        for (double left : c.lefts)
            boxes.emplace_back(left, 0, 10, 4);
        EXPECT_EQ(staggerLevels(boxes, {0, -5}, c.maxLevel), c.levels) << c.name;
    }
}
