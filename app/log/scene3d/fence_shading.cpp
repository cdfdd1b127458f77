/*
 * Computes how brightly a triangle is lit and which colour and opacity it is painted with. The
 * result of lightFactor is meant as the `light` of triangleColour, which picks the rule by the
 * triangle's kind before it looks at `textured`.
 */
#include "app/log/scene3d/fence_shading.h"

#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

namespace {

const Vec3& light()
{
    static const Vec3 direction = Vec3{-0.35, -0.55, 0.76}.unit();
    return direction;
}

// The colour text when it is "#" and six hex digits, else the fallback; read by hand,
// since this runs for every triangle of a frame.
QRgb colourOr(const std::optional<QString>& text, QRgb fallback)
{
    if (!text || text->size() != 7 || text->at(0) != QLatin1Char('#'))
        return fallback;
    QRgb rgb = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = text->at(i).unicode();
        const int digit = c >= u'0' && c <= u'9' ? c - u'0'
            : c >= u'a' && c <= u'f'            ? c - u'a' + 10
            : c >= u'A' && c <= u'F'            ? c - u'A' + 10
                                                : -1;
        if (digit < 0)
            return fallback;
        // Each digit moves the earlier ones up four bits: "1A" becomes 1 · 16 + 10 = 26.
        rgb = rgb << 4 | QRgb(digit);
    }
    return rgb | 0xff000000u;
}

QColor lit(QRgb colour, double factor, double alpha)
{
    // The mask wraps instead of clamping, so the factor must not exceed 1, the most lightFactor
    // gives.
    const auto channel = [factor](int c) { return static_cast<int>(kit::roundHalfAway(c * factor)) & 0xff; };
    QColor out(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
    out.setAlphaF(alpha);
    return out;
}

} // namespace

double lightFactor(const FenceTriangle& t)
{
    const Vec3 n = (t.b - t.a).cross(t.c - t.a).unit();
    return 0.62 + 0.38 * std::abs(dot(n, light()));
}

QColor triangleColour(const FenceTriangle& t, double light, bool textured, bool faded, bool highlighted)
{
    if (t.kind == QLatin1String("ground")) {
        QColor c(0x9C, 0xAF, 0x88);
        c.setAlphaF(0.45);
        return c;
    }
    if (t.kind == QLatin1String("water")) {
        QColor c(0x3B, 0x82, 0xF6);
        c.setAlphaF(0.35);
        return c;
    }
    if (t.kind == QLatin1String("surface"))
        return lit(colourOr(t.colour, 0xffD9480F), light, faded ? 0.15 : 0.5);
    if (!textured)
        return lit(colourOr(t.colour, 0xffB8A58A), light, faded ? 0.22 : 1);
    // Equal channels carry the light alone, 158 for 0.62, because the colour comes from the
    // pattern image.
    const int v = static_cast<int>(kit::roundHalfAway(light * 255));
    QColor c(v, v, highlighted ? 235 : v);
    c.setAlphaF(faded ? 0.22 : 1);
    return c;
}

} // namespace drelk
