#pragma once
// One log sheet while it is painted: its geometry, the drawing primitives every column
// painter shares, and what the painting leaves behind — the boxes of the texts drawn
// (so later marks keep clear of them), the layout issues met and the click regions
// that tie marks back to their records.
//
// All positions are sheet coordinates: points from the page's top left corner, y
// downward. A text drawn at (x, y) has the top of its em box at y and its baseline at
// y + its size. Only the PDF calls turn y into the page's upward coordinate (`py`).

#include "app/log/document/sheet/log_page_geometry.h"
#include "app/log/document/sheet/log_snapshot.h"
#include "app/log/pdf/pdf_fonts.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class PdfGraphics;
class PdfImage;

// One line of text drawn on a sheet: its box (the part of the line between 0.72 of the
// size above the baseline and the baseline), whether it runs up the page, its size.
struct LogDrawnText {
    QRectF rect;
    bool rotated = false;
    double size = 0;
};

// A clickable region of a sheet: the record table it shows ("header" for the header),
// the record's uuid (for the header the field's key, empty for the whole header) and
// the depth it stands for.
struct LogHitRegion {
    QRectF rect;
    QString table;
    QString id;
    std::optional<double> depth;

    bool operator==(const LogHitRegion&) const = default;
};

// Named arguments of the text primitives; the size defaults to the page's text size.
// `strong` (bold) wins over `slant` (italic).
struct LogTextStyle {
    std::optional<double> fontSize{};
    bool slant = false;
    bool strong = false;
};

// Named arguments of `line`; a dashed line is 3 pt on, 2 pt off.
struct LogLineStyle {
    bool dashed = false;
    double weight = 0.45;
};

// One block of text that `stack` places down a column: the lines of one record over
// its interval, and the rule under it.
struct LogStackEntry {
    double bottom = 0; // the record's own bottom, not cut to the sheet
    bool centreH = false; // each line centred across the column
    bool centreV = false; // the block centred down its interval when it fits
    double fontSize = 0;
    QStringList lines;
    const Json* row = nullptr; // the record, for its click region
    std::optional<QString> rule; // "solid", "dashed" or none
    double top = 0; // the record's own top
    QString type; // the record's table, for its click region
};

// One label of a column: the record it tells of, the depth it belongs at and its lines
// (never none). `centred`: lines after the first centred across the label. `depthMark`:
// the label sits just above its depth, with a line at the depth and never a leader.
struct Annotation {
    QString table;
    const Json* record = nullptr;
    double depth = 0;
    QStringList lines;
    bool strong = false;
    bool centred = false;
    bool depthMark = false;
};

// Named arguments of `place`; size and gap default to the page's text size and line gap.
// `leaders`: "far" (only labels moved more than 6 pt), "always", or anything else for none.
struct LogPlacing {
    std::optional<double> size{};
    std::optional<double> gap{};
    QString leaders = QStringLiteral("far");
    bool aboveEnd = true; // on a last or continuing sheet labels end above the data's end
    bool rewrapped = false;
    int smaller = 0; // shrinking steps taken so far
};

// The extent down the page of a water symbol and its date, which labels keep clear of.
struct LogWaterMark {
    double top = 0;
    double bottom = 0;
};

class SheetPage {
public:
    SheetPage(PdfGraphics& graphics, const LogSnapshot& snapshot, LogSheet sheet, const PdfImage* logo);

    PdfGraphics& graphics;
    const LogSnapshot& snapshot;
    const LogSheet sheet;
    const LogPageGeometry geometry;
    const PdfImage* const logo;

    std::vector<LogHitRegion> hits;
    QStringList issues;
    std::vector<LogDrawnText> drawnTexts;
    // (dx, dy, scale) while the header is drawn in its own scaled space.
    struct Transform {
        double dx = 0;
        double dy = 0;
        double scale = 1;
    };
    std::optional<Transform> headerTransform;
    // Run after every column is painted, in the order queued.
    std::vector<std::function<void()>> deferred;
    // Bottom depth of a description block to the y where its text ended.
    std::vector<std::pair<double, double>> descriptionEnds;

    // Paints the whole sheet, in the fixed order of the log.
    void paint();

    // --- record readers ---
    // `logNumber`, 0 when the value does not read.
    static double n(const Json& value);
    // "top_depth", else "depth".
    static double top(const Json& record);
    // The first present of "bottom_depth", "end_depth", "depth", "top_depth".
    static double bottom(const Json& record);
    // The record's rectangle in the column, cut to the sheet's data.
    QRectF interval(const QString& column, const Json& record) const;
    // The "options" of the family's first column of that key, or {}.
    const Json& options(const QString& column) const;
    // The page's text size.
    double size() const;
    // A whole number without decimals, another in its shortest form, "" for no number.
    static QString formatNumber(const Json& value);

    // --- drawing primitives ---
    void text(const QString& text, double x, double y, LogTextStyle style = {});
    double width(const QString& text, LogTextStyle style = {}) const;
    void centred(const QString& text, double x, double y, LogTextStyle style = {});
    void line(double x1, double y1, double x2, double y2, LogLineStyle style = {});
    // Fills or strokes the rectangle in the colour, then goes back to black.
    void rect(const QRectF& rectangle, const QColor& colour = Qt::black, bool fill = false, double weight = 0.45);
    // `wrapLogText` in the bold face when `strong`, else the regular face.
    QStringList wrap(const QString& text, double width, std::optional<double> fontSize = std::nullopt,
                     bool strong = false) const;
    // Greedy wrapping in the regular face that never breaks a word.
    QStringList words(const QString& text, double width, std::optional<double> fontSize = std::nullopt) const;
    // The size at which the text fits the width (no lower bound).
    double fitted(const QString& text, double width, double fontSize, bool slant = false) const;
    // The text wrapped at 4 pt and turned to read up the page, inside the rectangle.
    void rotated(const QString& text, const QRectF& rectangle);
    // One line turned to read up the page, centred in the rectangle, shrunk to fit down
    // to half its size.
    void centredRotated(const QString& text, const QRectF& rectangle, std::optional<double> fontSize = std::nullopt,
                        double inset = 0);
    // The wording with "{kind}", "{hole}", "{depth}", "{reason|stop}" and "{reason}" filled.
    QString say(const QString& wording, double depth, const QString& reason = {}) const;
    // A closed outline through the corners, filled or stroked.
    void polygon(const std::vector<QPointF>& corners, bool fill, double weight = 0.45);
    // A click region for the record; nothing for a record without "uuid".
    void hit(const QRectF& rectangle, const QString& table, const Json& record, std::optional<double> depth);
    // No text drawn so far overlaps the rectangle.
    bool clearOfText(const QRectF& rectangle) const;
    // The PDF's upward y of a sheet y.
    double py(double y) const;

    // --- texts of the sheet ---
    // A date or date-time in the template's date format (the region's without one);
    // a text that is no date is given back unchanged.
    QString date(const Json& value) const;
    // The hole's footnote, else the workspace's, else the template's.
    QString footnote() const;
    // Header text with its "{group.key}" and "{group.key|filter}" tokens filled.
    QString fill(const QString& text) const;
    std::optional<Json> token(const QString& name) const;
    // "E: …, N: … (grid)"; none without both easting and northing.
    std::optional<QString> coordinates() const;

    // --- header ---
    // The coded block (scaled from A4 onto other sizes) or the template's items.
    void header();
    void codedHeader();
    void headerItems();
    // The text in the regular face, wrapped and shrunk towards 4.9 pt to fit the
    // rectangle, cut at its edges.
    void block(const QString& text, const QRectF& rectangle);

    // --- column headings and depth axes ---
    void columnLabels();
    // The strength or spacing scale heading of the column.
    void scaleHeading(const QString& key, const LogHeading& heading, const QRectF& box);
    // Lines (split at line breaks) turned to read up the page, standing on the box's
    // bottom, each shrunk to the box's height.
    void footRotated(const QString& text, const QRectF& box, double fontSize);
    void ticks();
    void rlAxis();
    // A rule across the column at y that dips under any text in its way.
    void ruleAround(const QRectF& column, double y, LogLineStyle style = {});
    // A stratum's boundary style: "solid", "dashed" or none.
    std::optional<QString> rule(const Json& stratum) const;
    // The rule at the sheet's data end across the columns that carry no text.
    void endLine();

    // --- strata and the shared column tools ---
    // Graphic log, class, RL labels, descriptions and their boundaries, and moisture
    // and consistency from the strata; gives the y where the description text ended.
    double strata();
    // The records of the table that lie on the sheet, sorted by top depth when asked.
    std::vector<const Json*> onSheet(const QString& table, bool sorted) const;
    // Stacks the blocks down the column, each under the one before, with their rules
    // and click regions; gives the y below the last. `lead` defaults to the line gap.
    double stack(const QString& column, const std::vector<LogStackEntry>& entries, double indent = 0,
                 std::optional<double> lead = std::nullopt);
    // A rule across the rectangle at y0 that drops to y1 between the insets.
    void stepRule(const QRectF& rectangle, double y0, double y1, double inset, bool dashed = false);
    // The hatch of the pattern code over white, or over `ground` (a colour already
    // filled there) so that colour shows between the strokes.
    void pattern(const QRectF& rectangle, const QString& code, const Json* recipe = nullptr,
                 const std::optional<QString>& ground = std::nullopt);
    // A class cell of the column: solid grey, or stippled with the option "fill".
    void classFill(const QRectF& rectangle, const QString& column);
    double bandGap() const;

    // --- condition bands, methods and origins ---
    void conditionBands();
    void methods();
    void origins();
    // A vertical arrow over the interval with its label turned in a gap of the shaft;
    // heads where the interval ends and starts on this sheet.
    void arrow(const QRectF& rectangle, const QString& label, bool ends, bool starts);

    // --- groundwater, casing and returns ---
    void water();
    void casing();
    void returns();
    // Return bands in the water column, alike neighbours merged, labels clear of marks.
    void returnBands(const QRectF& column, const std::vector<LogWaterMark>& marks);

    // --- labels, samples, tests and laboratory values ---
    // Comments (and, on core sheets, defects first) labelled down the column.
    void annotations(const QString& column);
    // Sorts the labels by where they want to stand, places them down the column without
    // overlap (shrinking a crowded column up to three times) and draws them with their
    // leaders, depth lines and click regions.
    void place(std::vector<Annotation>& labels, const QRectF& column, LogPlacing placing = {});
    void samples();
    void sampleBlocks(const QRectF& column);
    QStringList sampleBlock(const QString& table, const Json& record) const;
    QString sampleCode(const Json& sampleType) const;
    void recovered(const QString& table, const Json& record);
    void pointLoads();
    void lab();
    void resistance();

    // --- core runs and rock mass columns ---
    // A run column: each core run's value of the field, stacked or turned up the column.
    void runs(const QString& column, const char* field);
    // Each run's loss ("4%", "LOSS") and, where clear of text, its bottom depth.
    void coreLoss();
    // Each defect as a line, a zone as a bracket.
    void visual();
    // Weathering bands, with "-" over core loss that no band covers.
    void weathering();
    // Strength bands over the class scale, and point loads marked on it.
    void strength();
    // Defect spacing bars; the trace or the fracture frequency when chosen.
    void spacing();
    // A stepped line of the spacing between neighbouring defects down to the final depth.
    void spacingTrace(const QRectF& column, const std::vector<double>& edges, double cellWidth);
    // Bars of fractures per metre on a scale of 0 to 20.
    void fractureFrequency(const QRectF& column);

    // --- depth ruler and ruling ---
    void ruler();
    void ruling();
    // Where a column draws its background grid, and whether it stops at the final depth.
    struct GridExtent {
        double top = 0;
        double bottom = 0;
        bool solid = false;
    };
    GridExtent grid(const QString& column) const;

private:
    void noteText(double x, double y, double width, double size, bool rotated = false);
    QPointF at(QPointF point) const;
    QRectF box(const QRectF& rectangle) const;
    // A line of text turned a quarter turn counter-clockwise about its start (x, y).
    void upward(const QString& text, double x, double y, double size);

    void groups();
    void mappingIssues();
    void coringNote();
    void endNote(double descriptionEnd);
    void frame();
};

} // namespace drelk
