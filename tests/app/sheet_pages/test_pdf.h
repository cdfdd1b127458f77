/*
 * Builds the PDF as text: the objects are gathered first, then written one after another while
 * their byte offsets are noted, and the cross-reference table is made from those offsets. Objects
 * 1 and 2 are the catalog and the page tree; page i is object 3 + 2i and its content 4 + 2i, so
 * the order of the push_back calls must match these numbers.
 */
#pragma once
// A small PDF made in the test: one page per given size (in points), each with a few
// filled rectangles so that rendering has something to draw.
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <vector>

namespace testing_support {

inline QByteArray pdfOfPages(const std::vector<QSizeF>& pages)
{
    std::vector<QByteArray> objects;
    const int count = int(pages.size());
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    for (int i = 0; i < count; ++i) {
        const QSizeF size = pages[size_t(i)];
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + " "
                          + QByteArray::number(size.height()) + "] /Contents " + QByteArray::number(4 + 2 * i) + " 0 R >>");
        QByteArray content;
        for (int r = 0; r < 12; ++r)
            content += QByteArray::number(0.1 * (r % 10)) + " g " + QByteArray::number(20 + 30 * r) + " "
                + QByteArray::number(20 + 40 * r) + " 200 25 re f\n";
        objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 heads the list of free objects, so the table has one entry more than there are
    // objects.
    pdf += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QString::asprintf("%010lld 00000 n \n", static_cast<long long>(offset)).toLatin1();
    pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace testing_support
