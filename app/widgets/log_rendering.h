#pragma once
// Log sheets drawn on a worker thread, awaited on the interface thread. A failure of the
// drawing is thrown again where it is awaited.

#include "app/log/document/sheet/render_log_pdf.h"
#include "app/log/document/sheet/render_logs_pdf.h"

#include <QCoroTask>
#include <memory>

namespace drelk {

QCoro::Task<LogPdfResult> renderLogOnWorker(std::shared_ptr<const LogSnapshot> snapshot, std::optional<QByteArray> logo);

// The holes' snapshots stay alive until the drawing has ended.
QCoro::Task<LogsPdfResult> renderLogsOnWorker(std::vector<std::shared_ptr<const LogSnapshot>> snapshots,
                                              QStringList titles, std::optional<QByteArray> logo);

} // namespace drelk
