/*
 * Builds a PDF in two passes. First cairo draws the pages and streams its output into a byte array
 * held by the document's state; then, on save, qpdf reads those bytes back, corrects the glyph
 * widths and adds the outline. One page is open at a time: starting another emits it and destroys
 * its graphics object. Saving closes the document, and later changes throw.
 */
#include "app/log/pdf/pdf_document.h"

#include "app/log/pdf/pdf_glyph_widths.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/pdf/pdf_image.h"
#include "core/src/json_values.h"

#include <QColor>
#include <QTransform>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace drelk {

namespace {

// Serves both contexts and surfaces, as the two report the same status type.
void checkCairo(cairo_status_t status)
{
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("PDF could not be drawn: ") + cairo_status_to_string(status));
}

// False for NaN and the infinities as well as for zero and negative values.
bool positive(double value) { return std::isfinite(value) && value > 0; }

// One page: cairo's user space is turned so that y runs up from the page's bottom.
class CairoGraphics final : public PdfGraphics {
public:
    CairoGraphics(cairo_surface_t* surface, double height)
        : cr_(cairo_create(surface))
    {
        // Together these map user (x, y) to (x, height - y) in cairo's downward space: on a page
        // 800 high, y = 0 lands at 800, the bottom edge, and y = 800 at 0. The translation must
        // come first, or it would be flipped too.
        cairo_translate(cr_, 0, height);
        cairo_scale(cr_, 1, -1);
        cairo_set_line_width(cr_, 1);
        cairo_font_options_t* options = cairo_font_options_create();
        // Hinting would round advances and outlines to a pixel grid, and the glyphs would no
        // longer fit the widths measured elsewhere. The context takes its own copy of the options,
        // so they can be destroyed right away.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cr_, options);
        cairo_font_options_destroy(options);
    }
    ~CairoGraphics() override { cairo_destroy(cr_); }

    // Emits the page; the graphics are not used afterwards.
    void showPage()
    {
        // A cairo context keeps its first error and ignores later drawing, so a failure anywhere
        // on the page comes to light here. The second check covers emitting the page itself.
        checkCairo(cairo_status(cr_));
        cairo_show_page(cr_);
        checkCairo(cairo_status(cr_));
    }

    void saveContext() override
    {
        cairo_save(cr_);
        ++depth_;
    }
    void restoreContext() override
    {
        // An unmatched cairo_restore would put the context into its lasting error state and spoil
        // the page; the depth count turns it into an exception at the faulty call.
        if (depth_ == 0)
            throw std::logic_error("PDF graphics state restored without a save.");
        cairo_restore(cr_);
        --depth_;
    }
    void setColor(const QColor& colour) override
    {
        cairo_set_source_rgb(cr_, colour.redF(), colour.greenF(), colour.blueF());
    }
    void setLineWidth(double width) override { cairo_set_line_width(cr_, width); }
    void setLineDash(const std::vector<double>& pattern, double phase) override
    {
        // Cairo would answer a negative length or an all-zero pattern with a lasting context
        // error, so both are caught before the call. An empty pattern also has total 0 but is let
        // through, since it switches dashing off.
        double total = 0;
        for (double length : pattern) {
            if (!std::isfinite(length) || length < 0)
                throw std::invalid_argument("Dash lengths must be finite and not negative.");
            total += length;
        }
        if (!pattern.empty() && total <= 0)
            throw std::invalid_argument("Dash lengths must not all be zero.");
        cairo_set_dash(cr_, pattern.data(), int(pattern.size()), phase);
    }
    void transform(const QTransform& m) override
    {
        // A singular matrix, such as a scale by 0, would also leave the context in error.
        if (!m.isInvertible())
            throw std::invalid_argument("PDF transform must be invertible.");
        cairo_matrix_t matrix;
        // Both libraries multiply row vectors, so the elements go over in the same order: x' = m11
        // x + m21 y + dx and y' = m12 x + m22 y + dy.
        cairo_matrix_init(&matrix, m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy());
        cairo_transform(cr_, &matrix);
    }

    void moveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
    void lineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
    }
    void closePath() override { cairo_close_path(cr_); }
    void drawRect(double x, double y, double width, double height) override
    {
        cairo_rectangle(cr_, x, y, width, height);
    }
    void drawEllipse(double cx, double cy, double rx, double ry) override
    {
        // Four cubic quarters; unlike a scaled arc this also holds for a zero radius.
        constexpr double k = 0.5522847498307936;
        // Starts at the rightmost point and runs through top, left and bottom. Each quarter's
        // control points lie k times the radius along the tangents: with rx = 10 the first curve
        // leaves (cx + 10, cy) and reaches the top from cx + 5.52. A radius of zero merely
        // flattens the curves, whereas scaling an arc by 0 would give a singular matrix.
        cairo_new_sub_path(cr_);
        cairo_move_to(cr_, cx + rx, cy);
        cairo_curve_to(cr_, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
        cairo_curve_to(cr_, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
        cairo_curve_to(cr_, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
        cairo_curve_to(cr_, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
        cairo_close_path(cr_);
    }
    void fillPath() override { cairo_fill(cr_); }
    void strokePath() override { cairo_stroke(cr_); }
    void clipPath() override { cairo_clip(cr_); }

    void drawString(PdfFace face, double size, const QString& text, double x, double y) override
    {
        // An unusable size draws nothing instead of failing, as does empty text.
        if (!positive(size) || text.isEmpty())
            return;
        const PdfGlyphRun run = pdfGlyphRun(face, text);
        std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
        std::vector<cairo_text_cluster_t> clusters(run.glyphs.size());
        double pen = x;
        // The pen moves by the unrounded advance: 0.5 em at size 10 moves it 5 points. Each
        // cluster ties one glyph to the UTF-8 bytes of its character, which lets a viewer copy the
        // text; the cluster lengths must add up to the whole of run.utf8 or cairo reports an
        // error.
        for (size_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i] = cairo_glyph_t{run.glyphs[i], pen, y};
            clusters[i] = cairo_text_cluster_t{run.utf8Lengths[i], 1};
            pen += run.advances[i] * size;
        }
        cairo_set_font_face(cr_, pdfCairoFace(face));
        // The user space runs upward, so the font matrix turns the glyphs upright again.
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, size, 0, 0, -size, 0, 0);
        cairo_set_font_matrix(cr_, &matrix);
        cairo_show_text_glyphs(cr_, run.utf8.constData(), int(run.utf8.size()), glyphs.data(), int(glyphs.size()),
                               clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
    }

    void drawImage(const PdfImage& image, double x, double y, double width, double height) override
    {
        if (!positive(width) || !positive(height) || !std::isfinite(x) || !std::isfinite(y))
            return;
        cairo_save(cr_);
        // Image rows run downward, so the origin moves to the rectangle's top edge and y is
        // flipped back. A 200 by 100 image drawn 50 by 25 gets the scales 0.25 and -0.25. The
        // surrounding save and restore also bring back the text and fill colour, which the image
        // replaces as cairo's source.
        cairo_translate(cr_, x, y + height);
        cairo_scale(cr_, width / image.width(), -height / image.height());
        cairo_set_source_surface(cr_, image.surface(), 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

private:
    cairo_t* cr_;
    int depth_ = 0;
};

struct Bookmark {
    QString title;
    int page;
};

// Cairo's stream callback, called with successive chunks of output. The closure is State::bytes,
// whose address holds because the state lives on the heap.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

// The outline: one item per bookmark, each with a destination [page /Fit].
void addOutline(QPDF& pdf, const std::vector<Bookmark>& bookmarks)
{
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    std::vector<QPDFObjectHandle> items;
    for (const Bookmark& bookmark : bookmarks) {
        // Items are indirect objects because parent and siblings refer to one another, which only
        // references can express.
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(kit::toStdString(bookmark.title)));
        item.replaceKey("/Parent", outlines);
        QPDFObjectHandle destination = QPDFObjectHandle::newArray();
        destination.appendItem(pages.at(size_t(bookmark.page)).getObjectHandle());
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        item.replaceKey("/Dest", destination);
        if (!items.empty()) {
            item.replaceKey("/Prev", items.back());
            items.back().replaceKey("/Next", item);
        }
        items.push_back(item);
    }
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    // The list is flat, so the count is simply the number of items; being positive, it marks the
    // outline as open.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(int(items.size())));
    pdf.getRoot().replaceKey("/Outlines", outlines);
}

// cairo's output with exact glyph widths and the outline.
QByteArray finished(const QByteArray& bytes, const std::vector<Bookmark>& bookmarks)
{
    QPDF pdf;
    // QPDF reads from this memory without copying it, so the bytes must outlive the pdf object.
    pdf.processMemoryFile("document.pdf", bytes.constData(), size_t(bytes.size()));
    setExactGlyphWidths(pdf);
    if (!bookmarks.empty())
        addOutline(pdf, bookmarks);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

struct PdfDocument::State {
    QByteArray bytes; // cairo's output so far
    cairo_surface_t* surface = nullptr;
    std::unique_ptr<CairoGraphics> page;
    int pages = 0;
    PdfInfo info;
    std::vector<Bookmark> bookmarks;
    bool saved = false;

    ~State()
    {
        // The page's context holds a reference to the surface and has to go first. Destroying the
        // surface may make cairo write its remaining output, which is still possible here because
        // bytes outlives the destructor's body.
        page.reset();
        if (surface)
            cairo_surface_destroy(surface);
    }
    void open() const
    {
        if (saved)
            throw std::logic_error("The PDF document has been saved already.");
    }
};

PdfDocument::PdfDocument() : state_(std::make_unique<State>()) {}

PdfDocument::~PdfDocument() = default;

void PdfDocument::setInfo(const PdfInfo& info)
{
    state_->open();
    state_->info = info;
}

PdfGraphics& PdfDocument::addPage(double width, double height)
{
    State& s = *state_;
    s.open();
    // Checked before anything changes, so a bad size leaves the current page open for drawing.
    if (!positive(width) || !positive(height))
        throw std::invalid_argument("Page width and height must be positive.");
    if (!s.surface) {
        s.surface = cairo_pdf_surface_create_for_stream(appendBytes, &s.bytes, width, height);
        checkCairo(cairo_surface_status(s.surface));
    } else {
        s.page->showPage();
        s.page.reset();
        // The new size must be set after the old page is emitted and before the next is drawn on,
        // or it would apply to the wrong page.
        cairo_pdf_surface_set_size(s.surface, width, height);
    }
    s.page = std::make_unique<CairoGraphics>(s.surface, height);
    ++s.pages;
    return *s.page;
}

int PdfDocument::pageCount() const { return state_->pages; }

void PdfDocument::addBookmark(const QString& title, int page)
{
    state_->open();
    // The page must already have been added: with three pages, 0 to 2 are accepted. Looking the
    // page up while saving relies on this.
    if (page < 0 || page >= state_->pages)
        throw std::out_of_range("A bookmark must point to a page of the document.");
    state_->bookmarks.push_back(Bookmark{title, page});
}

QByteArray PdfDocument::save()
{
    State& s = *state_;
    s.open();
    if (s.pages == 0)
        throw std::logic_error("A PDF document needs at least one page.");
    const std::pair<cairo_pdf_metadata_t, const QString*> entries[] = {
        {CAIRO_PDF_METADATA_TITLE, &s.info.title},
        {CAIRO_PDF_METADATA_CREATOR, &s.info.creator},
        {CAIRO_PDF_METADATA_SUBJECT, &s.info.subject},
        {CAIRO_PDF_METADATA_KEYWORDS, &s.info.keywords},
    };
    // Empty entries are left out, so they do not appear in the file as blank values.
    for (const auto& [key, text] : entries) {
        if (!text->isEmpty())
            cairo_pdf_surface_set_metadata(s.surface, key, text->toUtf8().constData());
    }
    // The last page is shown explicitly so that a blank one is kept too.
    s.page->showPage();
    s.page.reset();
    // Set before finishing, so the document stays closed even if a later step throws.
    s.saved = true;
    cairo_surface_finish(s.surface);
    // The status is read while the surface exists but checked after it is released, so an error
    // does not leak it. The bytes are complete only once the surface has finished.
    const cairo_status_t status = cairo_surface_status(s.surface);
    cairo_surface_destroy(s.surface);
    s.surface = nullptr;
    checkCairo(status);
    return finished(s.bytes, s.bookmarks);
}

} // namespace drelk
