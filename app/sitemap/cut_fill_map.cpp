/*
 * Turns a grid of level differences into colour classes and a picture. The larger of the two
 * extremes fixes one step for both sides, so cut and fill are graded on the same scale. The class
 * list then decides each cell's colour; its order, deepest fill to deepest cut, lets a value
 * beyond every class fall back to an end of the list.
 */
#include "app/sitemap/cut_fill_map.h"

#include <array>
#include <cmath>

namespace drelk {
namespace {

constexpr double deadBand = 0.05;
constexpr int classesPerSide = 5;

constexpr std::array<QRgb, classesPerSide> fillColours {0xFFC6DBEF, 0xFF9ECAE1, 0xFF4292C6, 0xFF2171B5, 0xFF08306B};
constexpr std::array<QRgb, classesPerSide> cutColours {0xFFFDD0A2, 0xFFFDAE6B, 0xFFF16913, 0xFFD94801, 0xFF8C2D04};

// The smallest round step (1, 2, 2.5 or 5 times a power of ten) at least x; 1 for x not
// above 0.
double nice(double x)
{
    if (!(x > 0))
        return 1;
    // The power of ten at or below x: 0.37 gives 0.1, and the first step that reaches it is 0.5.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    for (double step : {1.0, 2.0, 2.5, 5.0})
        if (step * p >= x)
            return step * p;
    return 10 * p;
}

// One side's classes, shallow to deep. A class whose upper limit does not pass the dead
// band would be empty or inverted, so the side starts at its first one that does.
std::vector<CutFillClass> side(double extreme, double sign, double step, const std::array<QRgb, classesPerSide>& colours)
{
    std::vector<CutFillClass> classes;
    // The step is at least a fifth of the larger extreme, so the extreme wins here only when
    // rounding leaves five steps just short.
    const double top = std::max(classesPerSide * step, extreme);
    for (int i = 0; i < classesPerSide && i * step < extreme; ++i) {
        const double upper = i == classesPerSide - 1 ? top : (i + 1) * step;
        if (upper <= deadBand)
            continue;
        // The colour goes by depth, not by place in the list. With a step of 0.02 and an extreme
        // of 0.07, the first class kept is the third, 0.05 to 0.06.
        classes.push_back({.colour = QColor::fromRgba(colours[i]),
                           .from = std::max(i * step, deadBand) * sign,
                           .to = upper * sign});
    }
    return classes;
}

} // namespace

std::vector<CutFillClass> cutFillClasses(const CutFillGrid& grid)
{
    const auto [cut, fill] = grid.extremes();
    const double largest = std::max(cut, fill);
    if (!(largest > deadBand))
        return {};
    const double step = nice(largest / classesPerSide);
    std::vector<CutFillClass> fillSide = side(fill, -1, step, fillColours);
    std::vector<CutFillClass> classes(fillSide.rbegin(), fillSide.rend());
    for (CutFillClass& c : side(cut, 1, step, cutColours))
        classes.push_back(c);
    return classes;
}

std::optional<CutFillClass> cutFillClassOf(const std::vector<CutFillClass>& classes, double value)
{
    if (std::abs(value) < deadBand || value == 0 || classes.empty())
        return std::nullopt;
    // Neighbouring classes share a limit, and the first match wins: the shallower class for cut,
    // the deeper one for fill.
    for (const CutFillClass& c : classes)
        if (value >= std::min(c.from, c.to) && value <= std::max(c.from, c.to))
            return c;
    return value > 0 ? classes.back() : classes.front();
}

QImage cutFillImage(const CutFillGrid& grid, const std::vector<CutFillClass>& classes)
{
    const int width = std::max(grid.columns, 1), height = std::max(grid.rows, 1);
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    // The loop below reads cells through a raw pointer, so a grid with too few of them gives a
    // clear image.
    if (classes.empty() || grid.cells.size() < size_t(grid.columns) * size_t(std::max(grid.rows, 0)))
        return image;
    for (int row = 0; row < grid.rows; ++row) {
        uchar* line = image.scanLine(height - 1 - row);
        const std::optional<double>* cells = grid.cells.data() + size_t(row) * size_t(grid.columns);
        for (int column = 0; column < grid.columns; ++column) {
            if (!cells[column])
                continue;
            const auto c = cutFillClassOf(classes, *cells[column]);
            if (!c)
                continue;
            uchar* pixel = line + 4 * column;
            pixel[0] = uchar(c->colour.red());
            pixel[1] = uchar(c->colour.green());
            pixel[2] = uchar(c->colour.blue());
            pixel[3] = 255;
        }
    }
    return image;
}

CutFillMap CutFillMap::build(std::optional<std::vector<QPointF>> boundary, CutFillGrid grid, QString title)
{
    // Classes and image are made before the grid is moved into the result.
    std::vector<CutFillClass> classes = cutFillClasses(grid);
    QImage image = cutFillImage(grid, classes);
    return {.title = std::move(title),
            .grid = std::move(grid),
            .image = std::move(image),
            .classes = std::move(classes),
            .boundary = std::move(boundary)};
}

} // namespace drelk
