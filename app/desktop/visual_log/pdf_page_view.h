#pragma once
// A scroll view of a PDF's pages as images, one under the other, fitted to the width.
// The document is shown under a source name: a new name loads the new bytes, the same
// name keeps what is shown. Pages are rendered on a worker; once ready the view goes to
// the start page, reports the page in view as it scrolls, answers which page and which
// point of it (in PDF page coordinates) lies under a point of the view, and lets an
// overlay paint over each page.

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QScrollArea>
#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

class PdfPageView : public QScrollArea {
    Q_OBJECT
public:
    explicit PdfPageView(QWidget* parent = nullptr);

    // Pages are numbered from 1.
    void show(const QByteArray& bytes, const QString& source, int startPage);
    const QString& source() const { return source_; }
    bool ready() const { return ready_; }
    int pageCount() const { return int(pages_.size()); }
    int currentPage() const { return current_; }
    // Goes to the page once the pages are ready.
    void goToPage(int page);

    struct Hit {
        int page = 0;
        QPointF point; // PDF page points, origin at the page's bottom left
    };
    // The page under a point of the viewport; none between and beside pages.
    std::optional<Hit> hitTest(QPoint viewportPoint) const;
    // The page's rectangle on the canvas, in logical pixels.
    QRectF pageRect(int page) const;
    // Pixels of the canvas per PDF point of the page.
    double scaleOf(int page) const;

    // Painted over each page, after the page: the page's number, the painter (in
    // canvas coordinates) and the page's rectangle.
    std::function<void(QPainter&, int page, const QRectF& rect)> overlay;

signals:
    void readied();
    void pageChanged(int page);
    // A plain click (no drag) at a point of the viewport.
    void tapped(QPoint viewportPoint);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    struct Page {
        QSizeF points;
        QImage image;
    };
    static QCoro::Task<> load(QPointer<PdfPageView> self, int load, QByteArray bytes);
    void layoutPages();
    void followScroll();

    Canvas* canvas_;
    QString source_;
    std::vector<Page> pages_;
    bool ready_ = false;
    int current_ = 1;
    int wanted_ = 1;
    int load_ = 0;
};

} // namespace drelk
