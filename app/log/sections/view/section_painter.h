#pragma once
// The painter of the section canvas: grid, unit polygons, correlation proposals, ground
// line, surface profiles, hole sticks, annotations and the editing overlay, in that
// order; and the hit tests the editing tools ask what lies under the pointer. It is made
// anew for every frame and only reads what it is given, which must outlive it.

#include "app/log/sections/section_correlation.h"
#include "app/log/sections/section_document.h"
#include "app/log/sections/section_snapping.h"
#include "app/log/sections/section_stick.h"
#include "app/log/sections/surface_line.h"
#include "app/log/sections/view/section_colours.h"
#include "app/log/sections/view/section_view.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace drelk {

class Reference;

// What the editing tools add to the canvas; all empty for an export.
struct SectionOverlay {
    std::optional<QString> selectedPolygon{};
    std::optional<QString> selectedVertex{};
    std::vector<CorrelationProposal> proposals{};
    std::vector<QPointF> drawing{};   // points placed so far of the polygon or water line
    std::optional<QPointF> cursor{};  // the pointer on screen while drawing
    std::optional<SnapPoint> snap{};
    QSet<QString> stale{};
    std::optional<std::pair<QString, QString>> fillFrom{}; // (hole uuid, stratum uuid)
};

struct EdgeHit {
    QString from;
    QString to;
    QPointF at; // the nearest section point on the edge
};

struct StratumHit {
    SectionStick stick;
    SectionStratum stratum;
};

// A grid line at a chainage or RL, with its label.
struct GridLine {
    double value = 0;
    double screen = 0;
    QString label;
};

// A text of the canvas where it is drawn.
struct PlacedLabel {
    QString text;
    QRectF box;
};

// A hole's name (with its "no RL" tag above it for a hole without a ground level) over
// its collar, or its depth under its base, where it is drawn; `moved` when it was moved
// off its hole to keep clear of another and a leader joins it to the hole.
struct HoleLabel {
    enum Kind { name, depth } kind = name;
    QString text;
    QPointF anchor; // the collar or the base
    QRectF box;     // all it covers
    QPointF textAt; // the top-left of its name or depth
    std::optional<QRectF> noRl{};
    bool moved = false;
};

// A view and a canvas size to paint a picture in.
struct SectionFrame {
    SectionView view;
    QSizeF size;
};

class SectionPainter {
public:
    SectionPainter(SectionColours colours, const SectionDocument& document, const Reference& reference,
                   const std::vector<SectionStick>& sticks, const std::vector<SurfaceLine>& surfaces, SectionView view,
                   SectionOverlay overlay = {});

    void paint(QPainter& canvas, QSizeF size) const;
    // Only the marks that follow the pointer: the drawing under way with its line to the
    // cursor, and the snap target. A canvas keeps the frame painted without them and
    // paints these over it at each pointer move.
    void paintPointer(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const SectionPainter&) const { return true; }

    // The first ring vertex less than 8 px from the point.
    std::optional<QString> vertexAt(QPointF point, QSizeF size, const QString& polygonId) const;
    // The first ring edge, the closing one last, passing less than 6 px from the point.
    std::optional<EdgeHit> edgeAt(QPointF point, QSizeF size, const QString& polygonId) const;
    // The first stratum at the point's RL of the first stick within 11 px across.
    std::optional<StratumHit> stratumAt(QPointF point, QSizeF size) const;
    // The last proposal whose ring holds the point.
    std::optional<int> proposalAt(QPointF point, QSizeF size) const;
    // The polygon drawn on top at the point: later units, then later polygons, first;
    // hidden units are passed over.
    std::optional<QString> polygonAt(QPointF point, QSizeF size) const;

    // Even-odd rule; a ring of fewer than three points holds nothing.
    static bool inside(QPointF point, const std::vector<QPointF>& ring);
    // The first of 1, 2, 5 and 10 times a power of ten that is not below x.
    static double gridStep(double x);
    // Rounded to three decimals, without a decimal part when whole.
    static QString numberLabel(double value);
    // "V:H 5:1", "V:H 2.5:1".
    static QString exaggerationLabel(double exaggeration);

    std::vector<GridLine> chainageLines(QSizeF size) const;
    std::vector<GridLine> rlLines(QSizeF size) const;
    // The chainage and RL labels and the chainage axis title, in the canvas's font: none
    // over another; a label that would run into its neighbour is left out.
    std::vector<PlacedLabel> axisLabels(const QPainter& canvas, QSizeF size) const;
    // The hole labels in the canvas's font, none over another: names over the collars and
    // depths under the bases, moved away from their holes a level at a time where they
    // would overlap, and left out where no level is free.
    std::vector<HoleLabel> holeLabelPlaces(const QPainter& canvas, QSizeF size) const;
    // The canvas cut down to the rows that show something (the sticks, their labels, the
    // polygons and notes) over the chainage axis, with the view moved to match: what a
    // printed sheet shows, without empty bands above or below the ground.
    SectionFrame framedToContent(QSizeF size) const;
    // The view moved, and zoomed out where it must, so that every hole label stands inside
    // the canvas over the chainage axis: how a fitted view is shown.
    SectionView withRoomForLabels(QSizeF size) const;

private:
    QString chainageTitle() const;
    void grid(QPainter& canvas, QSizeF size) const;
    void polygons(QPainter& canvas, QSizeF size) const;
    void proposals(QPainter& canvas, QSizeF size) const;
    void ground(QPainter& canvas, QSizeF size) const;
    void surfaceProfiles(QPainter& canvas, QSizeF size) const;
    void holeSticks(QPainter& canvas, QSizeF size) const;
    // What shows under a stratum's hatch, and the theme colour that stands out on it.
    QColor strataFill(const SectionStratum& stratum) const;
    QColor contrasting(const QColor& fill) const;
    void annotations(QPainter& canvas, QSizeF size) const;
    void editing(QPainter& canvas, QSizeF size) const;
    void pointerMarks(QPainter& canvas, QSizeF size) const;
    void fill(QPainter& canvas, const std::vector<QPointF>& path, const std::optional<QString>& legend,
              const std::optional<QString>& colour, double opacity = 1.0) const;
    void text(QPainter& canvas, const QString& words, QPointF anchor, const QColor& colour, double size,
              unsigned options = 0) const;
    // Where `text` draws the words.
    QRectF textBox(const QPainter& canvas, const QString& words, QPointF anchor, double size,
                   unsigned options = 0) const;
    // The labels of `holeLabelPlaces`, with a leader to the hole from a label moved off it.
    void holeLabels(QPainter& canvas, QSizeF size) const;
    std::vector<QPointF> screenRing(const std::vector<QPointF>& ring, QSizeF size) const;
    std::vector<const kit::Json*> visibleUnits() const;

    SectionColours colours_;
    const SectionDocument& document_;
    const Reference& reference_;
    const std::vector<SectionStick>& sticks_;
    const std::vector<SurfaceLine>& surfaces_;
    SectionView view_;
    SectionOverlay overlay_;
};

// The target strictly nearest to the point within 10 px; the earlier of equal ones.
std::optional<SnapPoint> nearestSnap(const std::vector<SnapPoint>& targets, QPointF point, const SectionView& view,
                                     QSizeF size);

// PNG bytes of the canvas painted at pixel ratio 2; none when encoding fails.
std::optional<QByteArray> renderSection(const SectionPainter& painter, QSizeF size);

} // namespace drelk
