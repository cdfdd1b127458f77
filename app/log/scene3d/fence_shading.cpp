#include "app/log/scene3d/fence_shading.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace drelk {

namespace {

const Vec3& light()
{
    static const Vec3 direction = Vec3{-0.35, -0.55, 0.76}.unit();
    return direction;
}

// The colour text when it is "#" and six hex digits, else the fallback.
QColor colourOr(const std::optional<QString>& text, QRgb fallback)
{
    // "^#([0-9A-Fa-f]{6})$", checked by hand: this runs for every triangle of a frame.
    if (!text || text->size() != 7 || text->at(0) != QLatin1Char('#'))
        return QColor::fromRgb(fallback);
    bool ok = false;
    const uint rgb = QStringView(*text).mid(1).toUInt(&ok, 16);
    const bool digits = std::all_of(text->begin() + 1, text->end(), [](QChar c) { return isxdigit(c.unicode()) && c.unicode() < 128; });
    return ok && digits ? QColor::fromRgb(rgb | 0xff000000u) : QColor::fromRgb(fallback);
}

QColor lit(QColor colour, double factor, double alpha)
{
    const auto channel = [factor](int c) { return static_cast<int>(kit::roundHalfAway(c * factor)) & 0xff; };
    QColor out(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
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
    const int v = static_cast<int>(kit::roundHalfAway(light * 255));
    QColor c(v, v, highlighted ? 235 : v);
    c.setAlphaF(faded ? 0.22 : 1);
    return c;
}

} // namespace drelk
