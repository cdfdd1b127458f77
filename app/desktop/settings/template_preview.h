#pragma once
// The template editor's preview of a hole: its log sheets drawn with the template being
// edited and turned into page images, with the page geometry of each sheet.

#include "app/log/document/sheet/log_page_geometry.h"
#include "app/log/document/sheet/log_snapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

// One page image: encoded bytes and the size in pixels.
struct PreviewPage {
    QByteArray bytes;
    int height = 0;
    int width = 0;
};

struct TemplatePreview {
    std::vector<PreviewPage> pages;
    std::vector<LogPageGeometry> geometries;
};

// The page images of a PDF, each 2000 pixels wide (a user's file of pages). Kept in a
// file of its own: the page-image reader and the sheet painter both name a `SheetPage`.
std::vector<PreviewPage> previewPagesOf(const QByteArray& bytes, const QString& fileName);

// Runs where it is called; throws what the drawing or the rasteriser throws.
TemplatePreview drawTemplatePreview(const LogSnapshot& snapshot, const std::optional<QByteArray>& logo);

// The same on a worker thread, awaited.
QCoro::Task<TemplatePreview> drawTemplatePreviewOnWorker(std::shared_ptr<const LogSnapshot> snapshot,
                                                         std::optional<QByteArray> logo);

} // namespace drelk
