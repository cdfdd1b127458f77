#pragma once
// One hole's log as a PDF: a page per planned sheet, and for a test pit with pictures
// one more page of its excavation photo and field sketch. Besides the bytes it gives
// what the interactive views need: the sheets, each sheet's geometry, each page's click
// regions and the layout issues met.
//
// Painting is synchronous and touches nothing shared, so a caller may run it on a
// worker thread.

#include "app/log/document/sheet/log_page_geometry.h"
#include "app/log/document/sheet/log_snapshot.h"
#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

class PdfDocument;

struct LogPdfResult {
    QByteArray bytes;
    std::vector<LogSheet> sheets;
    // One per sheet; none for the photo page.
    std::vector<LogPageGeometry> geometries;
    // One list per PDF page, in page order; the photo page's is empty.
    std::vector<std::vector<LogHitRegion>> hitRegions;
    // Each issue once, in the order first met: the snapshot's diagnostics, the logo's,
    // each sheet's prefixed "Sheet n: ", then the photo page's.
    QStringList issues;
};

// Throws std::invalid_argument with the message for the user when the sheet plan cannot
// be made or a text width is not positive. Logo bytes that do not decode are reported
// and the sheets drawn without a logo.
LogPdfResult renderLogPdf(const LogSnapshot& snapshot, const std::optional<QByteArray>& logo);

// Sets the document information: creator "Kelvorand", subject "Log sheet", and the
// keywords "Template: " with each distinct template of the snapshots.
void stamp(PdfDocument& document, const QString& title, const std::vector<const LogSnapshot*>& snapshots);

// The logo for the sheets' headers; none without bytes, or with the issue "Logo could
// not be decoded." when they do not decode.
std::optional<PdfImage> brand(const std::optional<QByteArray>& bytes, QStringList& issues);

// Paints the snapshot's sheets (and a test pit's photo page) into the document, adding
// each page's click regions and every issue (sheet issues prefixed "Sheet n: "). Gives
// the index of the first page added.
int paintSheets(PdfDocument& document, const LogSnapshot& snapshot, const PdfImage* logo,
                   std::vector<std::vector<LogHitRegion>>& hitRegions, QStringList& issues);

// Adds the test pit's page of its excavation photo and field sketch.
void paintImages(PdfDocument& document, const LogSnapshot& snapshot, QStringList& issues);

} // namespace drelk
