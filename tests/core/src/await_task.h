#pragma once
// Runs a coroutine to its end in a nested event loop and gives its result or rethrows
// its failure (QCoro::waitFor would hang on a failure).
#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace testing_support {

inline void awaitTask(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto keep = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); };
    awaitTask(keep());
    return std::move(*result);
}

} // namespace testing_support
