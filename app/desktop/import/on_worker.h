#pragma once
// Work for a worker thread, awaited: its result, or its failure thrown again here as a
// `std::runtime_error` with the same text (a failure across the thread pool would
// otherwise lose its message).

#include <QCoroFuture>
#include <QCoroTask>
#include <QString>
#include <QtConcurrentRun>
#include <optional>
#include <stdexcept>
#include <utility>

namespace drelk {

template <class Work> auto onWorker(Work work) -> QCoro::Task<decltype(work())>
{
    using Result = decltype(work());
    using Carried = std::pair<std::optional<Result>, QString>;
    QFuture<Carried> running = QtConcurrent::run([work = std::move(work)]() -> Carried {
        try {
            return { work(), QString() };
        } catch (const std::exception& failure) {
            return { std::nullopt, QString::fromUtf8(failure.what()) };
        }
    });
    Carried carried = co_await std::move(running);
    if (!carried.first)
        throw std::runtime_error(carried.second.toStdString());
    co_return std::move(*carried.first);
}

} // namespace drelk
