// The rock columns: core runs, defects and the three band columns.
#include "app/log/reference.h"
#include "app/log/strip/strip_bands.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_labels.h"
#include "app/log/strip/strip_layout.h"
#include "core/src/json_values.h"
#include "strip_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

namespace drelk::test {
namespace {

using kit::Json;
using kit::parseJson;

// Tests how rock records become labels, band fractions and painted pixels. JSON text is parsed and
// wrapped in a painter for a log 10 deep, which is then either painted to an image and probed at
// single pixels or reduced to the texts it draws. Expected positions come from the rock layout and
// yOf, so the layout, the painting and the probes must share one width and one scale. The label
// and band functions are also called directly, without painting, where exact strings and fractions
// matter.
constexpr double rockWidth = 700;
// yOf is called with a depth alone, so this scale has to agree with the one it uses; otherwise the
// probes miss their targets.
constexpr double rockScale = 80;

// The reference may be left null: the joint in EmptyIntervalsAreSkipped still gets its "Jt" label
// that way.
StripPainter rockPainter(const Json& records, std::shared_ptr<const Reference> reference = nullptr)
{
    return StripPainter(StripData::fromRecords(records, 10, std::nullopt, std::move(reference)), testColours(),
                        rockScale);
}

// Left edge of a rock column at the painted width. Images must be painted at rockWidth for this to
// point into the right column.
double x(QStringView key)
{
    return StripLayout::rock().x(key, rockWidth);
}

double right(QStringView key)
{
    return StripLayout::rock().right(key, rockWidth);
}

TEST(StripRock, CoreRunLabelAndRqdBar)
{
    EXPECT_EQ(StripLabels::coreRun(parseJson(R"({"run_number":3,"tcr_percent":95.5,"rqd_percent":40})")),
              "3\nT96\nR40");
    // A missing value drops its line instead of leaving a blank one. Numbers may arrive as
    // strings, and 12.5 giving R13 shows that halves round up, not to the nearest even number.
    EXPECT_EQ(StripLabels::coreRun(parseJson(R"({"run_number":"R7","rqd_percent":"12.5"})")), "R7\nR13");
    EXPECT_EQ(StripLabels::coreRun(parseJson(R"({"tcr_percent":100})")), "T100");

    struct Case {
        const char* rqd;
        double fraction; // of the run less 2 pixels; negative: no bar
    };
    // 150 is clamped to the full run, while a negative or null value draws no bar at all. The
    // strings are spliced into the JSON unquoted, so "null" becomes a real null and "40" a number.
    const Case cases[] = {{"40", 0.4}, {"150", 1.0}, {"-5", -1}, {"null", -1}};
    for (const Case& c : cases) {
        const Json records = parseJson(
            std::string(R"({"core_runs":[{"run_number":3,"tcr_percent":95.5,"top_depth":1,"bottom_depth":2,"rqd_percent":)") +
            c.rqd + "}]}");
        const StripPainter painter = rockPainter(records);
        const QImage image = paintStrip(painter, rockWidth);
        const double barX = right(u"core") - 3;
        const double t = yOf(1), b = yOf(2);
        if (c.fraction < 0) {
            // The probe is just inside the run's top, where a bar would begin, so even a short
            // stray bar would show here.
            EXPECT_TRUE(blankAt(image, barX, t + 4)) << c.rqd;
            continue;
        }
        // The bar grows down from 1 pixel inside the run's top. For a run 80 pixels high, 40
        // percent gives 78 * 0.4 = 31.2 pixels.
        const double end = t + 1 + (b - t - 2) * c.fraction;
        EXPECT_TRUE(inkAt(image, barX, end - 1)) << c.rqd;
        EXPECT_TRUE(inkAt(image, barX, t + 3)) << c.rqd;
        EXPECT_FALSE(inkAt(image, barX, end + 1.5)) << c.rqd;
        // A full bar ends at b - 1, so this probe lands at b + 0.5, on the run's lower edge, where
        // something other than the bar may be drawn. Only shorter bars must leave it blank.
        EXPECT_TRUE(blankAt(image, barX, end + 1.5) || c.fraction == 1.0) << c.rqd;
        EXPECT_TRUE(blankAt(image, right(u"core") - 6.5, t + 4)) << c.rqd; // 4 pixels wide
    }

    const Json records =
        parseJson(R"({"core_runs":[{"run_number":3,"tcr_percent":95.5,"rqd_percent":40,"top_depth":1,"bottom_depth":2}]})");
    const auto texts = stripTexts(rockPainter(records), rockWidth);
    for (const char* line : {"3", "T96", "R40"}) {
        const auto found = textsEqual(texts, line);
        ASSERT_FALSE(found.empty()) << line;
        // The last match is taken because a short text such as "3" could also be drawn elsewhere
        // in the strip. The assertion above keeps back() off an empty list.
        const DrawnText& t = found.back();
        EXPECT_GT(t.baseline.x(), x(u"core")) << line;
        EXPECT_LT(t.baseline.x() + t.width, right(u"core")) << line;
        EXPECT_EQ(t.colour, testColours().ink) << line;
    }
    // y grows downwards, so the smaller baseline is the upper line.
    EXPECT_LT(textsEqual(texts, "T96")[0].baseline.y(), textsEqual(texts, "R40")[0].baseline.y());
}

TEST(StripRock, EmptyIntervalsAreSkipped)
{
    // Covers zero length (2 to 2), reversed depths (3 to 2.5) and a band wholly below the log of
    // 10. A defect is a point, not an interval, so the one at 50 is moved to the bottom and still
    // drawn.
    const Json records = parseJson(R"({
        "core_runs":[{"run_number":"R9","top_depth":2,"bottom_depth":2}],
        "strength_bands":[{"top_depth":3,"bottom_depth":2.5,"strength_min":"VH","strength_max":"VH"}],
        "weathering_bands":[{"top_depth":12,"bottom_depth":14,"weathering":"HW"}],
        "discontinuities":[{"depth":50,"defect_type":"joint"}]})");
    const auto texts = stripTexts(rockPainter(records), rockWidth);
    EXPECT_FALSE(hasText(texts, "R9"));
    EXPECT_FALSE(hasText(texts, "VH"));
    EXPECT_FALSE(hasText(texts, "HW")); // below the log: clamped to an empty interval
    const auto joint = textsEqual(texts, "Jt");
    ASSERT_EQ(joint.size(), 1u);
    EXPECT_GT(joint[0].baseline.y(), yOf(10)); // clamped to the log's bottom
}

TEST(StripRock, DefectTicksAndLabels)
{
    // Adds a type of its own, "vein", to show that its code is taken from the reference. Joint and
    // seam are not listed there, yet keep their codes.
    const Json reference = parseJson(R"({"borehole_logging":{"ground_log_defect_types":[
        {"key":"vein","code":"Vn","behaves_as":"seam"}]}})");
    const auto ref = std::make_shared<const Reference>(reference);
    // An unknown type has no code but keeps its angle, so the label starts with the separating
    // space; with no angle either, it is empty. Angles are rounded to whole degrees and may be
    // strings.
    const std::pair<const char*, const char*> labels[] = {
        {R"({"defect_type":"joint","angle_deg":30})", "Jt 30\u00B0"},
        {R"({"defect_type":"joint","angle_deg":29.5})", "Jt 30\u00B0"},
        {R"({"defect_type":"extremely_weathered_seam"})", "XWS"},
        {R"({"defect_type":"vein","angle_deg":"10"})", "Vn 10\u00B0"},
        {R"({"defect_type":"mystery","angle_deg":45})", " 45\u00B0"},
        {R"({"defect_type":"mystery"})", ""},
    };
    for (const auto& [record, label] : labels)
        EXPECT_EQ(StripLabels::defect(parseJson(record), *ref), QString::fromUtf8(label)) << record;

    const Json records = parseJson(R"({"discontinuities":[
        {"depth":2,"defect_type":"joint","angle_deg":30},
        {"depth":4,"defect_type":"bedding"}]})");
    const StripPainter painter = rockPainter(records, ref);
    const QImage image = paintStrip(painter, rockWidth);
    const double d0 = x(u"defects"), d1 = right(u"defects");
    // The tick is centred and reaches h, 0.3 of the column width, to either side. The angle turns
    // it without changing its length: at 30 degrees the ends lie 0.866h across and 0.5h up or
    // down.
    const double cx = (d0 + d1) / 2, h = 0.3 * (d1 - d0);
    const double dx = h * std::cos(std::numbers::pi / 6), dy = h * std::sin(std::numbers::pi / 6);
    const double y = yOf(2);
    // Rises to the right: the right end is above the depth, the left end below it.
    EXPECT_TRUE(inkAt(image, cx + dx - 2, y - dy + 1.5));
    EXPECT_TRUE(inkAt(image, cx - dx + 2, y + dy - 1));
    // Would be inked if the tick sloped the other way.
    EXPECT_FALSE(inkAt(image, cx + dx - 2, y + dy - 1));
    EXPECT_FALSE(inkAt(image, cx + h + 2, y));
    // Without an angle: level, h either side of the centre.
    EXPECT_TRUE(inkAt(image, cx - h + 1, yOf(4)));
    EXPECT_TRUE(inkAt(image, cx + h - 1, yOf(4)));
    EXPECT_FALSE(inkAt(image, cx + h + 2, yOf(4)));

    const auto texts = stripTexts(painter, rockWidth);
    const auto joint = textsEqual(texts, QStringLiteral("Jt 30\u00B0"));
    ASSERT_EQ(joint.size(), 1u);
    EXPECT_EQ(joint[0].colour, testColours().muted);
    // The label is centred on the column, so its middle is compared, not its start.
    EXPECT_NEAR(joint[0].baseline.x() + joint[0].width / 2, cx, 0.5);
    EXPECT_TRUE(hasText(texts, "Bd"));
}

TEST(StripRock, BandFunctions)
{
    const QStringList strength{"VL", "L", "M", "H", "VH", "EH"};
    const QStringList weathering{"RS", "XW", "DW", "HW", "MW", "SW", "FR"};
    // Turns a missing band into an impossible one, so that a comparison fails with a message
    // instead of reading an empty optional.
    const auto band = [](std::optional<StripBand> b) { return b.value_or(StripBand{-1, -1, "none"}); };

    // A band runs from the start of its lowest class to the end of its highest. M is index 2 and H
    // index 3 of six, which gives 2/6 to (3 + 1)/6.
    EXPECT_EQ(band(strengthBand(parseJson(R"({"strength_min":"M","strength_max":"H"})"), strength)),
              (StripBand{2.0 / 6, 4.0 / 6, QStringLiteral("M\u2013H")}));
    EXPECT_EQ(band(strengthBand(parseJson(R"({"strength_min":"VL","strength_max":"VL"})"), strength)),
              (StripBand{0, 1.0 / 6, "VL"}));
    // Both ends must be in the list, and matching is case-sensitive, so "m" is unknown.
    EXPECT_FALSE(strengthBand(parseJson(R"({"strength_min":"M","strength_max":"XX"})"), strength));
    EXPECT_FALSE(strengthBand(parseJson(R"({"strength_min":"m","strength_max":"m"})"), strength));

    EXPECT_EQ(band(weatheringBand(parseJson(R"({"weathering":"HW/MW"})"), weathering)),
              (StripBand{3.0 / 7, 5.0 / 7, "HW/MW"}));
    // Order does not matter and unknown parts are ignored: HW (3) and SW (5) span 3/7 to 6/7. The
    // label keeps the text as recorded.
    EXPECT_EQ(band(weatheringBand(parseJson(R"({"weathering":"SW/HW/QQ"})"), weathering)),
              (StripBand{3.0 / 7, 6.0 / 7, "SW/HW/QQ"}));
    // Parts are not trimmed, so "HW " and " MW" match nothing and no band results.
    EXPECT_FALSE(weatheringBand(parseJson(R"({"weathering":"HW / MW"})"), weathering));
    EXPECT_FALSE(weatheringBand(parseJson(R"({})"), weathering));

    struct Spacing {
        const char* record;
        double from, to;
        const char* label;
    };
    // The expected fractions fit a logarithmic scale from 10 to 2000: 60 gives log(6)/log(200) =
    // 0.3382. Values outside are clamped. A band is at least 0.04 wide, and near the right end it
    // is shifted left to 0.96 to fit. Reversed limits start at the first value and get that
    // minimum width, with the label left in recorded order.
    const Spacing spacings[] = {
        {R"({"spacing_min_mm":60,"spacing_max_mm":200})", 0.3382, 0.5654, "60\u2013200"},
        {R"({"spacing_min_mm":5,"spacing_max_mm":5})", 0, 0.04, "5"},
        {R"({"spacing_min_mm":2000,"spacing_max_mm":2000})", 0.96, 1.0, "2000"},
        {R"({"spacing_min_mm":1990,"spacing_max_mm":2000})", 0.96, 1.0, "1990\u20132000"},
        {R"({"spacing_min_mm":"200","spacing_max_mm":60.4})", 0.5654, 0.6054, "200\u201360"},
        {R"({"spacing_min_mm":3000,"spacing_max_mm":5000})", 0.96, 1.0, "3000\u20135000"},
    };
    for (const Spacing& s : spacings) {
        const StripBand b = band(spacingBand(parseJson(s.record)));
        EXPECT_NEAR(b.from, s.from, 0.0005) << s.record;
        EXPECT_NEAR(b.to, s.to, 0.0005) << s.record;
        // Stricter than the tolerance above, which would let a band spill slightly past the
        // column.
        EXPECT_LE(b.to, 1.0) << s.record;
        EXPECT_EQ(b.label, QString::fromUtf8(s.label)) << s.record;
    }
}

TEST(StripRock, BandsCoverTheirPartOfTheColumn)
{
    const Json records = parseJson(R"({
        "strength_bands":[{"uuid":"sb","top_depth":1,"bottom_depth":2,"strength_min":"M","strength_max":"H"}],
        "weathering_bands":[{"top_depth":1,"bottom_depth":2,"weathering":"HW/MW"}],
        "defect_spacings":[{"top_depth":1,"bottom_depth":2,"spacing_min_mm":60,"spacing_max_mm":200}]})");
    const QImage image = paintStrip(rockPainter(records), rockWidth);
    const double probe = yOf(2) - 3; // below the label
    struct Column {
        const char16_t* key;
        double from, to;
    };
    const Column columns[] = {{u"strength", 2.0 / 6, 4.0 / 6}, {u"weathering", 3.0 / 7, 5.0 / 7}, {u"spacing", 0.3382, 0.5654}};
    for (const Column& c : columns) {
        const double a = x(c.key);
        // The bands live in the column less 2 pixels on each side, hence the 4 here and the 2
        // added to the left edge below.
        const double iw = right(c.key) - a - 4;
        const double left = a + 2 + iw * c.from, rightEdge = a + 2 + iw * c.to;
        const std::string key = QString::fromUtf16(c.key).toStdString();
        // Probes the middle for the fill, then 1.5 pixels beyond each side, which is far enough to
        // clear the outline.
        EXPECT_TRUE(accentTintAt(image, (left + rightEdge) / 2, probe)) << key;
        EXPECT_FALSE(accentTintAt(image, left - 1.5, probe)) << key;
        EXPECT_FALSE(accentTintAt(image, rightEdge + 1.5, probe)) << key;
        EXPECT_TRUE(blankAt(image, rightEdge + 1.5, probe)) << key;
        EXPECT_FALSE(blankAt(image, left, probe)) << key; // the outline
        // One pixel above the top depth, to show that the band does not start early.
        EXPECT_TRUE(blankAt(image, (left + rightEdge) / 2, yOf(1) - 1)) << key;
    }
}

} // namespace
} // namespace drelk::test
