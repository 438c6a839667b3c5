#pragma once

// The thread that talks to the system keyring. Its D-Bus round trips run in
// an event loop of their own, so they go on while the UI thread is busy (at
// start: loading the QML). Every keychain job of the process runs there:
// QtKeychain queues its jobs in one object, made on the thread of the first
// job, which must keep running for all later ones.

#include "util/handoff.h"

#include <QFuture>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace aktenhort::storage {

namespace detail {

// Queues a job for the keyring thread, starting the thread when needed.
// Throws StorageException while the application quits.
void postToKeyringThread(std::function<void()> job);
bool onKeyringThreadNow();
[[noreturn]] void throwKeyringAbandoned();

template <typename> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

// On the keyring thread: runs the task made by fn to its end and hands its
// result or failure over.
template <typename Fn, typename Result>
QCoro::Task<> runOnKeyringThread(Fn fn, std::shared_ptr<Handoff<Result>> handoff)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        try {
            auto task = fn();
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        auto give = [&failure] {
            if (failure)
                std::rethrow_exception(failure);
        };
        handoff->run(give);
    } else {
        std::optional<Result> value;
        try {
            auto task = fn();
            value.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        auto give = [&failure, &value]() -> Result {
            if (failure)
                std::rethrow_exception(failure);
            return std::move(*value);
        };
        handoff->run(give);
    }
}

template <typename Result, typename Fn> QCoro::Task<Result> hopToKeyringThread(Fn fn)
{
    auto handoff = std::make_shared<Handoff<Result>>();
    QFuture<void> done = handoff->done();
    postToKeyringThread([handoff, fn = std::move(fn)]() mutable {
        runOnKeyringThread(std::move(fn), handoff);
    });
    co_await done;
    // A job dropped at shutdown never ran.
    if (handoff->abandoned())
        throwKeyringAbandoned();
    co_return handoff->take();
}

} // namespace detail

// Runs the task that fn() makes (a QCoro::Task) on the keyring thread and
// completes on the calling thread with its result or failure; on the
// keyring thread itself it is fn() as it is.
template <typename Fn> auto onKeyringThread(Fn fn) -> std::invoke_result_t<Fn &>
{
    using Result = typename detail::TaskValue<std::invoke_result_t<Fn &>>::type;
    if (detail::onKeyringThreadNow())
        return fn();
    return detail::hopToKeyringThread<Result>(std::move(fn));
}

} // namespace aktenhort::storage
