#pragma once
// The first value of a repository stream, awaited. A watched query that fails never
// emits, so a database call queued behind the subscription tells: answers come back in
// order, and when the call has come back without a value the read failed.

#include "core/src/db/database.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace drelk {

// `watch` subscribes its argument to the stream and gives the subscription.
template <class T, class Watch>
QCoro::Task<T> firstEmission(kit::Database& database, Watch watch)
{
    auto value = std::make_shared<std::optional<T>>();
    kit::Subscription subscription = watch(std::function<void(const T&)>([value](const T& v) {
        if (!*value)
            *value = v;
    }));
    auto answered = database.call([](kit::Connection&) {});
    co_await std::move(answered);
    if (!*value)
        throw std::runtime_error("The hole's records could not be read from the database.");
    co_return std::move(**value);
}

} // namespace drelk
