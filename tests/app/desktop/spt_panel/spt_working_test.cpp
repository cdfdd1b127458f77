// The working of an SPT reading in words: a normal reading, a refusal, only N and the
// missing unit weight.

#include "app/desktop/spt_panel/spt_working.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using drelk::SptWorking;
using kit::Json;

// Feeds hand-built SPT readings to SptWorking::of and compares the sentences and drive rows it
// returns with literal text. Each case starts from normal() and changes only the fields it is
// about, so the other fields keep their normal values. The arguments after the reading supply the
// (N1)60 result and decide whether the unit weight notice appears.
QStringList texts(const SptWorking& working)
{
    QStringList out;
    for (const drelk::SptWorkingLine& line : working.lines)
        out << line.text;
    return out;
}

// The numbers agree with each other: the first drive's 4 blows are left out, so N = 5 + 7 = 12,
// and 12 × 1.05 × 1.2 × 0.75 = 11.34, held as 11.3. Change one and the others must follow.
drelk::SptReading normal()
{
    return {.uuid = "a", .depth = 3, .endDepth = 3.45, .blows = {4, 5, 7}, .penetrationsMm = {150, 150, 150},
            .observations = {"normal", "normal", "normal"}, .rawN = 12, .refusal = false, .stopIndex = {},
            .label = "N=12", .validN = true,
            .n60Factors = {{"energy_ratio_percent", 60}, {"cb", 1.05}, {"cs", 1.2}, {"cr", 0.75},
                           {"rod_length_m", 3.5}, {"assumed", Json::array({"energy_ratio"})}},
            .n60 = 11.3};
}

TEST(SptWorking, ANormalReadingCountsNAndWorksOutN60AndN160)
{
    const SptWorking working = SptWorking::of(normal(), std::nullopt, true, drelk::N160Result{1.6, 39.1, 18.1});
    EXPECT_EQ(working.heading, "SPT at 3.00–3.45 m · N=12");
    ASSERT_EQ(working.drives.size(), 3u);
    EXPECT_EQ(working.drives[0].observation, "not counted");
    EXPECT_EQ(working.drives[1].driven, "150 mm");
    const QStringList lines = texts(working);
    EXPECT_EQ(lines[0], "N = 5 + 7 = 12   (blows over the two test drives)");
    EXPECT_EQ(lines[1], "N60 = N × ER/60 × CB × CS × CR = 12 × 60/60 × 1.05 × 1.2 × 0.75 = 11.3");
    EXPECT_EQ(lines[2], "Skempton (1986): CB for the hole diameter, CS 1.2 for a sampler without its liner, CR 0.75 "
                        "for 3.5 m of rods. Assumed, as none was recorded: energy ratio 60 %.");
    // √(100/39.1) is about 1.6, and 1.6 × 11.3 = 18.08 is shown as 18.1.
    EXPECT_EQ(lines[3], "(N1)60 = CN × N60 = 1.6 × 11.3 = 18.1   (σ′v0 39.1 kPa; CN = √(100/σ′v0), at most 2, Liao "
                        "and Whitman 1986)");
    EXPECT_TRUE(lines[4].startsWith("In sand or gravel, N60 11.3 suggests ")) << lines[4].toStdString();
}

TEST(SptWorking, ARefusalOnlyNAndNoUnitWeight)
{
    drelk::SptReading refusal = normal();
    refusal.refusal = true;
    // The index counts from zero over all three drives, so 2 is the last one, which the text calls
    // test 2.
    refusal.stopIndex = 2;
    refusal.observations = {"normal", "normal", "refusal on cobble"};
    refusal.label = "12/80 mm";
    const QStringList stopped = texts(SptWorking::of(refusal, std::nullopt, true, std::nullopt));
    EXPECT_EQ(stopped[0], "Stopped in test 2 (refusal on cobble), so N is not a full 300 mm count: it is reported as "
                          "12/80 mm and kept out of correlations.");
    EXPECT_FALSE(stopped.join("\n").contains("(N1)60 ="));
    EXPECT_FALSE(stopped.contains(SptWorking::needsUnitWeight));

    drelk::SptReading onlyN = normal();
    // Without blows there are no drive rows, although penetrations and observations are still
    // filled in.
    onlyN.blows.clear();
    const SptWorking bare = SptWorking::of(onlyN, std::nullopt, false, std::nullopt);
    EXPECT_TRUE(bare.drives.empty());
    EXPECT_EQ(texts(bare)[0], SptWorking::onlyN);
    EXPECT_TRUE(texts(bare).contains(SptWorking::needsUnitWeight));
}

} // namespace
