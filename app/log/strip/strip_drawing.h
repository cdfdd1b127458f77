#pragma once
// The drawing helpers of the strip painter: boxed texts cut to their width and line
// limit, upward texts, and boundary lines by boundary type. Font sizes are logical
// pixels of the painter's device; the family is the painter's font when drawing began.

#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace drelk {

class StripDrawing {
public:
    explicit StripDrawing(QPainter& painter);

    struct TextStyle {
        Qt::Alignment align = Qt::AlignLeft;
        bool bold = false;
        int maxLines = 1;
    };

    // The text wrapped to the rectangle's width, at most `maxLines` lines of 1.2 × size,
    // the last cut with "…" when more is left; from the top left, clipped to the box.
    // Nothing for empty text or a box under 4 pixels either way.
    void text(const QString& text, const QRectF& box, const QColor& colour, double size, TextStyle style);
    void text(const QString& s, const QRectF& box, const QColor& colour, double size)
    {
        text(s, box, colour, size, {});
    }
    // The largest size from `size` down to `smallest`, in steps of half a pixel, at which
    // every word of the text fits the width; none when not even `smallest` does.
    std::optional<double> fittingSize(const QString& text, double width, double size, double smallest, bool bold = false);
    // One line at the size fits reading upwards: its capitals across, its length along.
    bool fitsUpright(const QString& text, double across, double length, double size);
    // One line reading upwards, centred on the point.
    void rotated(const QString& text, QPointF centre, const QColor& colour, double size);
    // One line reading upwards, centred on top.x(), its end at top.y(); cut with "…" to
    // `length`, nothing when not even that fits.
    void upward(const QString& text, QPointF top, double length, const QColor& colour, double size);
    // A horizontal boundary at the start's y: "none" nothing, "dashed" 6-pixel dashes,
    // "gradational" 2-pixel dashes, "termination" a line of width 2, else solid.
    void boundary(const QString& type, QPointF start, QPointF end, const QPen& pen);

private:
    struct Face {
        double size;
        bool bold;
        QFont font;
        QFontMetricsF metrics;
    };
    const Face& face(double size, bool bold);
    QStringList lines(const QString& text, const Face& face, double width, int maxLines) const;

    QPainter& painter_;
    QFont base_;
    double pointsPerPixel_;
    std::vector<Face> faces_;
};

// A rectangle from its left, top, right and bottom edges.
inline QRectF ltrb(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace drelk
