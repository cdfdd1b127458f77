/*
 * Draws one chart with its legend onto a QPainter. paint reserves margins around a plot rectangle,
 * sends the kind to one of four drawing methods and then adds the legend. Those methods get their
 * axes, bins or envelope from the chart helpers and map values to pixels with small local
 * functions. They share the painter's state: text and marker leave their font, pen or brush set,
 * so each step sets what it needs before drawing. The group list and the dot images are cached
 * inside const methods.
 */
#include "app/log/charts/chart_painter.h"

#include "app/log/charts/chart_axes.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace drelk {

namespace {

constexpr double dotRadius = 3.6;

// These values carry no alpha, which is fine because a QColor built from a QRgb ignores it and is
// opaque.
constexpr std::array<QRgb, 10> palette{0x1F77B4, 0xD62728, 0x2CA02C, 0xFF7F0E, 0x9467BD,
                                       0x8C564B, 0xE377C2, 0x17BECF, 0xBCBD22, 0x7F7F7F};

// Whole values as integers, others with one decimal.
QString tickText(double v)
{
    if (v == std::round(v))
        return QString::number(static_cast<long long>(std::round(v)));
    return QString::number(v, 'f', 1);
}

// Whole values as integers, others with three decimals less trailing zeros.
QString fineText(double v)
{
    if (v == std::round(v))
        return QString::number(static_cast<long long>(std::round(v)));
    // Three decimals suit the smallest decade label, 0.001, and hide rounding in bin edges:
    // 0.30000000000000004 becomes 0.300 and then 0.3. The loop stops at the decimal point, so
    // 10.000 ends as 10 and not as 1.
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Flat caps end a line exactly at its end points. QPen's default square cap would push grid lines
// half a pen width past the plot.
QPen stroke(const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Ticks from `from` by `step` while at most `to` (by repeated addition).
template <typename F>
void walk(double from, double to, double step, F&& f)
{
    // A step of 0 or less would never reach the end; the negated test refuses NaN as well.
    if (!(step > 0) || !std::isfinite(from) || !std::isfinite(to))
        return;
    // The tolerance keeps the last tick when the sum drifts upwards: 0.2 added three times is
    // slightly more than 0.6.
    for (double v = from; v <= to + 1e-9; v += step)
        f(v);
}

// The painter's font family at `size` logical pixels.
QFont fontAt(const QPainter& painter, double size, bool bold = false)
{
    QFont font = painter.font();
    const int dpi = painter.device() && painter.device()->logicalDpiY() > 0 ? painter.device()->logicalDpiY() : 96;
    // Converts logical pixels to points: 11 at 96 dpi is 8.25 points. Point sizes may be
    // fractional, while setPixelSize takes whole numbers and would lose the 9.5 used for the soil
    // fractions.
    font.setPointSizeF(size * 72.0 / dpi);
    // The weight is set both ways because text leaves its font on the painter, and the next call
    // starts from that font.
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

bool finite(const ChartPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

// Null points or lines are replaced by empty lists, so the drawing methods can dereference both
// without a check.
ChartPainter::ChartPainter(ChartKind kind, ChartPoints points, DesignLines designLines,
                           QHash<QString, QColor> unitColours, QColor ink, QColor muted, QColor lineColour)
    : kind_(kind),
      points_(points ? std::move(points) : std::make_shared<const std::vector<ChartPoint>>()),
      designLines_(designLines ? std::move(designLines) : std::make_shared<const std::vector<DesignLine>>()),
      unitColours_(std::move(unitColours)),
      ink_(ink),
      muted_(muted),
      lineColour_(lineColour)
{
}

// Points and design lines are compared by pointer and not by content. That is quick for thousands
// of points, but changed data must arrive in a new list to be noticed.
bool ChartPainter::shouldRepaint(const ChartPainter& previous) const
{
    return kind_ != previous.kind_ || points_ != previous.points_ || designLines_ != previous.designLines_ ||
           ink_ != previous.ink_;
}

// Sorts and removes duplicates on first use and keeps the result, since both the legend and
// groupColour ask for it repeatedly.
const QStringList& ChartPainter::groups() const
{
    if (!groups_) {
        QStringList list;
        for (const ChartPoint& p : *points_)
            list << p.group;
        std::sort(list.begin(), list.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
        list.erase(std::unique(list.begin(), list.end()), list.end());
        groups_ = std::move(list);
    }
    return *groups_;
}

// A colour given for the unit wins. Otherwise the group's place in the sorted list picks from the
// palette, so the colour does not depend on the order of the points; the eleventh group gets the
// first colour again.
QColor ChartPainter::groupColour(const QString& group) const
{
    const auto unit = unitColours_.constFind(group);
    if (unit != unitColours_.constEnd())
        return *unit;
    const auto& list = groups();
    // The binary search must compare exactly as the sort in groups() does, or it could miss a
    // group that is there.
    const auto it = std::lower_bound(list.begin(), list.end(), group, [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    const auto index = it != list.end() && *it == group ? it - list.begin() : 0;
    return QColor(palette[static_cast<std::size_t>(index % 10)]);
}

QColor ChartPainter::lineColourOf(const DesignLine& line) const
{
    // Expects seven characters, such as #1F77B4, and reads the last six as hexadecimal. A missing
    // colour or another length gives the ink colour, and digits that do not parse give black.
    if (!line.colour || line.colour->size() != 7)
        return ink_;
    bool ok = false;
    const uint rgb = line.colour->mid(1).toUInt(&ok, 16);
    return QColor(ok ? QRgb(rgb) : QRgb(0));
}

std::vector<DesignLine> ChartPainter::linesShown() const
{
    std::vector<DesignLine> shown;
    for (const DesignLine& line : *designLines_)
        if (line.drawsOn(kind_))
            shown.push_back(line);
    return shown;
}

void ChartPainter::paint(QPainter& painter, QSizeF size) const
{
    // The margins hold what is drawn outside the plot: 58 on the left for tick labels and the
    // turned title, 46 above, 150 on the right for the legend and 30 below.
    const QRectF plot(QPointF(58, 46), QPointF(size.width() - 150, size.height() - 30));
    // With these margins the canvas must be at least 248 wide and 116 high. Anything smaller stays
    // blank, which also keeps negative plot sizes out of the drawing methods.
    if (plot.width() < 40 || plot.height() < 40)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen frame = stroke(ink_, 1.0);
    const QPen grid = stroke(lineColour_, 0.6);
    switch (kind_) {
    case ChartKind::sptHistogram:
    case ChartKind::is50Histogram:
    case ChartKind::ucsHistogram:
        histogram(painter, plot, frame, grid);
        break;
    case ChartKind::psd:
        psd(painter, plot, frame, grid);
        break;
    case ChartKind::plasticity:
        plasticity(painter, plot, frame, grid);
        break;
    default:
        profile(painter, plot, frame, grid);
        break;
    }
    legend(painter, QPointF(plot.right() + 14, 46));
    painter.restore();
}

// Places text by the top of its line: `at` is the upper left, upper middle or upper right point,
// depending on the alignment. The font and pen stay changed afterwards.
void ChartPainter::text(QPainter& painter, const QString& value, QPointF at, Align align, bool bold,
                        std::optional<QColor> colour, double size) const
{
    const QFont font = fontAt(painter, size, bold);
    painter.setFont(font);
    // Measuring for the painter's own device makes the widths match its resolution; otherwise
    // centred and right-aligned text would shift on a printer.
    const QFontMetricsF metrics(font, painter.device());
    const double width = metrics.horizontalAdvance(value);
    double x = at.x();
    if (align == Align::centre)
        x -= width / 2;
    else if (align == Align::right)
        x -= width;
    painter.setPen(colour.value_or(ink_));
    // drawText expects the baseline, so the ascent is added to the top.
    painter.drawText(QPointF(x, at.y() + metrics.ascent()), value);
}

void ChartPainter::rotated(QPainter& painter, const QString& value, QPointF at) const
{
    painter.save();
    painter.translate(at);
    painter.rotate(-90);
    // After the turn, x runs up the canvas and y runs right: the tops of the letters sit
    // 6 left of the point.
    text(painter, value, QPointF(0, -6), Align::centre, true);
    painter.restore();
}

// Returns a ready-made image of the dot, or null when the caller has to draw the ellipse itself.
// The pointer leads into dots_, and marker uses it before another image can be added.
const QImage* ChartPainter::dot(QPainter& painter, const QColor& colour) const
{
    // On raster devices without rotation the circle is drawn once per colour and scale
    // and then copied: antialiased ellipses one by one cost more than the rest of a
    // chart of thousands of points.
    const QTransform& transform = painter.deviceTransform();
    const double scale = transform.m11();
    // A copied image is right only for an even, positive scale without rotation or shear. Other
    // engines, such as PDF, keep real ellipses, and the limit of 16 bounds the image size.
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster ||
        transform.type() > QTransform::TxScale || scale != transform.m22() || !(scale > 0) || scale > 16)
        return nullptr;
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    const auto key = std::make_tuple(colour.rgba(), scale, smooth);
    for (const auto& [made, image] : dots_)
        if (made == key)
            return &image;
    // An even number of device pixels, so the centre falls on a pixel corner.
    const int side = 2 * static_cast<int>(std::ceil((dotRadius + 1) * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter is opened, so the centre and radius below are in logical units and
    // the scale is applied once.
    image.setDevicePixelRatio(scale);
    QPainter made(&image);
    made.setRenderHint(QPainter::Antialiasing, smooth);
    made.setPen(Qt::NoPen);
    made.setBrush(colour);
    const double centre = side / scale / 2;
    made.drawEllipse(QPointF(centre, centre), dotRadius, dotRadius);
    // Painting has to end before the image is moved into the cache.
    made.end();
    dots_.emplace_back(key, std::move(image));
    return &dots_.back().second;
}

void ChartPainter::marker(QPainter& painter, QPointF c, int shape, const QColor& colour) const
{
    // The pen and brush change only when they differ: a chart draws thousands of markers
    // of a few colours. The brush stays set; whoever draws markers clears it afterwards.
    shape = ((shape % 3) + 3) % 3;
    const QBrush& brush = painter.brush();
    if (shape == 0) {
        if (const QImage* image = dot(painter, colour)) {
            // The image is measured in device pixels; dividing by its ratio gives the logical half
            // side that centres it on the point.
            const double half = image->width() / image->devicePixelRatio() / 2;
            painter.drawImage(QPointF(c.x() - half, c.y() - half), *image);
            return;
        }
        if (painter.pen().style() != Qt::NoPen)
            painter.setPen(Qt::NoPen);
        if (brush.style() != Qt::SolidPattern || brush.color() != colour)
            painter.setBrush(colour);
        painter.drawEllipse(c, dotRadius, dotRadius);
        return;
    }
    const QPen& pen = painter.pen();
    if (pen.style() != Qt::SolidLine || pen.color() != colour || pen.widthF() != 1.4 || pen.capStyle() != Qt::FlatCap)
        painter.setPen(stroke(colour, 1.4));
    // Squares and triangles are outlines, so a brush left by an earlier dot must go or they would
    // be filled.
    if (brush.style() != Qt::NoBrush)
        painter.setBrush(Qt::NoBrush);
    if (shape == 1) {
        painter.drawRect(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7));
    } else {
        // y grows downwards, so the corner with the smaller y makes the triangle point up.
        const QPolygonF triangle{QPointF(c.x(), c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 3.5),
                                 QPointF(c.x() - 4.5, c.y() + 3.5)};
        painter.drawPolygon(triangle);
    }
}

// Writes rows 16 apart, starting with the groups. Each symbol is centred 7 below the top of its
// row, about the middle of the size 11 text, and a gap of 8 separates the sections.
void ChartPainter::legend(QPainter& painter, QPointF topLeft) const
{
    const double x0 = topLeft.x();
    double y = topLeft.y();
    for (const QString& group : groups()) {
        marker(painter, QPointF(x0 + 5, y + 7), 0, groupColour(group));
        text(painter, group, QPointF(x0 + 14, y), Align::left, false, ink_, 11);
        y += 16;
    }
    if (kind_ == ChartKind::indexDepth) {
        y += 8;
        // The order follows the series numbers of the points: dot for 0, square for 1 and triangle
        // for 2. The muted colour shows that here the shape matters and not the group.
        const std::array<QString, 3> names{"Moisture content", "Plastic limit", "Liquid limit"};
        for (int shape = 0; shape < 3; ++shape) {
            marker(painter, QPointF(x0 + 5, y + 7), shape, muted_);
            text(painter, names[static_cast<std::size_t>(shape)], QPointF(x0 + 14, y), Align::left, false, ink_, 11);
            y += 16;
        }
    }
    // marker leaves its brush set, and this is where the legend clears it.
    painter.setBrush(Qt::NoBrush);
    if (kind_ == ChartKind::psd && !points_->empty()) {
        y += 8;
        painter.fillRect(QRectF(QPointF(x0, y + 3), QPointF(x0 + 10, y + 11)), withAlpha(muted_, 0.25));
        text(painter, QStringLiteral("Envelope"), QPointF(x0 + 14, y), Align::left, false, ink_, 11);
        y += 16;
    }
    const auto lines = linesShown();
    if (!lines.empty())
        y += 8;
    for (const DesignLine& line : lines) {
        painter.setPen(stroke(lineColourOf(line), 1.6));
        painter.drawLine(QPointF(x0, y + 7), QPointF(x0 + 10, y + 7));
        text(painter, line.name, QPointF(x0 + 14, y), Align::left, false, ink_, 11);
        y += 16;
    }
}

// Draws the kinds plotted against depth or RL, with the value scale along the top. Design lines
// come before the points, so the markers stay visible on top of them.
void ChartPainter::profile(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const
{
    const auto lines = linesShown();
    // Only the lines drawn on this kind are passed, so a hidden line does not stretch the axes.
    const ChartAxes axes = profileAxes(kind_, *points_, lines);
    const bool rl = chartKindInfo(kind_).axis == ChartAxis::rl;
    const double low = axes.y.low;
    const double high = axes.y.high;
    const auto px = [&](double v) { return plot.left() + v / axes.x.high * plot.width(); };
    // Depth grows down from the top and RL grows up from the bottom. In a plot 400 high, depth 5
    // on an axis from 0 to 20 lies 100 below the top, and RL 15 on an axis from 10 to 30 lies 100
    // above the bottom.
    const auto py = [&](double z) {
        const double t = (z - low) / (high - low);
        return rl ? plot.bottom() - t * plot.height() : plot.top() + t * plot.height();
    };
    walk(0, axes.x.high, axes.x.step, [&](double v) {
        // Set again for each tick, because text changes the pen to the ink colour.
        painter.setPen(grid);
        painter.drawLine(QPointF(px(v), plot.top()), QPointF(px(v), plot.bottom()));
        text(painter, tickText(v), QPointF(px(v), plot.top() - 14), Align::centre);
    });
    const double s = axes.y.step;
    // An RL axis can start between ticks: with low 11 and step 2 the first tick is 12.
    walk(std::ceil(low / s) * s, high, s, [&](double z) {
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), py(z)), QPointF(plot.right(), py(z)));
        text(painter, tickText(z), QPointF(plot.left() - 6, py(z) - 6), Align::right);
    });
    painter.setPen(frame);
    painter.drawRect(plot);
    text(painter, chartKindInfo(kind_).axisTitle, QPointF(plot.center().x(), plot.top() - 32), Align::centre, true);
    rotated(painter, rl ? QStringLiteral("RL (m)") : QStringLiteral("Depth (m)"),
            QPointF(plot.left() - 44, plot.center().y()));
    for (const DesignLine& line : lines) {
        QPolygonF path;
        for (const DesignNode& node : line.nodes)
            path << QPointF(px(node.value), py(node.z));
        painter.setPen(stroke(lineColourOf(line), 1.6));
        painter.drawPolyline(path);
    }
    // Points come hole by hole, so the group colour is looked up when the group changes.
    const QString* group = nullptr;
    QColor colour;
    for (const ChartPoint& p : *points_) {
        if (!finite(p))
            continue;
        if (!group || *group != p.group) {
            group = &p.group;
            colour = groupColour(p.group);
        }
        marker(painter, QPointF(px(p.x), py(p.y)), p.series, colour);
    }
    // Ends the agreement with marker: a brush left set would fill the next rectangle drawn.
    painter.setBrush(Qt::NoBrush);
}

// Plots the plasticity index upwards against the liquid limit, over the A-line, the U-line and the
// divider at a liquid limit of 50.
void ChartPainter::plasticity(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const
{
    const ChartAxes axes = plasticityAxes(*points_);
    const double xTop = axes.x.high;
    const double yTop = axes.y.high;
    const auto X = [&](double ll) { return plot.left() + ll / xTop * plot.width(); };
    const auto Y = [&](double pi) { return plot.bottom() - pi / yTop * plot.height(); };
    walk(0, xTop, axes.x.step, [&](double v) {
        painter.setPen(grid);
        painter.drawLine(QPointF(X(v), plot.top()), QPointF(X(v), plot.bottom()));
        text(painter, tickText(v), QPointF(X(v), plot.bottom() + 4), Align::centre);
    });
    walk(0, yTop, axes.y.step, [&](double v) {
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), Y(v)), QPointF(plot.right(), Y(v)));
        text(painter, tickText(v), QPointF(plot.left() - 6, Y(v) - 6), Align::right);
    });
    painter.save();
    // The lines run to the right end of the axis and can leave through the top: with axes of 100
    // and 60 the U-line ends at 0.9 * 92 = 82.8. The clip cuts them at the plot and is lifted
    // before the labels are written.
    painter.setClipRect(plot);
    painter.setPen(stroke(ink_, 1.3));
    painter.drawLine(QPointF(X(20), Y(0)), QPointF(X(xTop), Y(aLine(xTop))));
    painter.setPen(stroke(muted_, 1.0));
    // The U-line, 0.9 * (LL - 8), starts where it reaches an index of 7, at a liquid limit of 8 +
    // 7 / 0.9, about 15.8.
    painter.drawLine(QPointF(X(8 + 7 / 0.9), Y(7)), QPointF(X(xTop), Y(0.9 * (xTop - 8))));
    painter.drawLine(QPointF(X(50), plot.top()), QPointF(X(50), plot.bottom()));
    painter.restore();
    text(painter, QStringLiteral("A-line"), QPointF(X(0.82 * xTop), Y(aLine(0.82 * xTop)) + 4), Align::left, false,
         ink_, 10);
    text(painter, QStringLiteral("U-line"), QPointF(X(0.55 * xTop), Y(0.9 * (0.55 * xTop - 8)) - 16), Align::left,
         false, muted_, 10);
    struct Zone {
        const char* name;
        double ll;
        double pi;
    };
    // The points lie inside their zones: at 35 the A-line is at 10.95, so CL at 20 is above it,
    // and at 38 it is at 13.14, so ML at 5 is below. CH and MH are placed likewise to the right of
    // 50.
    for (const Zone& zone : {Zone{"CL", 35, 20}, Zone{"CH", 70, 45}, Zone{"ML", 38, 5}, Zone{"MH", 75, 20}}) {
        if (zone.ll >= xTop || zone.pi >= yTop)
            continue;
        // Centred on the point both ways.
        const double height = QFontMetricsF(fontAt(painter, 11), painter.device()).height();
        text(painter, QString::fromLatin1(zone.name), QPointF(X(zone.ll), Y(zone.pi) - height / 2), Align::centre,
             false, muted_, 11);
    }
    painter.setPen(frame);
    painter.drawRect(plot);
    text(painter, chartKindInfo(kind_).axisTitle, QPointF(plot.center().x(), plot.bottom() + 16), Align::centre, true);
    rotated(painter, QStringLiteral("Plasticity index (%)"), QPointF(plot.left() - 44, plot.center().y()));
    for (const ChartPoint& p : *points_)
        if (finite(p))
            marker(painter, QPointF(X(p.x), Y(p.y)), 0, groupColour(p.group));
    painter.setBrush(Qt::NoBrush);
}

// Draws percent passing against particle size on a logarithmic axis, with the envelope behind the
// curves and the frame last.
void ChartPainter::psd(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const
{
    // Five decades, from 0.001 to 100 mm, share the width equally: 1 mm has logarithm 0 and lies
    // at 3/5 of it. Sizes beyond the ends are held at the edge, and a size of 0, which has no
    // logarithm, goes to the left one.
    const auto X = [&](double size) {
        const double c = size > 0 ? std::clamp(std::log10(size), -3.0, 2.0) : -3.0;
        return plot.left() + (c + 3) / 5 * plot.width();
    };
    const auto Y = [&](double p) { return plot.bottom() - p / 100 * plot.height(); };
    for (int a = -3; a <= 2; ++a) {
        for (const int k : {1, 2, 5}) {
            const double size = k * std::pow(10.0, a);
            // The last decade would also give 200 and 500, which lie off the axis. The small
            // margin keeps the line at 100 itself if its logarithm rounds upwards.
            if (std::log10(size) > 2.000000001)
                continue;
            painter.setPen(k == 1 ? grid : stroke(withAlpha(lineColour_, 0.4), 0.5));
            painter.drawLine(QPointF(X(size), plot.top()), QPointF(X(size), plot.bottom()));
        }
        text(painter, fineText(std::pow(10.0, a)), QPointF(X(std::pow(10.0, a)), plot.bottom() + 4), Align::centre);
    }
    for (int p = 0; p <= 100; p += 10) {
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), Y(p)), QPointF(plot.right(), Y(p)));
        text(painter, tickText(p), QPointF(plot.left() - 6, Y(p) - 6), Align::right);
    }
    struct Fraction {
        const char* name;
        double from;
        double to;
    };
    // Each name is centred between the pixel positions of its limits and not at their mean size,
    // which on a logarithmic axis would sit far to the right.
    for (const Fraction& f : {Fraction{"CLAY", 0.001, 0.002}, Fraction{"SILT", 0.002, 0.075},
                              Fraction{"SAND", 0.075, 2.36}, Fraction{"GRAVEL", 2.36, 63}})
        text(painter, QString::fromLatin1(f.name), QPointF((X(f.from) + X(f.to)) / 2, plot.top() - 14), Align::centre,
             false, muted_, 9.5);
    painter.setPen(grid);
    for (const double boundary : {0.002, 0.075, 2.36, 63.0})
        painter.drawLine(QPointF(X(boundary), plot.top() - 16), QPointF(X(boundary), plot.top()));

    std::vector<ChartPoint> shown;
    std::copy_if(points_->begin(), points_->end(), std::back_inserter(shown), finite);
    const auto steps = psdEnvelope(shown);
    // A single size has no width to fill, so the band needs at least two.
    if (steps.size() >= 2) {
        QPolygonF highs;
        QPolygonF lows;
        for (const EnvelopeStep& step : steps) {
            highs << QPointF(X(step.size), Y(step.high));
            lows << QPointF(X(step.size), Y(step.low));
        }
        // The outline runs along the highs from left to right and back along the lows from right
        // to left. Adding the lows in forward order would make the shape cross itself.
        QPolygonF area = highs;
        for (auto it = lows.crbegin(); it != lows.crend(); ++it)
            area << *it;
        QPainterPath path;
        path.addPolygon(area);
        path.closeSubpath();
        painter.fillPath(path, withAlpha(muted_, 0.12));
        painter.setPen(stroke(muted_, 1.0));
        painter.drawPolyline(highs);
        painter.drawPolyline(lows);
    }
    // Curves by label, in the order of each label's first point.
    QStringList labels;
    // QHash has no dependable order, so `labels` remembers the order in which the curves are
    // drawn. Points are joined as they come, which relies on chartPoints having sorted them by
    // size.
    QHash<QString, QPolygonF> curves;
    QHash<QString, QColor> colours;
    for (const ChartPoint& p : shown) {
        if (!curves.contains(p.label)) {
            labels << p.label;
            colours.insert(p.label, groupColour(p.group));
        }
        curves[p.label] << QPointF(X(p.x), Y(p.y));
    }
    for (const QString& label : labels) {
        painter.setPen(stroke(colours.value(label), 1.3));
        painter.drawPolyline(curves.value(label));
        for (const QPointF& at : curves.value(label))
            marker(painter, at, 0, colours.value(label));
    }
    // Must come before the frame: with the last marker's brush still set, drawRect would paint
    // over the whole chart.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(frame);
    painter.drawRect(plot);
    text(painter, chartKindInfo(kind_).axisTitle, QPointF(plot.center().x(), plot.bottom() + 16), Align::centre, true);
    rotated(painter, QStringLiteral("Percent passing (%)"), QPointF(plot.left() - 44, plot.center().y()));
}

// Shows how many values fall in each bin, with all groups counted together and drawn in one
// colour.
void ChartPainter::histogram(QPainter& painter, const QRectF& plot, const QPen& frame, const QPen& grid) const
{
    std::vector<ChartPoint> shown;
    // Values that are not finite are removed first, because an infinite one would leave the chart
    // without bins.
    std::copy_if(points_->begin(), points_->end(), std::back_inserter(shown), finite);
    // The qualifier is needed: inside this class the plain name means the drawing method, which
    // hides the function that counts.
    const auto bins = drelk::histogram(shown, histogramWidth(kind_, shown));
    const ChartAxes axes = histogramAxes(bins);
    const auto X = [&](double v) { return plot.left() + v / axes.x.high * plot.width(); };
    const auto Y = [&](double n) { return plot.bottom() - n / axes.y.high * plot.height(); };
    walk(0, axes.y.high, axes.y.step, [&](double n) {
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), Y(n)), QPointF(plot.right(), Y(n)));
        text(painter, tickText(n), QPointF(plot.left() - 6, Y(n) - 6), Align::right);
    });
    for (const HistogramBin& bin : bins) {
        // Taking 1 off each side leaves a gap of 2 between neighbouring bars.
        painter.fillRect(QRectF(QPointF(X(bin.from) + 1, Y(bin.count)), QPointF(X(bin.to) - 1, plot.bottom())),
                         withAlpha(QColor(palette[0]), 0.75));
        text(painter, fineText(bin.from), QPointF(X(bin.from), plot.bottom() + 4), Align::centre);
    }
    painter.setPen(frame);
    painter.drawRect(plot);
    text(painter, chartKindInfo(kind_).axisTitle, QPointF(plot.center().x(), plot.bottom() + 16), Align::centre, true);
    rotated(painter, QStringLiteral("Count"), QPointF(plot.left() - 44, plot.center().y()));
}

} // namespace drelk
