/*
 * Places boxes on pages held in memory and draws them only at the end. Wrapped rows, tables and
 * spaces move one shared cursor, y_, down the last page, so content lands in the order of the
 * calls. Drawing comes last, because the page count given to the furniture is that of the pages
 * laid out by then.
 */
#include "app/log/summary/pdf_flow.h"

#include "app/log/pdf/pdf_document.h"

#include <algorithm>

namespace drelk {

PdfFlow::PdfFlow(double pageWidth, double pageHeight, double left, double top, double width, double bottom)
    : pageWidth_(pageWidth), pageHeight_(pageHeight), left_(left), top_(top), width_(width), bottom_(bottom), y_(top)
{
    pages_.emplace_back();
}

void PdfFlow::newPage()
{
    pages_.emplace_back();
    y_ = top_;
}

void PdfFlow::makeRoom(double height)
{
    // A box taller than a page goes at the top of its own page.
    if (y_ + height > bottom_ && y_ > top_)
        newPage();
}

void PdfFlow::space(double height)
{
    y_ = std::min(y_ + height, bottom_);
}

void PdfFlow::wrap(const std::vector<Box>& boxes, double gap, double rowGap)
{
    double x = left_;
    double rowHeight = 0;
    for (const Box& box : boxes) {
        // The first test spares the box that opens a row, so one wider than the area is placed
        // without an empty row before it.
        if (x > left_ && x + box.width > left_ + width_) {
            y_ += rowHeight + rowGap;
            x = left_;
            rowHeight = 0;
        }
        if (x == left_)
            makeRoom(box.height);
        pages_.back().push_back({box, x, y_});
        rowHeight = std::max(rowHeight, box.height);
        x += box.width + gap;
    }
    y_ += rowHeight;
}

void PdfFlow::table(const Box& header, const std::vector<Box>& rows)
{
    // Asks for the header and first row together, so that the header is not left alone at the foot
    // of a page.
    makeRoom(header.height + (rows.empty() ? 0 : rows.front().height));
    pages_.back().push_back({header, left_, y_});
    y_ += header.height;
    for (const Box& row : rows) {
        if (y_ + row.height > bottom_) {
            newPage();
            pages_.back().push_back({header, left_, y_});
            y_ += header.height;
        }
        pages_.back().push_back({row, left_, y_});
        y_ += row.height;
    }
}

void PdfFlow::draw(PdfDocument& document, const Furniture& furniture) const
{
    const int count = pageCount();
    for (int page = 0; page < count; ++page) {
        // Tops run downwards and PDF y upwards: a top of 100 on a page 800 high is drawn at 700.
        PdfGraphics& graphics = document.addPage(pageWidth_, pageHeight_);
        furniture(graphics, page + 1, count);
        for (const Placed& placed : pages_[size_t(page)])
            placed.box.draw(graphics, placed.x, pageHeight_ - placed.top);
    }
}

} // namespace drelk
