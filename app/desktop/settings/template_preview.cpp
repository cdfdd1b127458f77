/*
 * Draws a hole's log sheets and rasterises the resulting PDF, either in place or on a worker whose
 * result a coroutine awaits.
 */
#include "app/desktop/settings/template_preview.h"

#include "app/log/document/sheet/render_log_pdf.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrentRun>
#include <exception>

namespace drelk {

TemplatePreview drawTemplatePreview(const LogSnapshot& snapshot, const std::optional<QByteArray>& logo)
{
    LogPdfResult result = renderLogPdf(snapshot, logo);
    return {previewPagesOf(result.bytes), std::move(result.geometries)};
}

QCoro::Task<TemplatePreview> drawTemplatePreviewOnWorker(std::shared_ptr<const LogSnapshot> snapshot,
                                                         std::optional<QByteArray> logo)
{
    // Carries either the preview or the exception out of the worker, so that the awaiting caller
    // gets the original exception.
    struct Drawn {
        std::optional<TemplatePreview> preview;
        std::exception_ptr error;
    };
    // Snapshot and logo are captured by value: the worker holds what it reads for as long as it
    // draws.
    QFuture<Drawn> drawing = QtConcurrent::run([snapshot, logo]() -> Drawn {
        try {
            return {drawTemplatePreview(*snapshot, logo), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    Drawn drawn = co_await drawing;
    if (drawn.error)
        std::rethrow_exception(drawn.error);
    co_return std::move(*drawn.preview);
}

} // namespace drelk
