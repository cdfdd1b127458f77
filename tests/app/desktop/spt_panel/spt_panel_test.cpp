// The SPT panel drawn: a refusal, an N60 ring, water and the strata band, picking on the
// chart and the working of the focused row; screenshots in light and dark.

#include "app/desktop/spt_panel/spt_panel.h"
#include "app/log/reference.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QTest>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;

// Shows an SptPanel in a window once per theme, clicks on its chart and takes a screenshot. The
// rows from records() go in with one of them focused, and a pick comes back as a uuid through
// onPick, which writes it to a local variable. Click positions are computed from the panel's own
// chart and the current size of its view, so the layout has to be settled before the first click.
Json spt(const char* uuid, double depth, Json blows)
{
    return {{"uuid", uuid}, {"test_type", "SPT"}, {"depth", depth}, {"result_data", {{"blows", std::move(blows)}}}};
}

Json records()
{
    // Test "c" has only a result value and no blows, while "d" states its penetrations, the last
    // being 60 instead of 150. The strata meet at 2.5 and end at 8, the final depth given to the
    // panel.
    return {
        {"tests", Json::array({spt("a", 1.5, {3, 5, 7}), spt("b", 3.0, {6, 10, 14}),
                               {{"uuid", "c"}, {"test_type", "SPT"}, {"depth", 4.5}, {"result_value", 62}},
                               {{"uuid", "d"}, {"test_type", "SPT"}, {"depth", 6.0},
                                {"result_data", {{"blows", {12, 25, 50}}, {"penetrations_mm", {150, 150, 60}}}}}, spt("e", 7.5, {8, 14, 18})})},
        {"strata", Json::array({{{"top_depth", 0}, {"bottom_depth", 2.5}, {"display_colour", "#C8A165"}},
                                {{"top_depth", 2.5}, {"bottom_depth", 8}, {"display_colour", "#E5D28A"}}})},
        {"groundwater", Json::array({{{"depth", 2.2}, {"observation_type", "strike"}}})},
    };
}

TEST(SptPanel, DrawsPicksAndShowsTheFocusedWorking)
{
    for (kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        desktop_test::Window w(brightness);
        w.window.resize(380, 760);
        QString picked;
        const Json rows = records();
        auto* panel = new drelk::SptPanel({.finalDepth = 8,
                                           .options = drelk::LogOptions(Json::object()),
                                           .records = rows,
                                           .reference = nullptr,
                                           .focused = rows["tests"][1],
                                           .onPick = [&](const QString& uuid) { picked = uuid; }});
        w.page->layout()->addWidget(panel);
        // The stretch lets the panel take the free height. setStretchFactor belongs to QBoxLayout,
        // not QLayout, hence the cast.
        static_cast<QVBoxLayout*>(w.page->layout())->setStretchFactor(panel, 1);
        w.page->layout()->setContentsMargins(0, 0, 0, 0);
        QApplication::processEvents();
        // The deepest test with its 5 % margin reaches 7.5 × 1.05 = 7.875, so the hole's 8 decides
        // the scale.
        EXPECT_NEAR(panel->chart().scale, 8.0, 1e-9);
        QWidget* chart = panel->chartView();
        const QRectF plot = drelk::SptChart::plot(chart->width(), chart->height());
        const QPointF at = panel->chart().marker(plot, panel->chart().readings[0]);
        // mouseClick takes whole pixels in the chart's own coordinates. Rounding moves the point
        // by at most half a pixel each way, so it stays under the 18 pixel limit.
        QTest::mouseClick(chart, Qt::LeftButton, {}, (at + QPointF(0, 17)).toPoint());
        EXPECT_EQ(picked, "a");
        // Without clearing, the "a" of the first click would hide whether the second one picked
        // anything.
        picked.clear();
        QTest::mouseClick(chart, Qt::LeftButton, {}, (at + QPointF(-18, 0)).toPoint());
        EXPECT_EQ(picked, QString());
        desktop_test::screenshot(w.window,
                                 brightness == kit::Brightness::dark ? "spt-panel-dark" : "spt-panel-light",
                                 "desktop/spt_panel");
    }
}

} // namespace
