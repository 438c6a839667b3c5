#pragma once

#include "storage/storage_exception.h"
#include "util/handoff.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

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

// Queues fn on the storage thread; the hand-off gets its result or exception.
template <typename Fn> auto postJob(Fn fn)
{
    using Result = std::invoke_result_t<Fn &, WorkerContext &>;
    auto handoff = std::make_shared<Handoff<Result>>();
    post([handoff, fn = std::move(fn)](WorkerContext &context) mutable {
        handoff->run(fn, context);
    });
    return handoff;
}

[[noreturn]] void throwAbandoned();

template <typename Result> QCoro::Task<Result> awaitJob(std::shared_ptr<Handoff<Result>> handoff)
{
    QFuture<void> done = handoff->done();
    co_await done;
    // A job dropped at shutdown never ran.
    if (handoff->abandoned())
        throwAbandoned();
    co_return handoff->take();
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
