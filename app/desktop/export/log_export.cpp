/*
 * Exports the log sheets of one hole in a chain of awaited steps: gather a snapshot, load the
 * project's logo, draw on a worker, then save. The outcome of the first three is carried past the
 * try block in `result` and `failure`. A missing result, or one with layout issues, ends in a
 * message; otherwise the bytes go to the save step.
 */
#include "app/desktop/export/log_export.h"

#include "app/data/log_sheets/log_logo.h"
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/desktop/export/export_message.h"
#include "app/desktop/export/log_file_name.h"
#include "app/widgets/log_rendering.h"
#include "app/desktop/save_bytes.h"
#include "app/log/log_json.h"

#include <QPointer>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

QString layoutIssuesTitle(const QString& identifier, qsizetype count)
{
    return QStringLiteral("%1 has %2 layout %3").arg(identifier).arg(count).arg(count == 1 ? "issue" : "issues");
}

QString layoutIssuesText(const QStringList& issues)
{
    QStringList lines = issues.mid(0, 8);
    // Ten issues give nine lines, eight of them and the ellipsis; exactly eight give no ellipsis.
    if (issues.size() > 8)
        lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> exportHoleLogPdf(QWidget* view, LocationOnDevice hole, Repository& repository,
                               const ReferenceStore& reference)
{
    QPointer<QWidget> asking(view);
    const QString identifier = hole.identifier();
    std::shared_ptr<const LogSnapshot> snapshot;
    std::optional<LogPdfResult> result;
    QString failure;
    try {
        auto gathering = logSnapshotFor(repository, reference, hole);
        snapshot = std::make_shared<const LogSnapshot>(co_await std::move(gathering));
        auto loading = logLogo(textAt(snapshot->project, "logo_url"));
        std::optional<QByteArray> logo = co_await std::move(loading);
        auto drawing = renderLogOnWorker(snapshot, std::move(logo));
        result = co_await std::move(drawing);
    } catch (const std::exception& error) {
        // co_await is not allowed inside a catch handler, so the text is kept and the message
        // shown further down.
        failure = QString::fromUtf8(error.what());
    }
    // The widget may have been destroyed during the awaits above; the QPointer is then null and
    // there is nothing to show a message on.
    if (!asking)
        co_return;
    if (!result) {
        auto telling = showExportMessage(asking, identifier + QStringLiteral(" could not be drawn"), failure,
                                         {QStringLiteral("OK")});
        co_await std::move(telling);
        co_return;
    }
    if (!result->issues.isEmpty()) {
        auto telling = showExportMessage(asking, layoutIssuesTitle(identifier, result->issues.size()),
                                         layoutIssuesText(result->issues), {QStringLiteral("OK")});
        co_await std::move(telling);
        co_return;
    }
    auto saving = saveBytes(asking, result->bytes, QStringLiteral("pdf"), QStringLiteral("PDF"),
                            QStringLiteral("application/pdf"), holeLogFileName(*snapshot));
    co_await std::move(saving);
}

} // namespace drelk
