/*
 * Turns icon data into pictures: the elements become SVG text with colours and stroke width filled
 * in, and Qt's SVG renderer draws it. paintIcon takes the colours as given; paintOfficeIcon takes
 * them from the theme and first has twoTone put faint fills under the outlines. Two static caches,
 * one of two-tone data and one of renderers with their pixmaps, are keyed by the icon object's
 * address and hold a weak pointer to notice when that object has gone. They have no lock, so calls
 * belong on the GUI thread.
 */
#include "core/src/office/office_icon.h"

#include "core/src/ui/design_colours.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <unordered_map>

namespace kit {

namespace {

// The weak pointer shows whether the source icon still exists without keeping it alive; the result
// is owned here.
struct CachedTwoTone {
    std::weak_ptr<const std::vector<IconElement>> source;
    IconData result;
};

// A path counts as closed only by the end of its data: "M2 2h4v4z" is closed, "M2 2h4z M9 9h3" is
// not, though its first part is.
bool isClosed(const IconElement& element)
{
    static const QStringList shapes = {QStringLiteral("rect"), QStringLiteral("circle"), QStringLiteral("ellipse"),
        QStringLiteral("polygon")};
    if (shapes.contains(element.tag))
        return true;
    if (element.tag != QStringLiteral("path"))
        return false;
    const QString d = element.attribute(QStringLiteral("d")).value_or(QString()).trimmed();
    return d.endsWith(u'z') || d.endsWith(u'Z');
}

// Attributes set again below are dropped first, since a repeated attribute would make the SVG
// malformed. The opacity does two jobs: it makes the fill faint, and its presence makes svgOf use
// the secondary colour. An element keyed "a" gives "fill-a"; one without a key gets its count,
// such as "fill-2" for the third copy.
IconElement fillCopy(const IconElement& element, int made)
{
    static const QStringList dropped = {QStringLiteral("stroke"), QStringLiteral("strokeWidth"),
        QStringLiteral("strokeLinecap"), QStringLiteral("strokeLinejoin"), QStringLiteral("fill"),
        QStringLiteral("opacity"), QStringLiteral("key")};
    IconElement copy{.tag = element.tag, .attributes = {}};
    for (const auto& attribute : element.attributes) {
        if (!dropped.contains(attribute.first))
            copy.attributes.push_back(attribute);
    }
    const auto key = element.attribute(QStringLiteral("key"));
    copy.attributes.emplace_back(QStringLiteral("fill"), QStringLiteral("currentColor"));
    copy.attributes.emplace_back(QStringLiteral("opacity"), QStringLiteral("0.42"));
    copy.attributes.emplace_back(QStringLiteral("key"), QStringLiteral("fill-") + (key ? *key : QString::number(made)));
    return copy;
}

// Lower camel case to the drawing attribute's name: "strokeWidth" to "stroke-width".
QString svgName(const QString& name)
{
    QString result;
    for (QChar c : name) {
        if (c.isUpper())
            result += u'-' + QString(c.toLower());
        else
            result += c;
    }
    return result;
}

QString svgColour(const QColor& colour)
{
    return colour.name(QColor::HexRgb);
}

// Four significant digits hide rounding noise: an alpha read back as 0.859998 is written as
// "0.86".
QString opacityText(double value)
{
    return QString::number(value, 'g', 4);
}

QByteArray svgOf(const IconData& icon, const QColor& primary, const QColor& secondary, std::optional<double> strokeWidth)
{
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\" fill=\"none\">");
    for (const IconElement& element : *icon) {
        const bool second = element.attribute(QStringLiteral("opacity")).has_value();
        const QColor& colour = second ? secondary : primary;
        svg += u'<' + element.tag;
        for (const auto& [name, value] : element.attributes) {
            if (name == QStringLiteral("key"))
                continue;
            QString v = value;
            // Only elements that name a strokeWidth take the given one; fill copies have lost
            // theirs and stay without.
            if (name == QStringLiteral("strokeWidth") && strokeWidth)
                v = opacityText(*strokeWidth);
            // The hex colour carries no alpha, so alpha goes into stroke-opacity or fill-opacity
            // beside it. It multiplies with the element's own opacity: a secondary alpha of 0.35
            // on a fill copy of 0.42 shows at about 0.147.
            if ((name == QStringLiteral("stroke") || name == QStringLiteral("fill")) && value == QStringLiteral("currentColor")) {
                v = svgColour(colour);
                svg += QStringLiteral(" %1-opacity=\"%2\"").arg(name, opacityText(colour.alphaF()));
            }
            svg += QStringLiteral(" %1=\"%2\"").arg(svgName(name), v.toHtmlEscaped());
        }
        svg += QStringLiteral("/>");
    }
    svg += QStringLiteral("</svg>");
    return svg.toUtf8();
}

} // namespace

IconData twoTone(const IconData& icon)
{
    static std::unordered_map<const void*, CachedTwoTone> cache;
    if (!icon)
        return icon;
    auto found = cache.find(icon.get());
    // Returning the same object each time saves more than the copying: paintIcon keys its
    // renderers by that object's address, so a new result per call would miss there on every
    // paint.
    if (found != cache.end() && !found->second.source.expired())
        return found->second.result;
    std::vector<IconElement> fills;
    for (const IconElement& element : *icon) {
        if (isClosed(element))
            fills.push_back(fillCopy(element, int(fills.size())));
    }
    std::vector<IconElement> elements = std::move(fills);
    elements.insert(elements.end(), icon->begin(), icon->end());
    IconData result = makeIcon(std::move(elements));
    // Entries of icons that have gone are dropped as new icons arrive.
    std::erase_if(cache, [](const auto& entry) { return entry.second.source.expired(); });
    cache[icon.get()] = CachedTwoTone{.source = icon, .result = result};
    return result;
}

void paintIcon(QPainter& painter, const QRectF& rect, const IconData& icon, const QColor& primary,
    const QColor& secondary, std::optional<double> strokeWidth)
{
    if (!icon)
        return;
    // One renderer per icon and colouring: ribbons repaint the same icons often.
    using Key = std::tuple<const void*, QRgb, QRgb, double>;
    struct Entry {
        std::weak_ptr<const std::vector<IconElement>> source;
        std::shared_ptr<QSvgRenderer> renderer;
        QHash<QString, QPixmap> pictures; // by device size: drawn once, then copied
    };
    static std::map<Key, Entry> renderers;
    // -1 stands for no given stroke width, where the elements keep their own.
    const Key key{icon.get(), primary.rgba(), secondary.rgba(), strokeWidth.value_or(-1)};
    auto found = renderers.find(key);
    if (found == renderers.end() || found->second.source.expired()) {
        // Expired entries are not picked out here; past 512 the whole map goes, and icons still in
        // use are rendered again at their next paint.
        if (renderers.size() > 512)
            renderers.clear();
        auto renderer = std::make_shared<QSvgRenderer>(svgOf(icon, primary, secondary, strokeWidth));
        found = renderers.insert_or_assign(key, Entry{.source = icon, .renderer = renderer, .pictures = {}}).first;
    }
    const QTransform& transform = painter.worldTransform();
    // A stored pixmap would be resampled under rotation, so the renderer draws straight into the
    // painter instead.
    if (transform.isRotating() || !painter.device()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        found->second.renderer->render(&painter, rect);
        painter.restore();
        return;
    }
    // Pixmaps are made at true device size. With a device ratio of 2 and a painter scale of 1.5
    // the ratio is 3, so a 16-unit rectangle gets 48 pixels; marking the pixmap with 3 makes it
    // cover 16 units again.
    const double ratio = painter.device()->devicePixelRatioF() * transform.m11();
    const QSize pixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    if (pixels.isEmpty())
        return;
    const QString size = QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height());
    auto picture = found->second.pictures.find(size);
    if (picture == found->second.pictures.end()) {
        QPixmap pixmap(pixels);
        pixmap.fill(Qt::transparent);
        QPainter drawing(&pixmap);
        drawing.setRenderHint(QPainter::Antialiasing);
        found->second.renderer->render(&drawing, QRectF(QPointF(0, 0), QSizeF(pixels)));
        drawing.end();
        pixmap.setDevicePixelRatio(ratio);
        picture = found->second.pictures.insert(size, pixmap);
    }
    painter.drawPixmap(rect.topLeft(), *picture);
}

void paintOfficeIcon(QPainter& painter, const QRectF& rect, const IconData& icon, const std::optional<QColor>& colour,
    bool enabled, const QWidget* themed)
{
    QColor primary = themeInk(themed);
    primary.setAlphaF(enabled ? 0.86f : 0.32f);
    QColor secondary = colour.value_or(themeAccent(themed));
    // Replaces the alpha the command's colour came with.
    secondary.setAlphaF(enabled ? 1.0f : 0.35f);
    // The width is in units of the 24-unit box and scales with the icon: 1.6 at 16 px is about
    // 1.07 px, 1.4 at 32 px about 1.87 px.
    paintIcon(painter, rect, twoTone(icon), primary, secondary, rect.width() >= 28 ? 1.4 : 1.6);
}

OfficeIcon::OfficeIcon(IconData icon, std::optional<QColor> colour, int size, bool enabled, QWidget* parent)
    : QWidget(parent)
    , icon_(std::move(icon))
    , colour_(colour)
    , enabled_(enabled)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OfficeIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintOfficeIcon(painter, QRectF(rect()), icon_, colour_, enabled_, this);
}

QIcon flatIcon(const IconData& icon, const QColor& colour)
{
    QPixmap pixmap(QSize(32, 32));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(4, 4, 24, 24), icon, colour, colour);
    return QIcon(pixmap);
}

} // namespace kit
