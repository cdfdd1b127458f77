// The rock columns of the strip painter: core runs with their recovery, defects as
// inclined ticks, and the strength, weathering and spacing bands.
#include "app/log/reference.h"
#include "app/log/strip/strip_bands.h"
#include "app/log/strip/strip_drawing.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_labels.h"
#include "app/log/strip/strip_painter.h"
#include "app/log/log_json.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <numbers>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;
using BandOf = std::function<std::optional<StripBand>(const Json&)>;

} // namespace

// Paints the runs, then the defects, then three band columns, each from its own list. The pen is
// set inside each loop rather than once before it, so no shape relies on what an earlier shape or
// text left in the painter.
void StripPainter::paintRock(QPainter& p, StripDrawing& draw, const StripGeometry& g, const QPen& inkLine) const
{
    const double c0 = g.x(u"core");
    const double c1 = g.right(u"core");
    QColor barColour = colours_.ink;
    barColour.setAlphaF(barColour.alphaF() * 0.35);
    for (const Json& run : StripData::list(data_.runRecords)) {
        // Depths become pixels before the check, so a run with no height on the strip is dropped
        // along with one whose top lies below its base. A dropped run gets no line, label or bar.
        const double t = g.y(StripData::number(run, "top_depth"));
        const double b = g.y(StripData::number(run, "bottom_depth"));
        if (t >= b)
            continue;
        p.setPen(inkLine);
        p.drawLine(QPointF(c0 + 2, t), QPointF(c1 - 2, t));
        draw.text(StripLabels::coreRun(run), ltrb(c0 + 2, t + 2, c1 - 2, b - 1), colours_.ink, 7.5,
                  {.align = Qt::AlignHCenter, .maxLines = 3});
        if (hasValue(run, "rqd_percent")) {
            // The bar hangs from the top of the run, 4 pixels wide near the right edge. The clamp
            // keeps it inside the run: with 102 pixels between t and b, 60 percent gives 100 × 0.6
            // = 60 pixels, and 130 percent fills all 100.
            const double f = std::clamp(StripData::number(run, "rqd_percent") / 100, 0.0, 1.0);
            const double length = (b - t - 2) * f;
            if (length > 0)
                p.fillRect(ltrb(c1 - 5, t + 1, c1 - 1, t + 1 + length), barColour);
        }
    }

    const double d0 = g.x(u"defects");
    const double d1 = g.right(u"defects");
    const double cx = (d0 + d1) / 2;
    const double h = 0.3 * (d1 - d0);
    const Reference& reference = data_.referenceOrDefault();
    for (const Json& defect : StripData::list(data_.discontinuities)) {
        const double y = g.y(StripData::number(defect, "depth"));
        p.setPen(inkLine);
        if (hasValue(defect, "angle_deg")) {
            // The tick turns about (cx, y). As y grows downwards, a positive angle raises the
            // right end: with h = 10, 30 degrees runs from (cx - 8.7, y + 5) to (cx + 8.7, y - 5).
            const double a = StripData::number(defect, "angle_deg") * std::numbers::pi / 180;
            p.drawLine(QPointF(cx - h * std::cos(a), y + h * std::sin(a)),
                       QPointF(cx + h * std::cos(a), y - h * std::sin(a)));
        } else {
            p.drawLine(QPointF(cx - h, y), QPointF(cx + h, y));
        }
        draw.text(StripLabels::defect(defect, reference), ltrb(d0 + 1, y + 1, d1 - 1, y + 11), colours_.muted, 6.5,
                  {.align = Qt::AlignHCenter});
    }

    // Shared by columns that differ in their list and in `bandOf`, which turns a record into a
    // label and a span in fractions of the inner width. In a column 44 pixels wide iw is 40, so a
    // span from 0.25 to 0.5 fills a + 12 to a + 22.
    const auto bands = [&](QStringView key, const Json* records, const BandOf& bandOf) {
        const double a = g.x(key);
        const double r = g.right(key);
        const double iw = r - a - 4;
        QColor fill = colours_.accent;
        fill.setAlphaF(fill.alphaF() * 0.28);
        QPen edge(colours_.accent, 0.8);
        for (const Json& record : StripData::list(records)) {
            const double t = g.y(StripData::number(record, "top_depth"));
            const double b = g.y(StripData::number(record, "bottom_depth"));
            if (t >= b)
                continue;
            // A record without a band leaves its stretch of the column empty, label included.
            const auto band = bandOf(record);
            if (!band)
                continue;
            const QRectF bar = ltrb(a + 2 + iw * band->from, t + 1, a + 2 + iw * band->to, b - 1);
            // A translucent fill with smoothed edges is many times slower to paint; the
            // smoothed outline drawn over it hides the difference.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(bar, fill);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(edge);
            p.setBrush(Qt::NoBrush);
            p.drawRect(bar);
            // Centred on the whole column and not on the bar, so a narrow band does not squeeze
            // its text.
            draw.text(band->label, ltrb(a + 1, t + 2, r - 1, b - 2), colours_.ink, 7,
                      {.align = Qt::AlignHCenter, .maxLines = 2});
        }
    };
    bands(u"strength", data_.strengthRecords,
          [&](const Json& r) { return strengthBand(r, reference.strengthClasses); });
    bands(u"weathering", data_.weatheringRecords,
          [&](const Json& r) { return weatheringBand(r, reference.weatheringCodes); });
    bands(u"spacing", data_.spacingRecords, [](const Json& r) { return spacingBand(r); });
}

} // namespace drelk
