#pragma once

#include "storage/storage_exception.h"
#include "util/handoff.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace aktenhort::storage {

class PreferenceStore;

// What a job on the storage thread may use. Lives on that thread and is only
// touched there, so the database connections never cross threads.
class WorkerContext {
public:
    WorkerContext();
    ~WorkerContext();
    WorkerContext(const WorkerContext &) = delete;
    WorkerContext &operator=(const WorkerContext &) = delete;

    // The preference database of a data folder, opened on first use (which
    // also clears away what a crash left in its offline folder). A database
    // that fails to open is not kept, so the next job tries again.
    PreferenceStore &preferences(const QString &dataDir);
    void closeAll();

private:
    std::map<QString, std::unique_ptr<PreferenceStore>> m_preferences;
};

namespace detail {

// Queues a job on the process-wide storage thread, starting it when needed.
void post(std::function<void(WorkerContext &)> job);
// Queues a job only while the storage thread runs; false (and the job
// dropped here) otherwise. Any thread.
bool tryPost(std::function<void(WorkerContext &)> job);

// Wakes the coroutine that awaits a storage job once the job has run (or
// was dropped unrun), through an event of high priority to the awaiting
// thread: a QFuture's own event has normal priority and waits behind the
// frames a running animation has queued. Carries no data (see
// util/handoff.h).
class JobDone : public std::enable_shared_from_this<JobDone> {
public:
    JobDone() = default;
    JobDone(const JobDone &) = delete;
    JobDone &operator=(const JobDone &) = delete;

    void fire(); // any thread, once
    // Orders the caller after fire() for ThreadSanitizer (see worker.cpp).
    void synchronise();

    bool await_ready() noexcept;
    bool await_suspend(std::coroutine_handle<> waiter);
    void await_resume() noexcept {}

private:
    std::mutex m_mutex;
    bool m_fired = false;
    QObject *m_resumer = nullptr; // on the awaiting thread, gone once it resumed
};

// Fires when the job that holds it has run or is dropped.
class JobDoneOnRelease {
public:
    explicit JobDoneOnRelease(std::shared_ptr<JobDone> done) : m_done(std::move(done)) {}
    ~JobDoneOnRelease() { m_done->fire(); }
    JobDoneOnRelease(const JobDoneOnRelease &) = delete;
    JobDoneOnRelease &operator=(const JobDoneOnRelease &) = delete;

private:
    std::shared_ptr<JobDone> m_done;
};

// co_await JobDoneAwaiter{done}: suspends until done fires.
struct JobDoneAwaiter {
    std::shared_ptr<JobDone> done;
    bool await_ready() noexcept { return done->await_ready(); }
    bool await_suspend(std::coroutine_handle<> waiter) { return done->await_suspend(waiter); }
    void await_resume() noexcept {}
};

template <typename Result> struct PostedJob {
    std::shared_ptr<Handoff<Result>> handoff;
    std::shared_ptr<JobDone> done;
};

// Queues fn on the storage thread; the hand-off gets its result or exception.
template <typename Fn> auto postJob(Fn fn)
{
    using Result = std::invoke_result_t<Fn &, WorkerContext &>;
    PostedJob<Result> posted{std::make_shared<Handoff<Result>>(), std::make_shared<JobDone>()};
    auto release = std::make_shared<JobDoneOnRelease>(posted.done);
    post([handoff = posted.handoff, release,
          fn = std::optional<Fn>(std::move(fn))](WorkerContext &context) mutable {
        handoff->run(*fn, context);
        // Let go of the job and of the result here, before the waiter wakes
        // (the release fires when this function goes): the waiter then holds
        // the last reference and the result ends on its thread.
        fn.reset();
        handoff.reset();
    });
    return posted;
}

[[noreturn]] void throwAbandoned();

template <typename Result> QCoro::Task<Result> awaitJob(PostedJob<Result> posted)
{
    JobDoneAwaiter done{posted.done};
    co_await done;
    // A job dropped at shutdown never ran.
    if (posted.handoff->abandoned())
        throwAbandoned();
    co_return posted.handoff->take();
}

} // namespace detail

// Runs fn(WorkerContext &) on the storage thread and completes on the calling
// thread with its result; an exception thrown by fn arrives here unchanged.
// Deliberately not a coroutine itself: fn is moved straight into the job.
template <typename Fn>
auto onWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn &, WorkerContext &>>
{
    return detail::awaitJob(detail::postJob(std::move(fn)));
}

} // namespace aktenhort::storage
