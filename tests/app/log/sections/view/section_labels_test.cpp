// Where the section canvas puts its texts: the chainage title under the tick labels, hole
// names, "no RL" tags and depths kept apart however close the holes stand and kept in the
// canvas when no hole has a level, the printed picture cut down to the rows that show the
// section, and sticks without a legend that stand out on a dark page.

#include "app/log/sections/view/section_painter.h"

#include "app/log/reference.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

const SectionColours lightLabels{.surface = Qt::white, .ink = QColor(0x29, 0x25, 0x24), .muted = QColor(0x78, 0x71, 0x6c),
                                 .line = QColor(0xd6, 0xd3, 0xd1), .accent = QColor(0x25, 0x63, 0xeb)};
const SectionColours darkLabels{.surface = QColor(0x1c, 0x19, 0x17), .ink = QColor(0xf5, 0xf5, 0xf4),
                                .muted = QColor(0xa8, 0xa2, 0x9e), .line = QColor(0x44, 0x40, 0x3c),
                                .accent = QColor(0x60, 0xa5, 0xfa)};

// A row of holes every `every` metres with names like the upload's, every third one
// without a ground level (standing at RL 0 under the others), each of one stratum
// without a legend.
std::vector<SectionStick> uploadRow(int count, double every)
{
    std::vector<SectionStick> sticks;
    for (int i = 0; i < count; ++i) {
        const bool level = i % 3 != 1;
        const double collar = level ? 42.0 - 0.3 * i : 0.0;
        const double base = collar - (6 + i % 4 * 3);
        sticks.push_back({.uuid = QString::number(i), .identifier = QStringLiteral("SWS2B%1_C").arg(101 + i),
                          .chainage = i * every, .offset = 0, .path = {}, .collarRl = collar, .baseRl = base,
                          .strata = {{.uuid = "s", .topRl = collar, .baseRl = base}}, .waterRls = {},
                          .hasGroundLevel = level});
    }
    return sticks;
}

// Every pair of boxes that share an area, by index.
std::vector<std::pair<std::size_t, std::size_t>> overlapsOf(const std::vector<QRectF>& boxes)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].intersects(boxes[j]))
                found.emplace_back(i, j);
    return found;
}

void saveLabelShot(const SectionPainter& painter, QSizeF size, const QString& name)
{
    const auto bytes = renderSection(painter, size);
    ASSERT_TRUE(bytes);
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/sections");
    QDir().mkpath(folder);
    QImage::fromData(*bytes, "PNG").save(folder + "/" + name + ".png");
}

} // namespace

TEST(SectionLabelsTest, TheChainageTitleStandsUnderTicksThatAllKeepTheirLabels)
{
    const SectionDocument document(Json{{"chainage_origin", 0}});
    const Reference reference(Json::object());
    const std::vector<SectionStick> sticks;
    const std::vector<SurfaceLine> surfaces;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    for (const QSizeF size : {QSizeF(1280, 700), QSizeF(1600, 900), QSizeF(420, 300)}) {
        // 1 px a metre: ticks every 100 m, with 200 at the middle of the widest canvas.
        const SectionPainter painter(lightLabels, document, reference, sticks, surfaces,
                                     {.centre = {size.width() / 2 - 600, 0}, .scale = 1, .exaggeration = 1});
        const std::vector<PlacedLabel> labels = painter.axisLabels(canvas, size);
        ASSERT_FALSE(labels.empty());
        const PlacedLabel& title = labels.back();
        EXPECT_EQ(title.text, "Chainage (m)");
        std::vector<QRectF> boxes;
        QStringList texts;
        for (const PlacedLabel& label : labels) {
            boxes.push_back(label.box);
            texts << label.text;
            EXPECT_GE(label.box.left(), 0) << label.text.toStdString();
            EXPECT_LE(label.box.right(), size.width()) << label.text.toStdString();
            EXPECT_LE(label.box.bottom(), size.height()) << label.text.toStdString();
        }
        for (const auto& [a, b] : overlapsOf(boxes))
            ADD_FAILURE() << size.width() << ": " << texts[int(a)].toStdString() << " over " << texts[int(b)].toStdString();
        // Every chainage tick in view has its label, the one under the title too.
        int ticks = 0;
        for (const GridLine& line : painter.chainageLines(size)) {
            ++ticks;
            EXPECT_TRUE(texts.contains(line.label)) << line.label.toStdString() << " at " << size.width();
        }
        EXPECT_GT(ticks, 2);
        if (size.width() == 1600) {
            EXPECT_TRUE(texts.contains("200"));
        }
    }
}

TEST(SectionLabelsTest, NamesTagsAndDepthsOfCloseHolesNeverOverlap)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SurfaceLine> surfaces;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    struct Case {
        const char* name;
        int holes;
        double every;
        QSizeF size;
    } cases[]{
        {"section_labels_close_1280", 24, 6, {1010, 640}},
        {"section_labels_close_1600", 24, 6, {1330, 840}},
        {"section_labels_crowded_1280", 60, 1.5, {1010, 640}},
    };
    for (const Case& c : cases) {
        const std::vector<SectionStick> sticks = uploadRow(c.holes, c.every);
        const SectionView view = SectionView::fit(sticks, c.size, 5);
        const SectionPainter painter(lightLabels, document, reference, sticks, surfaces, view);
        const std::vector<HoleLabel> labels = painter.holeLabelPlaces(canvas, c.size);
        std::vector<QRectF> boxes;
        int names = 0, tags = 0;
        for (const HoleLabel& label : labels) {
            boxes.push_back(label.box);
            names += label.kind == HoleLabel::name ? 1 : 0;
            tags += label.noRl ? 1 : 0;
            if (label.noRl) {
                EXPECT_TRUE(label.box.contains(*label.noRl)) << c.name;
            }
        }
        EXPECT_TRUE(overlapsOf(boxes).empty()) << c.name << ": " << overlapsOf(boxes).size() << " overlaps";
        // Close holes and a crowd all keep their names and tags, none left out.
        EXPECT_EQ(names, c.holes) << c.name;
        EXPECT_EQ(tags, c.holes / 3) << c.name;
        saveLabelShot(painter, c.size, c.name);
    }
}

// Holes a metre apart, none with a ground level, some not drilled yet (0.00 deep), in the
// canvas of a 1280 x 800 window: the view fitted with room for the labels keeps every
// name, tag and depth inside the canvas, none over another.
TEST(SectionLabelsTest, WithoutLevelsEveryLabelStandsInsideTheCanvas)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SurfaceLine> surfaces;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    std::vector<SectionStick> sticks;
    for (int i = 0; i < 8; ++i) {
        const double base = i % 2 ? 0.0 : -4.0;
        sticks.push_back({.uuid = QString::number(i), .identifier = QStringLiteral("TP%1").arg(i + 1), .chainage = 1.0 * i,
                          .offset = 0, .path = {}, .collarRl = 0, .baseRl = base,
                          .strata = {{.uuid = "s", .topRl = 0, .baseRl = base}}, .waterRls = {}, .hasGroundLevel = false});
    }
    for (const QSizeF size : {QSizeF(730, 470), QSizeF(1010, 640)}) {
        const SectionView fitted = SectionView::fit(sticks, size, 5);
        const SectionView view = SectionPainter(lightLabels, document, reference, sticks, surfaces, fitted).withRoomForLabels(size);
        const SectionPainter painter(lightLabels, document, reference, sticks, surfaces, view);
        const std::vector<HoleLabel> labels = painter.holeLabelPlaces(canvas, size);
        EXPECT_EQ(labels.size(), 2 * sticks.size()) << size.width();
        std::vector<QRectF> boxes;
        for (const HoleLabel& label : labels) {
            boxes.push_back(label.box);
            EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(label.box))
                << label.text.toStdString() << " at " << label.box.top() << " in " << size.width();
        }
        EXPECT_TRUE(overlapsOf(boxes).empty()) << size.width() << ": " << overlapsOf(boxes).size() << " overlaps";
        saveLabelShot(painter, size, QStringLiteral("section_labels_no_levels_%1").arg(size.width()));
    }
}

TEST(SectionLabelsTest, ThePrintedPictureIsCutToTheRowsThatShowTheSection)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SurfaceLine> surfaces;
    // Two groups of holes 1.5 km apart on one line: the view is fitted across, leaving
    // bands of empty canvas above and below the holes.
    std::vector<SectionStick> sticks = uploadRow(6, 40);
    for (SectionStick& stick : uploadRow(6, 40)) {
        stick.uuid += "b";
        stick.chainage += 1500;
        sticks.push_back(stick);
    }
    const QSizeF size(1330, 840);
    const SectionView view = SectionView::fit(sticks, size, 5);
    const SectionPainter painter(lightLabels, document, reference, sticks, surfaces, view);
    const SectionFrame frame = painter.framedToContent(size);
    EXPECT_EQ(frame.size.width(), size.width());
    EXPECT_LT(frame.size.height(), size.height() / 2);
    EXPECT_EQ(frame.view.scale, view.scale);
    // Every collar and base of the holes, and every label, lies inside the cut picture,
    // over the chainage axis along its bottom.
    const SectionPainter framed(lightLabels, document, reference, sticks, surfaces, frame.view);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    for (const SectionStick& stick : sticks)
        for (const double rl : {stick.collarRl, stick.baseRl}) {
            const double y = frame.view.toScreen({stick.chainage, rl}, frame.size).y();
            EXPECT_GE(y, 0) << stick.identifier.toStdString();
            EXPECT_LE(y, frame.size.height() - 32) << stick.identifier.toStdString();
        }
    for (const HoleLabel& label : framed.holeLabelPlaces(canvas, frame.size)) {
        EXPECT_GE(label.box.top(), 0) << label.text.toStdString();
        EXPECT_LE(label.box.bottom(), frame.size.height() - 32) << label.text.toStdString();
    }
    saveLabelShot(framed, frame.size, "section_printed_framed");

    // A view zoomed in so that the holes run past the top and the bottom is printed as
    // it stands.
    const QSizeF tall(400, 300);
    const std::vector<SectionStick> few = uploadRow(3, 10);
    const SectionView close{.centre = {10, 38}, .scale = 40, .exaggeration = 1};
    const SectionFrame whole = SectionPainter(lightLabels, document, reference, few, surfaces, close).framedToContent(tall);
    EXPECT_EQ(whole.size, tall);
    EXPECT_EQ(whole.view.centre, close.centre);
}

TEST(SectionLabelsTest, SticksWithoutALegendStandOutOnADarkPage)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SurfaceLine> surfaces;
    const std::vector<SectionStick> sticks = uploadRow(3, 20);
    const QSizeF size(600, 400);
    const SectionView view = SectionView::fit(sticks, size, 1);
    for (const auto& [colours, name] : {std::pair{lightLabels, "section_sticks_light"}, {darkLabels, "section_sticks_dark"}}) {
        const SectionPainter painter(colours, document, reference, sticks, surfaces, view);
        const auto bytes = renderSection(painter, size);
        ASSERT_TRUE(bytes);
        const QImage image = QImage::fromData(*bytes, "PNG");
        saveLabelShot(painter, size, name);
        // Inside the first stick, between its collar and its base: a shade of the page
        // that the ink's ticks stand out on, not a white bar.
        const SectionStick& stick = sticks.front();
        const QPointF inside = view.toScreen({stick.chainage, (stick.collarRl + stick.baseRl) / 2}, size) * 2;
        const QColor fill = image.pixelColor(inside.toPoint());
        EXPECT_GT(std::abs(fill.lightness() - colours.ink.lightness()), 120) << name;
        EXPECT_LT(std::abs(fill.lightness() - colours.surface.lightness()), 60) << name;
    }
}

// A level line just under the canvas's top keeps its label, inside the canvas.
TEST(SectionLabelsTest, TheTopLevelKeepsItsLabel)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SectionStick> sticks;
    const std::vector<SurfaceLine> surfaces;
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    const QSizeF size(1010, 640);
    // 5 px a metre with 5:1: 25 px a metre of level; RL 10 stands 2 px under the top.
    const SectionView view{.centre = {0, 10 - (size.height() / 2 - 2) / 25}, .scale = 5, .exaggeration = 5};
    const SectionPainter painter(lightLabels, document, reference, sticks, surfaces, view);
    const std::vector<GridLine> lines = painter.rlLines(size);
    ASSERT_FALSE(lines.empty());
    const auto top = std::min_element(lines.begin(), lines.end(),
                                      [](const GridLine& a, const GridLine& b) { return a.screen < b.screen; });
    ASSERT_LT(top->screen, 6) << top->label.toStdString();
    bool labelled = false;
    for (const PlacedLabel& label : painter.axisLabels(canvas, size))
        if (label.text == top->label) {
            labelled = true;
            EXPECT_GE(label.box.top(), 0);
        }
    EXPECT_TRUE(labelled) << top->label.toStdString();
}
