// What the charts page shows, worked out without widgets: chart holes from hole rows and
// their records (ground levels, overrides, inclined holes), colours, texts and names.
#include "app/desktop/charts/charts_content.h"
#include "app/desktop/charts/lab_values.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// The document is encoded just as the repository's rows hold it, so the code under test decodes it
// as it would a real row.
LocationOnDevice hole(const QString& uuid, const QString& investigation, Json document)
{
    Location row;
    row.uuid = uuid;
    row.investigationUuid = investigation;
    row.data = kit::encodeDocument(document);
    return LocationOnDevice(row, std::nullopt, QStringLiteral("device-1"));
}

// Each investigation takes its uuid as its number too, and the order of the list is kept; that
// order is what decides the order of the holes.
ProjectOnDevice project(Json document, std::vector<QString> investigations = {})
{
    Project row;
    row.uuid = QStringLiteral("p1");
    row.data = kit::encodeDocument(document);
    std::vector<Investigation> logs;
    for (const QString& uuid : investigations) {
        Investigation log;
        log.uuid = uuid;
        log.projectUuid = QStringLiteral("p1");
        log.data = kit::encodeDocument(Json{{"number", kit::toStdString(uuid)}});
        logs.push_back(log);
    }
    return ProjectOnDevice(row, logs);
}

// Gives the N value outright as result_value, with no blow counts to work it out from.
Json spt(double depth, int n)
{
    return {{"test_type", "SPT"}, {"depth", depth}, {"result_value", n}};
}

} // namespace

// Holes come out in the order of the project's investigations, L1 before L2, though the table
// lists L2 first. The holes of "other" are dropped because the project has no such investigation.
TEST(ChartsContent, HolesOfTheProjectsInvestigationsInOrder)
{
    const ProjectOnDevice p = project(Json::object(), {"L1", "L2"});
    const Repository::HolesByInvestigation holes{
        {"L2", {hole("c", "L2", {{"identifier", "BH03"}})}},
        {"other", {hole("x", "other", {{"identifier", "X"}})}},
        {"L1", {hole("a", "L1", {{"identifier", "BH01"}}), hole("b", "L1", {{"identifier", "BH02"}})}},
    };
    QStringList identifiers;
    for (const LocationOnDevice& h : projectHoles(p, holes))
        identifiers << h.identifier();
    EXPECT_EQ(identifiers, (QStringList{"BH01", "BH02", "BH03"}));
}

// Unit weight is settled hole by hole. BH01's borehole data (19) beats the project's 18; the trial
// pit reads its test pit data (17) and ignores the 99 under borehole data; the third hole has
// neither and falls back to 18. A ground level may be a number or numeric text with spaces round
// it, but "about 3" counts as none.
TEST(ChartsContent, ChartHolesReadGroundLevelsOverridesAndRecords)
{
    const ProjectOnDevice p = project({{"log_options", {{"unit_weight_kn_m3", 18}}}});
    const std::vector<LocationOnDevice> holes{
        hole("a", "L1", {{"identifier", "BH01"}, {"ground_level", 20.0}, {"borehole_data", {{"unit_weight_kn_m3", 19}}}}),
        hole("b", "L1", {{"identifier", "TP01"}, {"ground_level", " 12.5 "}, {"location_type", "trial_pit"},
                         {"test_pit_data", {{"unit_weight_kn_m3", 17}}}, {"borehole_data", {{"unit_weight_kn_m3", 99}}}}),
        hole("c", "L1", {{"ground_level", "about 3"}}),
    };
    // Records are keyed by hole uuid, then by record type. Only "a" has an entry; a hole without
    // one gets an empty object, not null, so its lists can be read in the same way.
    const Json records = {{"a", {{"tests", {spt(1.5, 12)}}}}};
    const std::vector<ChartHole> chart = chartHolesOf(p, holes, records);
    // Asserted, not expected, because the lines below index three holes.
    ASSERT_EQ(chart.size(), 3u);
    EXPECT_EQ(chart[0].identifier, "BH01");
    EXPECT_EQ(chart[0].groundLevel, 20.0);
    EXPECT_EQ(chart[1].groundLevel, 12.5);
    EXPECT_EQ(chart[2].groundLevel, std::nullopt);
    EXPECT_EQ(chart[2].identifier, "");
    EXPECT_EQ(chart[0].logOptions.unitWeight(), 19);
    EXPECT_EQ(chart[1].logOptions.unitWeight(), 17);
    EXPECT_EQ(chart[2].logOptions.unitWeight(), 18);
    EXPECT_EQ(kit::listAt(chart[0].records, "tests").size(), 1u);
    EXPECT_EQ(chart[1].records, Json::object());

    // The level is ground level less depth, 20.0 - 1.5 = 18.5, while the label keeps the depth,
    // written with two decimals.
    const auto points = chartPoints(ChartKind::sptRl, chart, ChartGrouping::hole, {});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (ChartPoint{12, 18.5, "BH01", 0, "BH01 1.50 m"}));
}

// A plunge of 60 degrees is measured from the horizontal, so 10 m along the hole is 10 x sin 60 =
// 8.66 m down, and 20 - 8.66 = 11.34. Taking the depth along the hole straight off the ground
// level would give 10.
TEST(ChartsContent, RlOfAnInclinedHoleFollowsItsVerticalDepth)
{
    const std::vector<LocationOnDevice> holes{
        hole("a", "L1", {{"identifier", "BH01"}, {"ground_level", 20.0}, {"borehole_data", {{"plunge_deg", 60}, {"azimuth_deg", 90}}}})};
    const auto chart = chartHolesOf(project(Json::object()), holes, {{"a", {{"tests", {spt(10, 20)}}}}});
    ASSERT_TRUE(chart[0].trajectory);
    const auto points = chartPoints(ChartKind::sptRl, chart, ChartGrouping::hole, {});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].y, 11.34, 0.005);
    EXPECT_EQ(points[0].label, "BH01 10.00 m"); // labels keep the depth along the hole
}

// The leading # is optional, and of eight digits the first two (alpha) are dropped. Text that is
// not a colour, or is empty, gives black.
TEST(ChartsContent, HexColoursAndUnitColours)
{
    const std::pair<const char*, QRgb> cases[] = {
        {"#1f77b4", 0x1F77B4}, {"1F77B4", 0x1F77B4}, {"#FF1F77B4", 0x1F77B4}, {"#zz", 0}, {"", 0}};
    // QColor built from a QRgb ignores the alpha bits, so the expected colours are opaque although
    // the table's numbers have no alpha.
    for (const auto& [text, rgb] : cases)
        EXPECT_EQ(hexColour(text), QColor(QRgb(rgb))) << text;

    // Alluvium has no colour of its own, so it is left out of the map instead of being given
    // black; that is why one entry is expected from two units.
    const ProjectOnDevice p = project({{"geology_units", {{{"code", "Fill"}, {"colour", "#8c564b"}}, {{"code", "Alluvium"}}}}});
    // Unit colours belong to grouping by unit; grouped by hole the map stays empty even though the
    // project has colours.
    EXPECT_TRUE(unitColoursOf(p, ChartGrouping::hole).isEmpty());
    const auto colours = unitColoursOf(p, ChartGrouping::unit);
    EXPECT_EQ(colours.size(), 1);
    EXPECT_EQ(colours.value("Fill"), QColor(0x8c, 0x56, 0x4b));
    // A geology_units value that is not a list gives no colours and no failure.
    EXPECT_TRUE(unitColoursOf(project({{"geology_units", "Fill"}}), ChartGrouping::unit).isEmpty());
}

// The SPT and Is50 kinds ignore the laboratory's state altogether. For laboratory kinds, fetching
// comes before an error left from an earlier request, and an error comes before the plain "no
// values" text.
TEST(ChartsContent, EmptyChartTexts)
{
    const QString lab = QStringLiteral("No approved laboratory values for this project\u2019s samples yet.");
    const QString nothing = QStringLiteral("Nothing to chart yet in this project\u2019s holes.");
    const QString fetching = QStringLiteral("Fetching the laboratory\u2019s values\u2026");
    const std::optional<QString> offline = QStringLiteral("The laboratory values need a connection.");
    struct Case {
        ChartKind kind;
        bool fetching;
        std::optional<QString> error;
        QString text;
    };
    // The rows that set both fetching and an error fix the precedence: sptDepth shows neither, and
    // psd shows the fetching text.
    const Case cases[] = {
        {ChartKind::sptDepth, false, std::nullopt, nothing},
        {ChartKind::sptDepth, true, offline, nothing},
        {ChartKind::sptRl, false, std::nullopt, QStringLiteral("No SPTs in holes with a ground level (RL).")},
        {ChartKind::is50Histogram, false, std::nullopt, nothing},
        {ChartKind::plasticity, false, std::nullopt, lab},
        {ChartKind::psd, true, offline, fetching},
        {ChartKind::indexDepth, false, offline, *offline},
        {ChartKind::ucsHistogram, true, std::nullopt, fetching},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emptyChartText(c.kind, c.fetching, c.error), c.text) << toString(c.kind).toStdString();
}

TEST(ChartsContent, CountsFileNamesAndRequestPaths)
{
    EXPECT_EQ(pointCountText(0), "0 points");
    EXPECT_EQ(pointCountText(1), "1 point");
    EXPECT_EQ(pointCountText(37), "37 points");

    EXPECT_EQ(chartFileBase("P1204", ChartKind::sptDepth), "P1204-sptDepth");
    EXPECT_EQ(chartFileBase("", ChartKind::psd), "project-psd");
    // Both kinds of slash become hyphens and the leading dots go, so a project number cannot lead
    // the file name into another folder.
    EXPECT_EQ(chartFileBase("../A/B\\C", ChartKind::plasticity), "-A-B-C-plasticity");

    EXPECT_EQ(labValuesPath("3f2b8c1e-0d4a-4c6e-9b7a-1e2d3c4b5a69"),
              QStringLiteral("/projects/3f2b8c1e-0d4a-4c6e-9b7a-1e2d3c4b5a69/lab-values"));
    // Only the plain hyphenated form passes, since the text goes straight into a request path.
    // Braces are refused too, although QUuid's own parser accepts them, and so is a "?" in place
    // of the last digit, which would start a query.
    for (const char* bad : {"", "hole-1-p", "../../auth/tokens", "{3f2b8c1e-0d4a-4c6e-9b7a-1e2d3c4b5a69}",
                            "3f2b8c1e-0d4a-4c6e-9b7a-1e2d3c4b5a6?", "3f2b8c1e 0d4a 4c6e 9b7a 1e2d3c4b5a69"})
        EXPECT_EQ(labValuesPath(bad), std::nullopt) << bad;
}
