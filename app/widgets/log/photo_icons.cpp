/*
 * Builds two line-drawn icons from SVG path strings, each on its first use, and hands out
 * references that stay valid until the program ends.
 */
#include "app/widgets/log/photo_icons.h"

#include <initializer_list>

namespace drelk {

namespace {

// Gives every path the same stroke attributes, so the icons differ only in their path data.
// `currentColor` leaves the colour to whoever draws the icon.
kit::IconData outline(std::initializer_list<const char*> paths)
{
    std::vector<kit::IconElement> elements;
    for (const char* d : paths)
        elements.push_back({QStringLiteral("path"),
                            {{QStringLiteral("d"), QString::fromLatin1(d)},
                             {QStringLiteral("stroke"), QStringLiteral("currentColor")},
                             {QStringLiteral("strokeWidth"), QStringLiteral("1.5")},
                             {QStringLiteral("strokeLinecap"), QStringLiteral("round")},
                             {QStringLiteral("strokeLinejoin"), QStringLiteral("round")}}});
    return kit::makeIcon(std::move(elements));
}

} // namespace

const kit::IconData& cameraIcon()
{
    // A local static is initialised once, even if several threads make the first call together;
    // later calls skip the building.
    static const kit::IconData icon = outline(
        {"M5 7h1a2 2 0 0 0 2 -2a1 1 0 0 1 1 -1h6a1 1 0 0 1 1 1a2 2 0 0 0 2 2h1a2 2 0 0 1 2 2v9a2 2 0 0 1 -2 2h-14a2 2 0 0 1 -2 -2v-9a2 2 0 0 1 2 -2",
         "M9 13a3 3 0 1 0 6 0a3 3 0 0 0 -6 0"});
    return icon;
}

const kit::IconData& brokenPictureIcon()
{
    static const kit::IconData icon = outline(
        {"M15 8h.01", "M7 3h11a3 3 0 0 1 3 3v11",
         "M20.1 20.1a3 3 0 0 1 -2.1 .9h-12a3 3 0 0 1 -3 -3v-12c0 -.85 .35 -1.6 .9 -2.15",
         "M3 16l5 -5c.93 -.89 2.07 -.89 3 0l5 5", "M16.33 12.34c.57 -.05 1.16 .17 1.67 .66l3 3", "M3 3l18 18"});
    return icon;
}

} // namespace drelk
