#pragma once
// Runs a task to its end in a nested event loop and gives its result or rethrows its
// failure (QCoro's own waitFor does not pass exceptions on).

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace testing_support {

template <class T>
QCoro::Task<void> drive(QCoro::Task<T>* task, std::optional<T>* out, std::exception_ptr* error, bool* done)
{
    try {
        out->emplace(co_await std::move(*task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void>* task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(*task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

template <class T>
T finish(QCoro::Task<T> task)
{
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto driver = driveVoid(&task, &error, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        auto driver = drive(&task, &out, &error, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (error)
            std::rethrow_exception(error);
        return std::move(*out);
    }
}

} // namespace testing_support
