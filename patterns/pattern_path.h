#pragma once
// A path of straight and cubic segments, contour by contour, as the hatch patterns
// draw it, and the measure of each contour (points at a distance along it).

#include <QPointF>
#include <vector>

class QPainterPath;

namespace patterns {

class PatternPath {
public:
    struct Segment {
        bool cubic = false;
        QPointF control1, control2; // used only by cubic segments
        QPointF end;
    };
    struct Contour {
        QPointF start;
        std::vector<Segment> segments;
        bool closed = false;
    };

    void moveTo(QPointF point);
    // Without a preceding moveTo, a segment starts at the origin.
    void lineTo(QPointF point);
    void cubicTo(QPointF control1, QPointF control2, QPointF end);
    void close();

    const std::vector<Contour>& contours() const { return contours_; }
    QPainterPath toPainterPath() const;

private:
    Contour& current();
    std::vector<Contour> contours_;
};

// One contour laid out along its length.
class ContourMeasure {
public:
    explicit ContourMeasure(const PatternPath::Contour& contour);
    double length() const { return lengths_.back(); }
    bool closed() const { return closed_; }
    // The point at `distance` along the contour, clamped to 0 and the length.
    QPointF pointAt(double distance) const;

private:
    std::vector<QPointF> points_;  // the contour flattened finely
    std::vector<double> lengths_;  // distance along the contour at each point
    bool closed_ = false;
};

} // namespace patterns
