#pragma once
// The printable quick section sheet: the holes as symbolic hatched columns at their
// true chainage and RL, groundwater markers, surface profiles, the chainage and RL grid,
// the legend, notes, title block and footer, drawn in sheet points on an A3 or A4
// landscape page at the scales of the settings. It holds no state between paints.

#include "app/log/sections/quick/quick_section_settings.h"
#include "app/log/sections/section_stick.h"
#include "app/log/sections/surface_line.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QColor;
class QImage;
class QPainter;

namespace drelk {

class Reference;

// What one sheet shows.
struct QuickSectionSheet {
    QuickSectionSettings settings{kit::Json::object()};
    std::vector<SectionStick> sticks{}; // in drawing order
    QString title{};
    QString projectName{};
    QString projectNumber{};
    QString client{};
    QString location{};
    QStringList extraNotes{};        // after the user's notes, such as the holes left out
    const QImage* logo = nullptr;    // not owned; none draws the maker's name
    std::vector<SurfaceLine> surfaceLines{};
};

// Options of one text of the sheet.
struct SheetText {
    bool bold = false;
    bool centre = false;
    int lines = 1;
    double size = 8;
    double width = 400;
};

class QuickSectionPainter {
public:
    // The reference must outlive the painter.
    QuickSectionPainter(const Reference& reference, QuickSectionSheet sheet);

    const QuickSectionSheet& sheet() const { return sheet_; }

    // Draws the sheet so that the paper fills `size`.
    void paint(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const QuickSectionPainter&) const { return true; }

    // The sorted distinct pattern codes of every stratum; "unknown" for one without.
    QStringList legends() const;
    // The reference's ground pattern of the code drawn into the rectangle, bordered.
    void pattern(QPainter& canvas, const QRectF& rect, const std::optional<QString>& code) const;
    // Dashes of `dash` and gaps of half that through the points, 0.9 wide.
    static void dashed(QPainter& canvas, const std::vector<QPointF>& points, const QColor& colour, double dash = 6);
    static void line(QPainter& canvas, QPointF from, QPointF to, const QColor& colour, double width = 0.4);
    // The text in the sheet font and ink, wrapped to the width and cut after the line
    // limit with "…", its top left at the position (moved left by half its width when
    // centred).
    static void text(QPainter& canvas, const QString& words, QPointF at, const SheetText& options = {});

private:
    QString legendName(const QString& code) const;
    void cell(QPainter& canvas, const QString& label, const QString& value, double x, double y, double width) const;

    const Reference& reference_;
    QuickSectionSheet sheet_;
};

} // namespace drelk
