#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>

namespace aktenhort {

// Runs fn on Qt's thread pool (for file work that must not hold up the UI
// thread) and completes on the calling thread with its result or exception.
template <typename Fn> auto offThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<Result>>();
    auto work = std::make_shared<Fn>(std::move(fn));
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work] {
        try {
            if constexpr (std::is_void_v<Result>)
                (*work)();
            else
                promise->addResult((*work)());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    if constexpr (std::is_void_v<Result>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace aktenhort
