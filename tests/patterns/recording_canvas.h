#pragma once
// A pattern canvas that records each call, with the drawing area in force at the time.

#include "patterns/pattern_canvas.h"
#include "patterns/pattern_path.h"

#include <QRectF>
#include <stdexcept>
#include <string>
#include <vector>

struct CanvasOp {
    std::string name; // save, restore, clip, rect, line, path, circle, oval
    QRectF rect;      // clip, rect, oval
    QPointF a, b;     // line ends; circle centre in a
    double radius = 0;
    patterns::Paint paint;
    patterns::PatternPath path;
    QRectF area; // the intersection of the clips in force
};

class RecordingCanvas : public patterns::PatternCanvas {
public:
    std::vector<CanvasOp> ops;
    int depth = 0;

    void save() override
    {
        areas_.push_back(areas_.empty() ? QRectF(-1e9, -1e9, 2e9, 2e9) : areas_.back());
        ++depth;
        push(op("save"));
    }
    void restore() override
    {
        if (areas_.empty())
            throw std::logic_error("restore without save");
        areas_.pop_back();
        --depth;
        push(op("restore"));
    }
    void clipRect(const QRectF& rect) override
    {
        if (areas_.empty())
            throw std::logic_error("clip outside a save");
        areas_.back() = areas_.back().intersected(rect);
        CanvasOp clip = op("clip");
        clip.rect = rect;
        push(clip);
    }
    void drawRect(const QRectF& rect, const patterns::Paint& paint) override
    {
        CanvasOp r = op("rect", paint);
        r.rect = rect;
        push(r);
    }
    void drawLine(QPointF from, QPointF to, const patterns::Paint& paint) override
    {
        CanvasOp line = op("line", paint);
        line.a = from;
        line.b = to;
        push(line);
    }
    void drawPath(const patterns::PatternPath& path, const patterns::Paint& paint) override
    {
        CanvasOp p = op("path", paint);
        p.path = path;
        push(p);
    }
    void drawCircle(QPointF centre, double radius, const patterns::Paint& paint) override
    {
        CanvasOp circle = op("circle", paint);
        circle.a = centre;
        circle.radius = radius;
        push(circle);
    }
    void drawOval(const QRectF& rect, const patterns::Paint& paint) override
    {
        CanvasOp oval = op("oval", paint);
        oval.rect = rect;
        push(oval);
    }
    void translate(double, double) override { throw std::logic_error("translate"); }
    void scale(double, double) override { throw std::logic_error("scale"); }
    void drawImageRect(const QImage&, const QRectF&, const QRectF&) override { throw std::logic_error("image"); }

    // The marks: every drawing call except the background fill and the border.
    std::vector<CanvasOp> marks() const
    {
        std::vector<CanvasOp> found;
        for (const CanvasOp& op : ops) {
            if (op.name == "save" || op.name == "restore" || op.name == "clip" || op.area.isNull())
                continue;
            found.push_back(op);
        }
        return found;
    }

private:
    static CanvasOp op(const char* name, const patterns::Paint& paint = {})
    {
        CanvasOp made;
        made.name = name;
        made.paint = paint;
        return made;
    }
    // Calls outside every save (background and border) have a null area.
    void push(CanvasOp made)
    {
        made.area = areas_.empty() ? QRectF() : areas_.back();
        ops.push_back(std::move(made));
    }
    std::vector<QRectF> areas_;
};
