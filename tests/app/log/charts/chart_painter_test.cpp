/*
 * Checks the axis ranges of the charts and what ChartPainter makes of points, design lines and
 * colours. Helpers build points and lines by hand and paint into a white image, so a test can ask
 * whether anything was drawn at all. The axis tests need no painter. The last test takes the whole
 * path, from hole records and laboratory samples through chartPoints to a saved picture for each
 * chart kind.
 */
#include "app/log/charts/chart_axes.h"
#include "app/log/charts/chart_painter.h"

#include "core/src/json_values.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace drelk;

namespace {

// The group also serves as the label, and the points all lie in series 0.
std::vector<ChartPoint> points(std::vector<std::pair<double, double>> xy, const QString& group = "BH01")
{
    std::vector<ChartPoint> out;
    for (const auto& [x, y] : xy)
        out.push_back({x, y, group, 0, group});
    return out;
}

// Both lists are handed over as new shared pointers, so two painters made here do not share them.
// The first colour, black, is the one design lines fall back to.
ChartPainter painterOf(ChartKind kind, std::vector<ChartPoint> pts, std::vector<DesignLine> lines = {},
                       QHash<QString, QColor> units = {})
{
    return ChartPainter(kind, std::make_shared<const std::vector<ChartPoint>>(std::move(pts)),
                        std::make_shared<const std::vector<DesignLine>>(std::move(lines)), std::move(units),
                        Qt::black, QColor(0x66, 0x66, 0x66), QColor(0xcc, 0xcc, 0xcc));
}

QImage paintAt(const ChartPainter& painter, QSize size, double ratio = 1)
{
    // The image has size times ratio real pixels, while the painter still works in logical units
    // because of the device pixel ratio.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined content, so it must be filled before allWhite can mean that
    // nothing was drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

// The parameter doubles as the uuid, so two lines for one parameter have the same id. A node holds
// the depth or level first and then the value.
DesignLine line(const char* parameter, ChartAxis axis, std::vector<DesignNode> nodes,
                std::optional<QString> colour = std::nullopt)
{
    return DesignLine{.uuid = parameter, .name = QStringLiteral("Design ") + parameter, .parameter = parameter,
                      .axis = axis, .colour = colour, .nodes = std::move(nodes)};
}

} // namespace

TEST(ChartAxes, StepsAndNiceEnds)
{
    // These steps divide the range into five or six parts: 10 / 2, 60 / 10 and 1 / 0.2.
    const std::pair<double, double> steps[] = {{10, 2}, {60, 10}, {1, 0.2}};
    for (const auto& [x, step] : steps)
        EXPECT_DOUBLE_EQ(chartStep(x), step) << x;
    // An end is moved up to a round value, 10.5 to 12 and 63 to 70, while one that is already
    // round stays. Zero becomes 1, so that an axis has some length.
    const std::pair<double, double> nice[] = {{10, 10}, {10.5, 12}, {63, 70}, {100, 100}, {60, 60}, {0, 1}};
    for (const auto& [x, end] : nice)
        EXPECT_DOUBLE_EQ(chartNice(x), end) << x;
}

TEST(ChartAxes, ProfileRanges)
{
    // The depth axis starts at 0 whatever the first depth is, and 9.2 ends at 10. The largest
    // value, 50, gets room to its right, as the axis goes on to 60.
    const auto depth = profileAxes(ChartKind::sptDepth, points({{50, 9.2}, {10, 1}}), {});
    EXPECT_EQ(depth.y, (ChartRange{0, 10, 2}));
    EXPECT_EQ(depth.x, (ChartRange{0, 60, 10}));
    // Levels do not start at 0: 12.3 to 18.7 gives 11 to 20, with space on both sides.
    const auto rl = profileAxes(ChartKind::sptRl, points({{5, 12.3}, {8, 18.7}}), {});
    EXPECT_EQ(rl.y.low, 11);
    EXPECT_EQ(rl.y.high, 20);
    // A design line widens the axis as well. Its value 80 is beyond the point at 50, so x goes to
    // 100; otherwise the line would run out of the chart.
    const auto widened =
        profileAxes(ChartKind::sptDepth, points({{50, 9.2}}), {line("spt_n", ChartAxis::depth, {{2, 80}, {6, 40}})});
    EXPECT_EQ(widened.x, (ChartRange{0, 100, 20}));
    // Without points the axes still get a length, so later scaling has no zero range to divide by.
    const auto none = profileAxes(ChartKind::sptDepth, {}, {});
    EXPECT_EQ(none.x.high, 10);
    EXPECT_EQ(none.y, (ChartRange{0, 10, 2}));
}

TEST(ChartAxes, PlasticityAndHistogram)
{
    // The chart keeps at least 100 by 60, which has room for the A-line: 0.73 * (100 - 20) = 58.4.
    // Larger values make it grow, as 120 and 80 do below.
    const auto plasticity = plasticityAxes(points({{94, 56}, {30, 10}}));
    EXPECT_EQ(plasticity.x, (ChartRange{0, 100, 20}));
    EXPECT_EQ(plasticity.y, (ChartRange{0, 60, 10}));
    EXPECT_DOUBLE_EQ(aLine(plasticity.x.high), 58.4);
    const auto wide = plasticityAxes(points({{120, 80}}));
    EXPECT_EQ(wide.x.high, 140);
    EXPECT_EQ(wide.y.high, 100);

    const auto single = histogramAxes({{1, 0, 5}, {0, 5, 10}});
    EXPECT_EQ(single.y, (ChartRange{0, 1, 1})); // count lines 0 and 1 only
    EXPECT_EQ(single.x.high, 10);
    // No bins still gives an axis up to 50.
    EXPECT_EQ(histogramAxes({}).x.high, 50);
}

TEST(ChartPainter, SmallCanvasStaysEmpty)
{
    const auto painter = painterOf(ChartKind::sptDepth, points({{12, 1.5}}));
    // The limits are 248 wide and 116 high. Either side being one pixel short is enough for
    // nothing to be drawn.
    EXPECT_TRUE(allWhite(paintAt(painter, {247, 300})));
    EXPECT_TRUE(allWhite(paintAt(painter, {400, 115})));
    EXPECT_FALSE(allWhite(paintAt(painter, {248, 116})));
}

TEST(ChartPainter, GroupColoursWrapAfterTenAndCountUnitGroups)
{
    // The groups are added from G10 down to G00, so the order checked below comes from sorting and
    // not from the input.
    std::vector<ChartPoint> pts;
    for (int i = 10; i >= 0; --i)
        pts.push_back({1, 1, QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')), 0, "l"});
    const auto painter = painterOf(ChartKind::sptDepth, pts, {}, {{"G01", QColor("#123456")}});
    ASSERT_EQ(painter.groups().size(), 11);
    EXPECT_EQ(painter.groups().front(), "G00");
    // G10 is the eleventh group and takes the first palette colour again, 10 modulo 10 being 0.
    // G01 has a unit colour but still uses up its place, so G02 keeps the third palette colour and
    // not the second.
    EXPECT_EQ(painter.groupColour("G10"), QColor(0x1F77B4));
    EXPECT_EQ(painter.groupColour("G01"), QColor("#123456"));
    EXPECT_EQ(painter.groupColour("G02"), QColor(0x2CA02C));
}

TEST(ChartPainter, DesignLineColoursAndWhichLinesShow)
{
    const auto painter = painterOf(ChartKind::sptDepth, {},
                                   {line("spt_n", ChartAxis::depth, {{0, 1}, {2, 3}}, "#C0392B"),
                                    line("spt_n", ChartAxis::rl, {{0, 1}, {2, 3}}),
                                    line("is50", ChartAxis::depth, {{0, 1}, {2, 3}})});
    // A line is shown only when both its parameter and its axis fit the kind: the second line is
    // on the level axis and the third is for IS50.
    ASSERT_EQ(painter.linesShown().size(), 1u);
    EXPECT_EQ(painter.lineColourOf(painter.linesShown()[0]), QColor(0xC0392B));
    // A colour must be written as # and six hex digits. The name "red" is not looked up, although
    // QColor knows it, and both unreadable values end up black.
    EXPECT_EQ(painter.lineColourOf(line("spt_n", ChartAxis::depth, {}, "red")), QColor(Qt::black));
    EXPECT_EQ(painter.lineColourOf(line("spt_n", ChartAxis::depth, {}, "#GGGGGG")), QColor(0, 0, 0));
}

TEST(ChartPainter, RepaintsOnKindListsOrInk)
{
    auto pts = std::make_shared<const std::vector<ChartPoint>>(points({{1, 1}}));
    auto lines = std::make_shared<const std::vector<DesignLine>>();
    // The lists are shared with the painters below, so a difference found there comes from the one
    // argument that was changed.
    const ChartPainter old(ChartKind::sptDepth, pts, lines, {}, Qt::black, Qt::gray, Qt::gray);
    // Different unit colours and the last two colours do not lead to a repaint by themselves.
    EXPECT_FALSE(ChartPainter(ChartKind::sptDepth, pts, lines, {{"a", Qt::red}}, Qt::black, Qt::red, Qt::red)
                     .shouldRepaint(old));
    EXPECT_TRUE(ChartPainter(ChartKind::sptRl, pts, lines, {}, Qt::black, Qt::gray, Qt::gray).shouldRepaint(old));
    // The lists are compared by pointer and not by content: a copy with equal points repaints. A
    // list changed in place would go unnoticed, so new data needs a new list.
    EXPECT_TRUE(ChartPainter(ChartKind::sptDepth, std::make_shared<const std::vector<ChartPoint>>(*pts), lines, {},
                             Qt::black, Qt::gray, Qt::gray)
                    .shouldRepaint(old));
    EXPECT_TRUE(ChartPainter(ChartKind::sptDepth, pts, lines, {}, Qt::blue, Qt::gray, Qt::gray).shouldRepaint(old));
}

// Every kind from one small project, with design lines and unit colours, for a look.
TEST(ChartPainter, ImagesOfEveryKind)
{
    using kit::parseJson;
    std::vector<ChartHole> holes;
    std::vector<ChartLabSample> samples;
    for (int h = 0; h < 4; ++h) {
        kit::Json records = parseJson(R"({"strata":[
            {"top_depth":0,"bottom_depth":1.5,"geology_unit":"Fill"},
            {"top_depth":1.5,"bottom_depth":6,"geology_unit":"Alluvium"},
            {"top_depth":6,"bottom_depth":12,"geology_unit":"Residual"}],"tests":[]})");
        for (int i = 0; i < 8; ++i) {
            // Depths are shifted by 0.2 m from hole to hole so that the points do not cover each
            // other. The deepest is 1 + 7 * 1.5 + 3 * 0.2 = 12.1 m, just below the last stratum,
            // so the chart by unit also gets a "No unit" group.
            const double depth = 1 + i * 1.5 + h * 0.2;
            records["tests"].push_back({{"test_type", "SPT"}, {"depth", depth}, {"result_value", 4 + i * 5 + h * 2}});
            records["tests"].push_back({{"test_type", "IS50"}, {"depth", depth}, {"result_value", 0.3 + 0.4 * i}});
        }
        const QString uuid = QStringLiteral("h%1").arg(h);
        holes.push_back({.uuid = uuid, .identifier = QStringLiteral("BH%1").arg(h + 1, 2, 10, QLatin1Char('0')),
                         .groundLevel = 20.0 - h, .records = records,
                         .logOptions = LogOptions(parseJson(R"({"unit_weight_kn_m3":18})")), .trajectory = std::nullopt});
        for (int s = 0; s < 3; ++s) {
            kit::Json sample = {{"location_uuid", uuid.toStdString()},
                                {"sample_number", "S" + std::to_string(s + 1)},
                                {"top_depth", 1.0 + s * 3}};
            // The liquid limit runs from 30 to 69 and stays above the plastic limit of 15 to 19,
            // so each sample gives a positive plasticity index. The percentages passing below rise
            // with the sieve size, as a grading curve must.
            const double ll = 30 + 12 * s + 5 * h;
            sample["values"] = {{"moisture_content_percent", 18 + 4 * s + h},
                                {"plastic_limit_percent", 15 + 2 * s},
                                {"liquid_limit_percent", ll},
                                {"ucs_mpa", 0.5 + 1.7 * s + 0.9 * h},
                                {"percent_passing_75_um", 8 + 10 * s + 5 * h},
                                {"percent_passing_0_425_mm", 30 + 10 * s + 4 * h},
                                {"percent_passing_2_36_mm", 60 + 8 * s + 3 * h},
                                {"percent_passing_19_mm", 95}};
            samples.push_back(ChartLabSample::fromJson(sample));
        }
    }
    // Lines with and without a colour of their own, and on both axes, so the pictures show the
    // fallback colour too.
    const std::vector<DesignLine> lines{
        line("spt_n", ChartAxis::depth, {{0, 5}, {6, 20}, {12, 40}}, "#C0392B"),
        line("spt_n", ChartAxis::rl, {{20, 5}, {8, 35}}),
        line("spt_n60", ChartAxis::depth, {{0, 4}, {12, 30}}, "#2980B9"),
        line("moisture_content", ChartAxis::depth, {{0, 20}, {10, 30}}, "#27AE60"),
        line("is50", ChartAxis::depth, {{0, 0.5}, {12, 3}}),
    };
    // Residual is left out, so its points must take a colour from the palette.
    const QHash<QString, QColor> unitColours{{"Fill", QColor("#8c564b")}, {"Alluvium", QColor("#e5a50a")}};
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/charts");
    // QImage::save does not create missing folders and would just return false.
    QDir().mkpath(folder);
    for (const ChartKind kind : allChartKinds()) {
        // One kind is grouped by unit, to show the unit colours; the others are grouped by hole
        // and get no unit colours.
        const auto grouping = kind == ChartKind::sptDepth ? ChartGrouping::unit : ChartGrouping::hole;
        auto pts = chartPoints(kind, holes, grouping, samples);
        SCOPED_TRACE(toString(kind).toStdString());
        EXPECT_FALSE(pts.empty());
        const auto painter = painterOf(kind, std::move(pts), lines, grouping == ChartGrouping::unit
                                                                        ? unitColours
                                                                        : QHash<QString, QColor>{});
        // The checks only ask that something was drawn and saved. Whether a chart looks right has
        // to be judged from the pictures.
        const QImage image = paintAt(painter, {1000, 700});
        EXPECT_FALSE(allWhite(image));
        EXPECT_TRUE(image.save(folder + "/" + chartKindInfo(kind).name + ".png"));
    }
}
