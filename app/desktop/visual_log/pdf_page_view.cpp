/*
 * Renders a PDF to images off the UI thread and shows them as a scrolling column of pages. show
 * starts a load, load swaps in the finished images, and layoutPages then sizes the canvas so that
 * goToPage has a range to scroll in. Painting, hit testing and scroll tracking all take page
 * positions from pageRect, so they agree at any width. Page numbers start at 1, while pages_ is
 * indexed from 0.
 */
#include "app/desktop/visual_log/pdf_page_view.h"

#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCoroFuture>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QtConcurrentRun>
#include <poppler-qt6.h>
#include <algorithm>

namespace drelk {

namespace {

constexpr int margin = 12;
// A PDF point is 1/72 inch, so 144 dpi gives two image pixels per point: a page 300 points wide
// becomes an image 600 pixels wide. The painter then scales the image to the page's rectangle.
constexpr double renderDpi = 144;

struct Rendered {
    std::vector<std::pair<QSizeF, QImage>> pages;
};

// Every page of the PDF as an image; none when it does not open.
Rendered renderPages(const QByteArray& bytes)
{
    Rendered rendered;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    // A document that still needs a password counts as one that does not open and gives no pages.
    if (!document || document->isLocked())
        return rendered;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        // A page that cannot be loaded is left out, so the pages after it move up one number in
        // the view.
        if (!page)
            continue;
        rendered.pages.emplace_back(page->pageSizeF(), page->renderToImage(renderDpi, renderDpi));
    }
    return rendered;
}

} // namespace

class PdfPageView::Canvas : public QWidget {
public:
    explicit Canvas(PdfPageView& view) : QWidget(&view), view_(view) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kit::mixColour(kit::themePaper(this), kit::themeLine(this), 0.5));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int page = 1; page <= view_.pageCount(); ++page) {
            const QRectF r = view_.pageRect(page);
            painter.fillRect(r.translated(0, 2), QColor(0, 0, 0, 40));
            painter.fillRect(r, Qt::white);
            painter.drawImage(r, view_.pages_[size_t(page - 1)].image);
            if (view_.overlay) {
                // The overlay may change the pen, transform or clipping; restoring the painter
                // keeps that from reaching the next page.
                painter.save();
                view_.overlay(painter, page, r);
                painter.restore();
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position().toPoint(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release less than 4 pixels (across plus down) from the press is a click: 2 across and
        // 1 down passes, 2 and 2 is already a drag. The point is mapped to the viewport, which is
        // what hitTest expects.
        if (event->button() == Qt::LeftButton && (event->position().toPoint() - pressed_).manhattanLength() < 4)
            emit view_.tapped(mapTo(view_.viewport(), event->position().toPoint()));
    }

private:
    PdfPageView& view_;
    QPoint pressed_;
};

PdfPageView::PdfPageView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(*this))
{
    setWidget(canvas_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
}

void PdfPageView::show(const QByteArray& bytes, const QString& source, int startPage)
{
    if (source == source_)
        return;
    source_ = source;
    wanted_ = startPage;
    // Each load takes a new number, by which an earlier one still rendering finds out that it has
    // been overtaken.
    kit::runDetached(load(this, ++load_, bytes), "page view");
}

// Static, with a guarded pointer in place of this, because the view may be destroyed while the
// worker renders. The bytes are taken by value so that they outlive the caller's.
QCoro::Task<> PdfPageView::load(QPointer<PdfPageView> self, int load, QByteArray bytes)
{
    QFuture<Rendered> rendering = QtConcurrent::run(renderPages, bytes);
    Rendered rendered = co_await std::move(rendering);
    // Nothing of the view may be touched before this check. A result whose number is no longer the
    // latest belongs to an earlier source and is dropped.
    if (!self || load != self->load_)
        co_return;
    self->pages_.clear();
    for (auto& [points, image] : rendered.pages)
        self->pages_.push_back({points, std::move(image)});
    self->ready_ = true;
    self->layoutPages();
    // Page 0 does not exist, so the start page differs from the current one and pageChanged goes
    // out even for page 1.
    self->current_ = 0;
    self->goToPage(self->wanted_);
    emit self->readied();
}

void PdfPageView::goToPage(int page)
{
    // Kept before the ready check, so a page asked for during a load is where load goes when it
    // finishes.
    wanted_ = page;
    // std::clamp needs a lower bound no greater than the upper, so an empty document must not get
    // past here.
    if (!ready_ || pages_.empty())
        return;
    page = std::clamp(page, 1, pageCount());
    // Moving the bar can run followScroll at once, which goes by the middle of the view. The lines
    // below then make the requested page the current one, also when the bar cannot scroll far
    // enough to bring it to the top.
    verticalScrollBar()->setValue(int(pageRect(page).top()) - margin);
    if (page != current_) {
        current_ = page;
        emit pageChanged(page);
    }
    canvas_->update();
}

// Adds up the heights of the pages before it. In a viewport 624 wide the pages are 600 wide; with
// pages of 300 by 400 points each is 800 high, so page 1 starts at 12 and page 2 at 12 + 800 + 12
// = 824. A number out of range gives an empty rectangle.
QRectF PdfPageView::pageRect(int page) const
{
    const double width = std::max(200, viewport()->width() - 2 * margin);
    double top = margin;
    for (int i = 1; i <= pageCount(); ++i) {
        const QSizeF& points = pages_[size_t(i - 1)].points;
        const double height = points.width() > 0 ? width * points.height() / points.width() : 0;
        if (i == page)
            return {double(margin), top, width, height};
        top += height + margin;
    }
    return {};
}

double PdfPageView::scaleOf(int page) const
{
    const QSizeF& points = pages_.at(size_t(page - 1)).points;
    return points.width() > 0 ? pageRect(page).width() / points.width() : 1;
}

std::optional<PdfPageView::Hit> PdfPageView::hitTest(QPoint viewportPoint) const
{
    const QPointF at = canvas_->mapFrom(viewport(), viewportPoint);
    for (int page = 1; page <= pageCount(); ++page) {
        const QRectF r = pageRect(page);
        if (!r.contains(at))
            continue;
        const double scale = scaleOf(page);
        const double height = pages_[size_t(page - 1)].points.height();
        // PDF coordinates rise from the bottom, canvas coordinates fall from the top, hence the
        // subtraction. On a page 400 points high at scale 2, a point 50 pixels right and 100 down
        // gives (25, 350).
        return Hit{page, QPointF((at.x() - r.left()) / scale, height - (at.y() - r.top()) / scale)};
    }
    return std::nullopt;
}

void PdfPageView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutPages();
}

void PdfPageView::layoutPages()
{
    const QRectF last = pageCount() > 0 ? pageRect(pageCount()) : QRectF();
    // The canvas is at least as high as the viewport, so the background fills the view when there
    // are few pages or none.
    canvas_->resize(viewport()->width(), std::max(viewport()->height(), int(last.bottom()) + margin));
    canvas_->update();
}

void PdfPageView::followScroll()
{
    if (!ready_)
        return;
    const double middle = verticalScrollBar()->value() + viewport()->height() / 2.0;
    for (int page = 1; page <= pageCount(); ++page) {
        // A page stays current until the middle of the view has passed the gap below it. With page
        // 1 ending at 812 and a viewport 600 high, that is up to a scroll value of 524. The last
        // page takes whatever lies beyond.
        if (pageRect(page).bottom() + margin >= middle || page == pageCount()) {
            if (page != current_) {
                current_ = page;
                emit pageChanged(page);
            }
            return;
        }
    }
}

} // namespace drelk
