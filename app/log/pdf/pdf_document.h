#pragma once
// A PDF document in memory: pages of any size drawn with cairo, the document
// information, and outline bookmarks that open a page fitted to the window (added
// with libqpdf once cairo has finished).

#include <QByteArray>
#include <QString>
#include <memory>

namespace drelk {

class PdfGraphics;

struct PdfInfo {
    QString title;
    QString creator;
    QString subject;
    QString keywords;
};

class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void setInfo(const PdfInfo& info);

    // Ends the page before, if any, and starts one of the given size in points. The
    // graphics are good until the next page or save; each page starts in black, with
    // line width 1, solid lines and no transform.
    PdfGraphics& addPage(double width, double height);
    int pageCount() const;

    // A bookmark, in the order added, that opens the page (counted from 0) fitted to the
    // window.
    void addBookmark(const QString& title, int page);

    // Ends the document and gives its bytes; nothing can be added afterwards.
    QByteArray save();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace drelk
