#pragma once
// PDF graphics that keep what is drawn instead of writing it, in sheet coordinates
// (points from the page's top left, y down): stroked segments with their weight and
// dash, filled outlines with their colour, and lines of text with their face, size and
// whether they run up the page. And one sheet of a hole painted onto them.

#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_graphics.h"
#include "tests/support/qstring_printer.h"

#include <QColor>
#include <QTransform>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

namespace drelk_testing {

struct RecordedSegment {
    QPointF from;
    QPointF to;
    double weight = 0;
    bool dashed = false;
    QColor colour;
};

struct RecordedFill {
    std::vector<QPointF> corners;
    QColor colour;
};

struct RecordedText {
    QString text;
    drelk::PdfFace face = drelk::PdfFace::regular;
    double size = 0;
    QPointF at; // the baseline's start
    bool upward = false;
};

class RecordingGraphics : public drelk::PdfGraphics {
public:
    explicit RecordingGraphics(double pageHeight) : height_(pageHeight) {}

    std::vector<RecordedSegment> segments;
    std::vector<RecordedFill> fills;
    std::vector<RecordedText> texts;

    void saveContext() override { states_.push_back(state_); }
    void restoreContext() override
    {
        state_ = states_.back();
        states_.pop_back();
    }
    void setColor(const QColor& colour) override { state_.colour = colour; }
    void setLineWidth(double width) override { state_.weight = width; }
    void setLineDash(const std::vector<double>& pattern, double) override { state_.dashed = !pattern.empty(); }
    void transform(const QTransform& matrix) override { state_.matrix = matrix * state_.matrix; }

    void moveTo(double x, double y) override { path_.push_back({at(x, y)}); }
    void lineTo(double x, double y) override { path_.back().push_back(at(x, y)); }
    void curveTo(double, double, double, double, double x3, double y3) override { lineTo(x3, y3); }
    void closePath() override { path_.back().push_back(path_.back().front()); }
    void drawRect(double x, double y, double width, double height) override
    {
        moveTo(x, y);
        lineTo(x + width, y);
        lineTo(x + width, y + height);
        lineTo(x, y + height);
        closePath();
    }
    void drawEllipse(double cx, double cy, double rx, double ry) override { drawRect(cx - rx, cy - ry, 2 * rx, 2 * ry); }
    void fillPath() override
    {
        for (const auto& part : path_)
            fills.push_back({part, state_.colour});
        path_.clear();
    }
    void strokePath() override
    {
        for (const auto& part : path_)
            for (size_t i = 1; i < part.size(); ++i)
                segments.push_back({part[i - 1], part[i], state_.weight, state_.dashed, state_.colour});
        path_.clear();
    }
    void clipPath() override { path_.clear(); }
    void drawString(drelk::PdfFace face, double size, const QString& text, double x, double y) override
    {
        texts.push_back({text, face, size, at(x, y), std::abs(state_.matrix.m12()) > 0.5});
    }
    void drawImage(const drelk::PdfImage&, double, double, double, double) override {}

    // The texts drawn, in order.
    QStringList textList() const
    {
        QStringList found;
        for (const RecordedText& t : texts)
            found << t.text;
        return found;
    }
    // The segments lying wholly inside the rectangle (with a little to spare).
    std::vector<RecordedSegment> segmentsIn(const QRectF& area) const
    {
        std::vector<RecordedSegment> found;
        const QRectF wide = area.adjusted(-0.05, -0.05, 0.05, 0.05);
        for (const RecordedSegment& s : segments)
            if (wide.contains(s.from) && wide.contains(s.to))
                found.push_back(s);
        return found;
    }
    // The texts whose baseline starts inside the rectangle.
    std::vector<RecordedText> textsIn(const QRectF& area) const
    {
        std::vector<RecordedText> found;
        for (const RecordedText& t : texts)
            if (area.contains(t.at))
                found.push_back(t);
        return found;
    }

private:
    struct State {
        QColor colour = Qt::black;
        double weight = 0;
        bool dashed = false;
        QTransform matrix;
    };
    QPointF at(double x, double y) const
    {
        const QPointF p = state_.matrix.map(QPointF(x, y));
        return {p.x(), height_ - p.y()};
    }

    double height_;
    State state_;
    std::vector<State> states_;
    std::vector<std::vector<QPointF>> path_;
};

// Borehole BH1 of the final depth, drawn at 10 m a sheet.
inline kit::Json tenMetreSheets(double finalDepth)
{
    return {{"identifier", "BH1"}, {"final_depth", finalDepth}, {"borehole_data", {{"depth_per_sheet", 10}}}};
}

// One sheet of a hole with the given records, painted (or not) onto recording graphics.
struct RecordedSheet {
    RecordedSheet(kit::Json hole, kit::Json records, int sheetIndex = 0,
                  drelk::LogTemplatePtr logTemplate = drelk::LogTemplate::as1726(),
                  kit::Json project = kit::Json::object(), kit::Json reference = kit::Json::object())
        : snapshot(std::move(hole), {}, std::move(project), std::move(records), std::move(reference),
                   std::move(logTemplate)),
          graphics(snapshot.logTemplate->page.height),
          page(graphics, snapshot, snapshot.plan().sheets().at(size_t(sheetIndex)), nullptr)
    {
    }
    drelk::LogSnapshot snapshot;
    RecordingGraphics graphics;
    drelk::SheetPage page;
};

// The texts drawn inside one column of the sheet, in drawing order.
inline QStringList textsIn(const RecordedSheet& one, const QString& column)
{
    QStringList out;
    for (const auto& t : one.graphics.textsIn(one.page.geometry.column(column)))
        out << t.text;
    return out;
}

} // namespace drelk_testing
