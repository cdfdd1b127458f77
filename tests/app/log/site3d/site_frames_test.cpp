// Frames of the site scene over the model of 200 holes, written as artefacts: coloured
// by unit, legend and symbol, cut, sliced, exploded, with a unit see-through, and the
// light model shown while the view turns.

#include "app/log/scene3d/fence_painter.h"
#include "app/log/site3d/site_framing.h"
#include "tests/app/log/site3d/site_fixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

const FenceColours colours{.surface = Qt::white, .ink = QColor(0x29, 0x25, 0x24), .muted = QColor(0x78, 0x71, 0x6c),
                           .accent = QColor(0x25, 0x63, 0xeb)};

QImage frame(const FenceScene& scene, const Site3dSettings& settings, const QString& name)
{
    // As the 3D page paints: the whole site framed, depth tested.
    FencePainter painter{.scene = scene, .camera = frameSite(scene, 0.5, -0.6, QSizeF(640, 400)), .colours = colours,
                         .textures = std::make_shared<PatternTextures>(nullptr), .exaggeration = settings.exaggeration};
    painter.depthTested = true;
    painter.faded = QSet<QString>(settings.faded.begin(), settings.faded.end());
    painter.textured = {QStringLiteral("stick"), QStringLiteral("solid")};
    const QImage image = painter.render(QSizeF(640, 400), 2);
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/site3d");
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}

// The share of pixels that are not the background.
double drawn(const QImage& image)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != QColor(Qt::white).rgb();
    return double(count) / (double(image.width()) * image.height());
}

} // namespace

TEST(SiteFramesTest, FramesOfTheModelOf200Holes)
{
    const test::Site site;
    const Site3dSettings defaults;
    const SiteModel model = site.model(defaults.budget());
    const auto draw = [&](const Site3dSettings& settings, const QString& name,
                          const std::optional<std::vector<QPointF>>& slice = std::nullopt) {
        return frame(site.scene(model, settings, slice), settings, name);
    };
    const QImage byUnit = draw(defaults, "by_unit");
    EXPECT_GT(drawn(byUnit), 0.08);
    EXPECT_NE(draw(defaults.copyWith({.colourBy = ColourBy::legend}), "by_legend"), byUnit);
    EXPECT_NE(draw(defaults.copyWith({.colourBy = ColourBy::symbol}), "by_symbol"), byUnit);
    draw(defaults.copyWith({.cutAbove = std::optional(40.0)}), "cut_at_40");
    const FenceScene sliced = site.scene(model, defaults.copyWith({.corridor = 50}),
                                         std::vector<QPointF>{{0, 0}, {400, 200}});
    EXPECT_LT(sliced.labels.size(), site.holes.size());
    EXPECT_GT(sliced.labels.size(), 0u);
    frame(sliced, defaults, "sliced_50m");
    draw(defaults.copyWith({.explode = 5}), "exploded_5m");
    draw(defaults.copyWith({.faded = QStringList{"unit:U1", "unit:U2"}}), "see_through");
    const Site3dSettings fine = defaults.copyWith({.detail = 2});
    frame(site.scene(site.model(6000), fine), fine, "light");
}
