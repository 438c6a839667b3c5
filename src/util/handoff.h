#pragma once

// Passing work and results between threads so that ThreadSanitizer sees the
// ordering. Qt's queued calls, thread pool and futures synchronise through
// its own futex-based locks, which the sanitizer cannot see into, so data
// sent through them would be reported as a race. Here the data travels
// through std::mutex, and Qt only carries the wake-up, with no data.

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace aktenhort {

// Jobs in the order posted, taken by another thread.
class JobQueue {
public:
    void push(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // The same, and `wake` (which posts the wake-up event) runs under the
    // lock too: a taker that calls synchronise() before it looks at that
    // event is ordered after both, for ThreadSanitizer as well.
    void push(std::function<void()> job, const std::function<void()> &wake)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        wake();
    }
    void synchronise() { std::lock_guard lock(m_mutex); }
    // Takes the oldest job and runs it outside the lock. A taker woken once
    // per push always finds one.
    void runOldest()
    {
        if (std::function<void()> job = take())
            job();
    }
    // The oldest job, or an empty function when there is none.
    std::function<void()> take()
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty())
            return {};
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        return job;
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

// A result on its way from the thread that makes it to the coroutine that
// awaits it. `done` finishes once the result (or the failure) is in; a job
// dropped before it ran finishes it with nothing in (abandoned()).
template <typename Result> class Handoff {
public:
    Handoff()
    {
        m_promise.start();
        m_done = m_promise.future();
    }

    // On the working thread: runs fn, keeps what it gives or throws, and
    // wakes the waiter.
    template <typename Fn, typename... Args> void run(Fn &fn, Args &&...args)
    {
        keep(fn, std::forward<Args>(args)...);
        wake();
    }

    // run() in two steps, for a caller that lets go of fn in between.
    template <typename Fn, typename... Args> void keep(Fn &fn, Args &&...args)
    {
        std::lock_guard lock(m_mutex);
        try {
            if constexpr (std::is_void_v<Result>) {
                fn(std::forward<Args>(args)...);
            } else {
                // The value is made outside the slot's lifetime checks:
                // a large buffer moves in without a copy.
                m_value.emplace(fn(std::forward<Args>(args)...));
            }
        } catch (...) {
            m_error = std::current_exception();
        }
        m_finished = true;
    }
    void wake() { m_promise.finish(); }

    QFuture<void> done() const { return m_done; }

    // On the awaiting thread, once done() has finished.
    bool abandoned()
    {
        std::lock_guard lock(m_mutex);
        return !m_finished;
    }
    Result take()
    {
        std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_value);
    }

private:
    std::mutex m_mutex;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> m_value{};
    std::exception_ptr m_error;
    bool m_finished = false;
    QPromise<void> m_promise;
    QFuture<void> m_done;
};

} // namespace aktenhort
