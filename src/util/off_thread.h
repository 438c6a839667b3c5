#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace aktenhort {

// Runs fn on Qt's thread pool (for file work that must not hold up the UI
// thread) and completes on the calling thread with its result or exception.
template <typename Fn> auto offThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    // The result travels in a slot of its own rather than through the
    // future, which would keep a second reference to it: a large buffer
    // would then be copied as soon as its receiver changes it.
    struct Slot {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value;
        std::exception_ptr error;
    };
    auto slot = std::make_shared<Slot>();
    auto promise = std::make_shared<QPromise<void>>();
    auto work = std::make_shared<Fn>(std::move(fn));
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work, slot] {
        try {
            if constexpr (std::is_void_v<Result>)
                (*work)();
            else
                slot->value.emplace((*work)());
        } catch (...) {
            slot->error = std::current_exception();
        }
        promise->finish();
    });
    co_await future;
    if (slot->error)
        std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*slot->value);
}

} // namespace aktenhort
