#pragma once
// Content flowed down the pages of a PDF, laid out before anything is drawn, so that
// every page can carry its furniture with the page count ("Page 2 of 5"): spaces, rows
// of boxes that wrap, and tables whose header row starts every page they run onto.

#include <functional>
#include <vector>

namespace drelk {

class PdfDocument;
class PdfGraphics;

class PdfFlow {
public:
    // Draws a box with its top left corner at (x, y) in page coordinates (y upward).
    using Draw = std::function<void(PdfGraphics& graphics, double x, double y)>;
    struct Box {
        double width = 0;
        double height = 0;
        Draw draw;
    };
    // Draws the furniture of page `page` (from 1) of `count`.
    using Furniture = std::function<void(PdfGraphics& graphics, int page, int count)>;

    // The content area of every page, measured from the page's top edge downwards.
    PdfFlow(double pageWidth, double pageHeight, double left, double top, double width, double bottom);

    void space(double height);
    // Left to right with `gap` between boxes, wrapping into rows `rowGap` apart.
    void wrap(const std::vector<Box>& boxes, double gap, double rowGap);
    // The header, then the rows; a row that does not fit starts a new page under the
    // header again.
    void table(const Box& header, const std::vector<Box>& rows);

    int pageCount() const { return int(pages_.size()); }
    void draw(PdfDocument& document, const Furniture& furniture) const;

private:
    struct Placed {
        Box box;
        double x;
        double top;
    };
    void newPage();
    // Moves to a new page unless `height` fits below the current position.
    void makeRoom(double height);

    double pageWidth_, pageHeight_, left_, top_, width_, bottom_;
    double y_;
    std::vector<std::vector<Placed>> pages_;
};

} // namespace drelk
