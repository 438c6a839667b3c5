#pragma once

#include "util/handoff.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace aktenhort {

namespace detail {
// Queues job for Qt's thread pool. The pool's runnable carries no data: it
// takes the job from our own queue (see util/handoff.h).
void runOnPool(std::function<void()> job);
// The same for a pool of its own for jobs that wait for a device.
void runWaitingOnPool(std::function<void()> job);

template <typename Fn>
auto handOff(Fn fn, void (*run)(std::function<void()>)) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    // The result travels in the hand-off rather than through the future,
    // which would keep a second reference to it: a large buffer would then be
    // copied as soon as its receiver changes it.
    auto handoff = std::make_shared<Handoff<Result>>();
    QFuture<void> done = handoff->done();
    run([handoff, work = std::optional<Fn>(std::move(fn))]() mutable {
        handoff->keep(*work);
        // What the work holds goes before the waiter wakes: a file it
        // still had open is closed by the time the waiter renames it.
        work.reset();
        handoff->wake();
    });
    co_await done;
    co_return handoff->take();
}
} // namespace detail

// Runs fn on Qt's thread pool (for file work that must not hold up the UI
// thread) and completes on the calling thread with its result or exception.
template <typename Fn> auto offThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    return detail::handOff(std::move(fn), &detail::runOnPool);
}

// Like offThread, for work that mostly waits for the disk (a sync): on a pool
// with more threads than cores, so that several such waits overlap and the
// file system can serve them together.
template <typename Fn> auto waitingOffThread(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    return detail::handOff(std::move(fn), &detail::runWaitingOnPool);
}

} // namespace aktenhort
