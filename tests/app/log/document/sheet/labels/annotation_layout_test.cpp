#include "app/log/document/sheet/labels/annotation_layout.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

using drelk::AnnotationLayout;
using drelk::DepthLabel;

namespace {

std::vector<double> tops(const AnnotationLayout& layout)
{
    std::vector<double> found;
    for (const auto& placed : layout.labels)
        found.push_back(placed.y);
    return found;
}

} // namespace

TEST(AnnotationLayout, StacksLabelsApartAndKeepsThemBelowTheTop)
{
    // Two at the same depth stack 0.2 pt apart; one above the top is pushed down to it.
    const AnnotationLayout layout = AnnotationLayout::place(
        {{"0", 50, 10}, {"1", 50, 10}, {"2", 5, 4}}, 500, 20);
    EXPECT_FALSE(layout.overflow);
    ASSERT_EQ(layout.labels.size(), 3u);
    EXPECT_EQ(layout.labels[0].label.id, "2");
    EXPECT_EQ(tops(layout), (std::vector<double>{20, 50, 60.2}));
}

TEST(AnnotationLayout, PushesLabelsUpFromTheBottomAndOverflowsWhenNoRoom)
{
    // Room enough: the last label is pulled up to end at the bottom, the one before it
    // 0.2 pt above.
    AnnotationLayout fits = AnnotationLayout::place({{"0", 80, 10}, {"1", 95, 10}}, 100, 0);
    EXPECT_FALSE(fits.overflow);
    EXPECT_DOUBLE_EQ(fits.labels[1].y, 90);
    EXPECT_DOUBLE_EQ(fits.labels[0].y, 79.8);

    // Not enough: all start at the top and the last ones run past the bottom.
    AnnotationLayout crowded = AnnotationLayout::place({{"0", 0, 10}, {"1", 0, 10}, {"2", 0, 10}}, 25, 0);
    EXPECT_TRUE(crowded.overflow);
    EXPECT_DOUBLE_EQ(crowded.labels[0].y, 0);
    EXPECT_DOUBLE_EQ(crowded.labels[2].y, 20.4);
}

TEST(AnnotationLayout, EmptyListsAndThinSheetsPlaceWithoutFailing)
{
    EXPECT_TRUE(AnnotationLayout::place({}, 10, 500).labels.empty());
    // A lowest bottom above the highest top leaves no room: the label overflows.
    const AnnotationLayout thin = AnnotationLayout::place({{"0", 300, 6}}, 290, 300);
    EXPECT_TRUE(thin.overflow);
    EXPECT_DOUBLE_EQ(thin.labels[0].y, 300);
}

TEST(AnnotationLayout, RefusesGeometryThatIsNoNumberOrHasNoHeight)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<DepthLabel> labels;
        double bottom;
        double top;
    } cases[] = {
        {{{"0", 10, 5}}, inf, 0},
        {{{"0", 10, 5}}, 100, nan},
        {{{"0", nan, 5}}, 100, 0},
        {{{"0", 10, 0}}, 100, 0},
        {{{"0", 10, -2}}, 100, 0},
        {{{"0", 10, inf}}, 100, 0},
    };
    for (const auto& c : cases) {
        try {
            AnnotationLayout::place(c.labels, c.bottom, c.top);
            ADD_FAILURE() << "placed";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid annotation geometry.");
        }
    }
}
