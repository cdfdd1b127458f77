/*
 * Runs PDF drawing on Qt's thread pool and hands the outcome back to the awaiting coroutine. Both
 * entry points pack their inputs into a closure for `onWorker`, which carries either a value or an
 * exception across the threads.
 */
#include "app/widgets/log_rendering.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrentRun>
#include <exception>

namespace drelk {

namespace {

// The result, or the exception the drawing threw.
template <class T> struct Drawn {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T, class F> QCoro::Task<T> onWorker(F draw)
{
    // Caught by hand because QtConcurrent would deliver an exception not derived from QException
    // as QUnhandledException, hiding its type from the caller's handlers.
    QFuture<Drawn<T>> drawing = QtConcurrent::run([draw = std::move(draw)]() -> Drawn<T> {
        try {
            return {draw(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    Drawn<T> drawn = co_await drawing;
    if (drawn.error)
        std::rethrow_exception(drawn.error);
    co_return std::move(*drawn.value);
}

} // namespace

QCoro::Task<LogPdfResult> renderLogOnWorker(std::shared_ptr<const LogSnapshot> snapshot, std::optional<QByteArray> logo)
{
    return onWorker<LogPdfResult>([snapshot, logo] { return renderLogPdf(*snapshot, logo); });
}

QCoro::Task<LogsPdfResult> renderLogsOnWorker(std::vector<std::shared_ptr<const LogSnapshot>> snapshots,
                                              QStringList titles, std::optional<QByteArray> logo)
{
    return onWorker<LogsPdfResult>([snapshots, titles, logo] {
        // The entries hold raw pointers, kept valid by the captured shared pointers. Titles pair
        // with snapshots by index, so there must be at least as many titles.
        std::vector<LogsPdfEntry> holes;
        for (size_t i = 0; i < snapshots.size(); ++i)
            holes.push_back({.snapshot = snapshots[i].get(), .title = titles[qsizetype(i)]});
        return renderLogsPdf(holes, logo);
    });
}

} // namespace drelk
