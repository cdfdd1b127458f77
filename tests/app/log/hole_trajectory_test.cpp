/*
 * Tests how HoleTrajectory turns a hole's plunge, azimuth and survey into stations, and the
 * stations into offsets down, east and north of the collar. The trajectory tests go through
 * trajectoryOf, which wraps the JSON as borehole_data, and compare positions with expectOffset.
 * The last two tests cover the ways a survey comes in: stored JSON, where bad entries are skipped,
 * and typed text, where one bad line refuses everything.
 */
#include "app/log/hole_trajectory.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>

using drelk::HoleTrajectory;
using drelk::SurveyStation;
using drelk::TrajectoryOffset;
using kit::Json;
using kit::parseJson;

namespace {

// The expected values are written to three decimals, so the tolerance is half a millimetre.
void expectOffset(const TrajectoryOffset& o, double down, double east, double north)
{
    EXPECT_NEAR(o.down, down, 0.0005);
    EXPECT_NEAR(o.east, east, 0.0005);
    EXPECT_NEAR(o.north, north, 0.0005);
}

// A missing trajectory marks the test as failed but doesn't stop it. The caller then gets an empty
// default object, so no empty optional is dereferenced.
HoleTrajectory trajectoryOf(const char* boreholeData)
{
    const auto t = HoleTrajectory::of(Json{{"borehole_data", parseJson(boreholeData)}});
    EXPECT_TRUE(t) << boreholeData;
    return t.value_or(HoleTrajectory{});
}

} // namespace

TEST(HoleTrajectory, VerticalHolesHaveNone)
{
    EXPECT_FALSE(HoleTrajectory::of(Json::object()));
    EXPECT_FALSE(HoleTrajectory::of(parseJson(R"({"borehole_data":"none"})")));
    EXPECT_FALSE(HoleTrajectory::of(parseJson(R"({"borehole_data":{"plunge_deg":90}})")));
    EXPECT_FALSE(HoleTrajectory::of(parseJson(R"({"borehole_data":{"plunge_deg":-90,"azimuth_deg":45}})")));
    // The survey starts at depth 0 and so overrides the hole's own plunge of 60. Both stations are
    // vertical, one of them given as the text "-90", and the hole has no trajectory.
    EXPECT_FALSE(HoleTrajectory::of(
        parseJson(R"({"borehole_data":{"plunge_deg":60,"survey":[{"depth_m":0,"plunge_deg":90},
                                                                  {"depth_m":30,"plunge_deg":"-90"}]}})")));
}

TEST(HoleTrajectory, StraightInclinedHoles)
{
    const HoleTrajectory noAzimuth = trajectoryOf(R"({"plunge_deg":60})");
    ASSERT_EQ(noAzimuth.stations.size(), 1u);
    EXPECT_EQ(noAzimuth.stations[0].toJson(), (Json{{"depth_m", 0.0}, {"plunge_deg", 60.0}, {"azimuth_deg", 0.0}}));
    EXPECT_EQ(noAzimuth.notes, QStringList{"no azimuth given: taken as 0° (grid north)"});
    // At 10 m along a plunge of 60 the hole is 10 * sin 60 = 8.660 down and 10 * cos 60 = 5 out,
    // all of it north at azimuth 0.
    expectOffset(noAzimuth.at(10), 8.660, 0, 5.000);
    expectOffset(noAzimuth.at(0), 0, 0, 0);
    // A depth above the collar gives the collar itself.
    expectOffset(noAzimuth.at(-5), 0, 0, 0);

    const HoleTrajectory toNorthEast = trajectoryOf(R"({"plunge_deg":-60,"azimuth_deg":"45"})");
    EXPECT_TRUE(toNorthEast.notes.isEmpty());
    expectOffset(toNorthEast.at(50), 43.301, 17.678, 17.678);
    EXPECT_NEAR(toNorthEast.verticalDepth(50), 43.301, 0.0005);
}

TEST(HoleTrajectory, MinimumCurvatureAlongASurvey)
{
    // A 30 degree dogleg: ratio factor 1.0235.
    const HoleTrajectory bend = trajectoryOf(R"({"survey":[{"depth_m":0,"plunge_deg":90,"azimuth_deg":0},
                                                            {"depth_m":100,"plunge_deg":60,"azimuth_deg":90}]})");
    // Half the length times the factor is 50 * 1.0235 = 51.17. Down is that times (1 + sin 60) =
    // 95.493, and east is that times (0 + cos 60) = 25.587.
    expectOffset(bend.at(100), 95.493, 25.587, 0.000);
    EXPECT_TRUE(bend.notes.isEmpty());

    // Azimuths across north turn the short way: 350 to 10 passes through 0.
    const HoleTrajectory acrossNorth =
        trajectoryOf(R"({"survey":[{"depth_m":0,"plunge_deg":60,"azimuth_deg":350},
                                   {"depth_m":100,"plunge_deg":60,"azimuth_deg":10}]})");
    expectOffset(acrossNorth.at(50), 43.329, -2.172, 24.826);
    // The westward part of the first half cancels the eastward part of the second, so east returns
    // to 0.
    expectOffset(acrossNorth.at(100), 86.821, 0, 49.365);
    // Below the last station the hole goes on straight.
    expectOffset(acrossNorth.at(130), 112.802, 2.605, 64.137);
}

TEST(HoleTrajectory, CollarStationBeforeADeeperSurvey)
{
    const char* survey = R"([{"depth_m":12,"plunge_deg":65,"azimuth_deg":30}])";
    const HoleTrajectory own =
        trajectoryOf((std::string(R"({"plunge_deg":70,"azimuth_deg":380,"survey":)") + survey + "}").c_str());
    // The survey starts at 12 m, so a station at depth 0 is added in front with the hole's own
    // angles. The azimuth 380 is brought into one turn as 20.
    ASSERT_EQ(own.stations.size(), 2u);
    EXPECT_EQ(own.stations[0].plunge, 70);
    EXPECT_EQ(own.stations[0].azimuth, 20);
    EXPECT_TRUE(own.notes.isEmpty());
    expectOffset(own.at(20), 18.338, 3.662, 7.056);

    // Without angles of its own the hole takes those of the first survey station back up to the
    // collar.
    const HoleTrajectory fromSurvey = trajectoryOf((std::string(R"({"survey":)") + survey + "}").c_str());
    ASSERT_EQ(fromSurvey.stations.size(), 2u);
    EXPECT_EQ(fromSurvey.stations[0].depth, 0);
    EXPECT_EQ(fromSurvey.stations[0].plunge, 65);
    EXPECT_EQ(fromSurvey.stations[0].azimuth, 30);

    // A survey from depth 0 replaces the collar and the hole's own angles.
    const HoleTrajectory replaced = trajectoryOf(
        R"({"plunge_deg":45,"azimuth_deg":90,"survey":[{"depth_m":0,"plunge_deg":60,"azimuth_deg":0}]})");
    ASSERT_EQ(replaced.stations.size(), 1u);
    expectOffset(replaced.at(10), 8.660, 0, 5.000);
}

TEST(HoleTrajectory, StoredSurveyIsReadLeniently)
{
    // Three of the six entries remain, sorted by depth. The text "x", the entry without a plunge
    // and the one without a depth are dropped. Values out of range are brought in: plunge -95
    // becomes 90, azimuth -10 becomes 350 and 360 becomes 0.
    const auto stations = HoleTrajectory::surveyOf(parseJson(R"([
        {"depth_m":30,"plunge_deg":-95,"azimuth_deg":-10}, "x", {"depth_m":5},
        {"depth_m":" 10 ","plunge_deg":"60"}, {"plunge_deg":60}, {"depth_m":20,"plunge_deg":45,"azimuth_deg":360}])"));
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[0].toJson(), (Json{{"depth_m", 10.0}, {"plunge_deg", 60.0}, {"azimuth_deg", 0.0}}));
    EXPECT_EQ(stations[1].toJson(), (Json{{"depth_m", 20.0}, {"plunge_deg", 45.0}, {"azimuth_deg", 0.0}}));
    EXPECT_EQ(stations[2].toJson(), (Json{{"depth_m", 30.0}, {"plunge_deg", 90.0}, {"azimuth_deg", 350.0}}));
    EXPECT_TRUE(HoleTrajectory::surveyOf(Json{{"depth_m", 1}}).empty());
}

TEST(HoleTrajectory, SurveyTextIsReadStrictly)
{
    struct Station {
        double depth, plunge, azimuth;
    };
    struct Case {
        const char* text;
        std::optional<std::vector<Station>> stations;
    };
    // Commas, semicolons, tabs and spaces separate values, and a run of them counts as one. A
    // negative plunge loses its sign, and a missing azimuth is 0. Unlike stored data, plunge 91 or
    // azimuth 361 is refused, and one bad line refuses the whole text. Empty text is valid and
    // gives an empty list, which differs from nullopt.
    const Case cases[] = {
        {"30 60", std::vector<Station>{{30, 60, 0}}},
        {"30; -58; 95", std::vector<Station>{{30, 58, 95}}},
        {"30,-58,95", std::vector<Station>{{30, 58, 95}}},
        {"30 -58 95", std::vector<Station>{{30, 58, 95}}},
        {"30\t-58\t95\r", std::vector<Station>{{30, 58, 95}}},
        {"30, 60, 360", std::vector<Station>{{30, 60, 0}}},
        {"60 55 10\n\n  \n0.5 90\n12.25,, 70 ; 0", std::vector<Station>{{0.5, 90, 0}, {12.25, 70, 0}, {60, 55, 10}}},
        {"", std::vector<Station>{}},
        {"30, 91, 0", std::nullopt},
        {"-1, 60, 0", std::nullopt},
        {"30, 60, -1", std::nullopt},
        {"30, 60, 361", std::nullopt},
        {"30, 60, 90, 1", std::nullopt},
        {"30", std::nullopt},
        {"depth plunge azimuth", std::nullopt},
        {"30 60 0\n40 x 0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = HoleTrajectory::parseSurvey(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.stations.has_value());
        if (!parsed)
            continue;
        ASSERT_EQ(parsed->size(), c.stations->size());
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            EXPECT_EQ((*parsed)[i].depth, (*c.stations)[i].depth);
            EXPECT_EQ((*parsed)[i].plunge, (*c.stations)[i].plunge);
            EXPECT_EQ((*parsed)[i].azimuth, (*c.stations)[i].azimuth);
        }
    }
}
