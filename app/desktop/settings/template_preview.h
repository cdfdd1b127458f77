#pragma once
// The template editor's preview of a hole: its log sheets drawn with the template being
// edited and turned into page images, with the page geometry of each sheet.

#include "app/log/document/sheet/log_page_geometry.h"
#include "app/log/document/sheet/log_snapshot.h"

#include <QByteArray>
#include <QImage>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

// One page image, kept decoded: the preview shows it at once.
struct PreviewPage {
    QImage image;
    int height = 0;
    int width = 0;
};

struct TemplatePreview {
    std::vector<PreviewPage> pages;
    std::vector<LogPageGeometry> geometries;
};

// The page images of a PDF, each 2000 pixels wide and as high as its page in proportion,
// on white; pages that do not render are left out. The pages are rendered side by side,
// each from its own copy of the document, and kept decoded. Throws `SheetPagesError`
// for a PDF that does not open.
std::vector<PreviewPage> previewPagesOf(const QByteArray& bytes);

// Runs where it is called; throws what the drawing or the rasteriser throws.
TemplatePreview drawTemplatePreview(const LogSnapshot& snapshot, const std::optional<QByteArray>& logo);

// The same on a worker thread, awaited.
QCoro::Task<TemplatePreview> drawTemplatePreviewOnWorker(std::shared_ptr<const LogSnapshot> snapshot,
                                                         std::optional<QByteArray> logo);

} // namespace drelk
