// Pictures of a soil hole and a rock hole at every scale the views offer, for looking at.
#include "app/log/strip/strip_layout.h"
#include "core/src/json_values.h"
#include "strip_fixture.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace drelk::test {
namespace {

using kit::Json;
using kit::parseJson;

// Soil records to 5 m, used by three tests. The review test marks the second entry of strata,
// samples, tests, comments and consistency_bands, so these tables need at least two entries. The
// uuids u2 and s3 are selected by name below, and the dark test adds a stratum starting at 5.0,
// the base of s4.
const char* soilHole = R"({
  "strata":[
    {"uuid":"s1","top_depth":0,"bottom_depth":0.3,"graphic_pattern":"topsoil","classification_code":"SM",
     "description":"TOPSOIL: Silty SAND, fine, dark brown, with rootlets","moisture_condition":"M","consistency_density":"L",
     "boundary_type":"gradational"},
    {"uuid":"s2","top_depth":0.3,"bottom_depth":1.8,"graphic_pattern":"silty_clay","classification_code":"CH",
     "description":"Silty CLAY, high plasticity, grey mottled orange brown, trace fine gravel","boundary_type":"solid"},
    {"uuid":"s3","top_depth":1.8,"bottom_depth":3.2,"graphic_pattern":"sandy_gravel","classification_code":"GW",
     "description":"Sandy GRAVEL, fine to coarse, sub-rounded, brown","boundary_type":"dashed"},
    {"uuid":"s4","top_depth":3.2,"bottom_depth":5.0,"graphic_pattern":"clay","classification_code":"CL",
     "description":"CLAY, low plasticity, grey","boundary_type":"termination"}],
  "samples":[
    {"uuid":"d1","sample_number":"D1","top_depth":0.5},
    {"uuid":"u2","sample_number":"U2","top_depth":1.0,"bottom_depth":1.45},
    {"uuid":"d3","sample_number":"D3","top_depth":2.0},
    {"uuid":"b4","sample_number":"B4","top_depth":3.5,"bottom_depth":4.0}],
  "tests":[
    {"uuid":"t1","test_type":"SPT","depth":1.5,"end_depth":1.95,"result_data":{"field_notation":"3,4,6 N=10"}},
    {"uuid":"t2","test_type":"SPT","depth":3.0,"end_depth":3.45,"result_value":22},
    {"uuid":"t3","test_type":"PP","depth":2.5,"result_value":120,"result_unit":"kPa"},
    {"uuid":"t4","test_type":"VST","depth":4.2,"result_data":{"peak_strength_kpa":45}}],
  "groundwater":[
    {"uuid":"g1","depth":2.1,"observation_type":"encountered"},
    {"uuid":"g2","depth":1.6,"observation_type":"standing"}],
  "progress":[{"uuid":"p1","water_depth":"1.7","observed_at":"2024-03-07T08:00:00"}],
  "boring_methods":[
    {"uuid":"m1","top_depth":0,"bottom_depth":2.5,"method_code":"ADT"},
    {"uuid":"m2","top_depth":2.5,"bottom_depth":5.0,"method_code":"WB"}],
  "comments":[{"uuid":"c1","top_depth":1.2},{"uuid":"c2","top_depth":3.8}],
  "moisture_bands":[
    {"uuid":"mb1","top_depth":0,"bottom_depth":1.8,"moisture":"M<PL"},
    {"uuid":"mb2","top_depth":1.8,"bottom_depth":5.0,"moisture":"W"}],
  "consistency_bands":[
    {"uuid":"cb1","top_depth":0.3,"bottom_depth":1.8,"consistency":"F","consistency_to":"St"},
    {"uuid":"cb2","top_depth":3.2,"bottom_depth":5.0,"consistency":"VSt"}]
})";

// Rock records to 8 m: the core runs are what switch the strip to the rock layout. The bands
// include ranges with equal minimum and maximum, in sb3 and ds3, and j5 is a defect without an
// angle. The test below selects r2 and puts its marker on that run's base, 4.5.
const char* rockHole = R"({
  "strata":[
    {"uuid":"s1","top_depth":0,"bottom_depth":1.5,"graphic_pattern":"silty_clay","classification_code":"CI",
     "description":"Silty CLAY, medium plasticity, brown"},
    {"uuid":"s2","top_depth":1.5,"bottom_depth":8.0,"graphic_pattern":"sandstone",
     "description":"SANDSTONE, fine grained, pale grey, distinctly weathered, thinly bedded"}],
  "samples":[{"uuid":"d1","sample_number":"D1","top_depth":0.5}],
  "tests":[{"uuid":"t1","test_type":"SPT","depth":1.0,"end_depth":1.45,"result_value":35}],
  "groundwater":[{"uuid":"g1","depth":2.4,"observation_type":"encountered"}],
  "boring_methods":[
    {"uuid":"m1","top_depth":0,"bottom_depth":1.5,"method_code":"ADT"},
    {"uuid":"m2","top_depth":1.5,"bottom_depth":8.0,"method_code":"NMLC"}],
  "core_runs":[
    {"uuid":"r1","run_number":1,"top_depth":1.5,"bottom_depth":3.0,"tcr_percent":95.5,"rqd_percent":40},
    {"uuid":"r2","run_number":2,"top_depth":3.0,"bottom_depth":4.5,"tcr_percent":100,"rqd_percent":85},
    {"uuid":"r3","run_number":3,"top_depth":4.5,"bottom_depth":6.0,"tcr_percent":80,"rqd_percent":20},
    {"uuid":"r4","run_number":4,"top_depth":6.0,"bottom_depth":8.0,"tcr_percent":100,"rqd_percent":100}],
  "discontinuities":[
    {"uuid":"j1","depth":1.9,"defect_type":"joint","angle_deg":30},
    {"uuid":"j2","depth":2.6,"defect_type":"bedding","angle_deg":5},
    {"uuid":"j3","depth":3.4,"defect_type":"joint","angle_deg":60},
    {"uuid":"j4","depth":4.8,"defect_type":"shear","angle_deg":-20},
    {"uuid":"j5","depth":5.5,"defect_type":"core_loss"},
    {"uuid":"j6","depth":7.2,"defect_type":"joint","angle_deg":80}],
  "strength_bands":[
    {"uuid":"sb1","top_depth":1.5,"bottom_depth":3.0,"strength_min":"L","strength_max":"M"},
    {"uuid":"sb2","top_depth":3.0,"bottom_depth":6.0,"strength_min":"M","strength_max":"H"},
    {"uuid":"sb3","top_depth":6.0,"bottom_depth":8.0,"strength_min":"VH","strength_max":"VH"}],
  "weathering_bands":[
    {"uuid":"wb1","top_depth":1.5,"bottom_depth":3.0,"weathering":"HW"},
    {"uuid":"wb2","top_depth":3.0,"bottom_depth":4.5,"weathering":"HW/MW"},
    {"uuid":"wb3","top_depth":4.5,"bottom_depth":8.0,"weathering":"SW"}],
  "defect_spacings":[
    {"uuid":"ds1","top_depth":1.5,"bottom_depth":3.0,"spacing_min_mm":60,"spacing_max_mm":200},
    {"uuid":"ds2","top_depth":3.0,"bottom_depth":6.0,"spacing_min_mm":200,"spacing_max_mm":600},
    {"uuid":"ds3","top_depth":6.0,"bottom_depth":8.0,"spacing_min_mm":2000,"spacing_max_mm":2000}]
})";

// One hole to paint. The name goes into the file names, selected is the uuid handed to the painter
// as its selection, and marker is a depth in metres.
struct Hole {
    const char* name;
    const char* records;
    double finalDepth;
    const char* selected;
    double marker;
};

TEST(StripLook, SoilAndRockHoles)
{
    const Hole holes[] = {{"soil", soilHole, 5.0, "u2", 1.85}, {"rock", rockHole, 8.0, "r2", 4.5}};
    for (const Hole& hole : holes) {
        const Json records = parseJson(hole.records);
        // Three scales by two widths give six pictures a hole, with names such as
        // soil_40px_m_400w.png, and the sharp one below makes seven.
        for (double scale : {40.0, 80.0, 160.0}) {
            for (double width : {400.0, 700.0}) {
                const StripPainter painter(StripData::fromRecords(records, hole.finalDepth, 23.4, nullptr),
                                           testColours(), scale, QString::fromLatin1(hole.selected), hole.marker);
                const QImage image = paintStrip(painter, width);
                // y 34 is the rule at 0 m whatever the scale, so one probe serves all six. It
                // shows little more than that the strip was painted; the rest is for the eye.
                EXPECT_TRUE(inkAt(image, width / 2, 34)) << hole.name;
                const QString name = QStringLiteral("%1_%2px_m_%3w.png").arg(hole.name).arg(scale).arg(width);
                EXPECT_TRUE(saveArtefact(image, name)) << name.toStdString();
            }
        }
        // Not probed with inkAt, because at ratio 2 logical places no longer match pixel indexes;
        // the doubled width, 700 to 1400, is checked instead.
        const StripPainter sharp(StripData::fromRecords(records, hole.finalDepth, 23.4, nullptr), testColours(), 80,
                                 QString::fromLatin1(hole.selected), hole.marker);
        const QImage image = paintStrip(sharp, 700, 2);
        EXPECT_EQ(image.width(), 1400);
        EXPECT_TRUE(saveArtefact(image, QStringLiteral("%1_80px_m_700w_at2x.png").arg(hole.name)));
    }
}

// The pixel readers of the fixture do not fit these colours: the surface (28, 28, 30) would pass
// as ink, and the ink (230, 230, 232) is too light for it. Tests on a dark strip have to compare
// colours themselves.
const StripColours dark{.surface = QColor(0x1C, 0x1C, 0x1E),
                        .ink = QColor(0xE6, 0xE6, 0xE8),
                        .muted = QColor(0x99, 0x99, 0xA0),
                        .line = QColor(0x3A, 0x3A, 0x3E),
                        .accent = QColor(0xE0, 0x8A, 0x3C)};

// Records waiting in the sync review, on light and dark strips, for looking at.
TEST(StripLook, RecordsInReviewLightAndDark)
{
    Json records = parseJson(soilHole);
    // Sets the flag on the second record of each table; the first stays unmarked, so that both
    // looks stand in one picture.
    for (const char* table : {"strata", "samples", "tests", "comments", "consistency_bands"})
        records[table][1]["_review"] = true;
    const StripColours light = testColours();
    // std::pair deduces const char* for the names, so both entries have one type although the
    // literals differ in length.
    for (const auto& [name, colours] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        for (double width : {300.0, 700.0}) {
            const StripPainter painter(StripData::fromRecords(records, 5.0, 23.4, nullptr), colours, 80, QStringLiteral("s3"));
            const QImage image = paintStrip(painter, width, 2);
            EXPECT_TRUE(saveArtefact(image, QStringLiteral("review_%1_%2w.png").arg(QLatin1String(name)).arg(width)));
        }
    }
}

// On a dark strip the Log column takes the strip's colours: its paper is the surface, its
// marks are drawn in the light ink, and a stratum's own display colour stays as chosen.
TEST(StripLook, DarkLogColumnTakesTheStripColours)
{
    Json records = parseJson(soilHole);
    // A stratum with a display colour and no pattern, placed below the others so that the counted
    // area above stays free of it.
    records["strata"].push_back(parseJson(
        R"({"uuid":"s5","top_depth":5.0,"bottom_depth":6.0,"classification_code":"CL","display_colour":"#C08040"})"));
    const StripPainter painter(StripData::fromRecords(records, 6.0, 23.4, nullptr), dark, 80);
    const double width = 400;
    const QImage image = paintStrip(painter, width);
    const StripLayout& soil = StripLayout::soil();
    // Rounded inwards by at least a pixel on each side, so that whatever is drawn on the column's
    // edges is not counted.
    const int left = int(std::ceil(soil.x(u"graphic", width))) + 1;
    const int right = int(soil.x(u"class", width)) - 1;
    ASSERT_LT(left, right);

    int surface = 0, marks = 0, white = 0;
    // Rows 38 to 429 leave out the rule at 0 m and the boundary at 5 m.
    for (int y = int(yOf(0.05)); y < int(yOf(4.95)); ++y) {
        for (int x = left; x < right; ++x) {
            const QColor c(image.pixel(x, y));
            surface += c == dark.surface;
            // The surface has lightness 29, so a mark needs more than 109. The ink has 231, which
            // stays under the limit of 240 for white: paper or marks have to be lighter than the
            // strip's own ink to count there.
            marks += c.lightness() > dark.surface.lightness() + 80;
            white += c.lightness() > 240;
        }
    }
    const int all = (right - left) * (int(yOf(4.95)) - int(yOf(0.05)));
    SCOPED_TRACE(testing::Message() << surface << " surface, " << marks << " marks, " << white << " white of " << all);
    EXPECT_GT(surface, all / 2);
    EXPECT_GT(marks, 0);
    EXPECT_EQ(white, 0);
    // 5.5 m is the middle of the added stratum; the exact colour is expected there, unblended with
    // the surface.
    EXPECT_EQ(QColor(image.pixel((left + right) / 2, int(yOf(5.5)))), QColor(0xC0, 0x80, 0x40));
    EXPECT_TRUE(saveArtefact(image, QStringLiteral("soil_dark_80px_m_400w.png")));
}

} // namespace
} // namespace drelk::test
