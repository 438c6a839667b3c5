#pragma once

#include "storage/storage_exception.h"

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

    // The preference database of a data folder, opened on first use. A
    // database that fails to open is not kept, so the next job tries again.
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

// Queues fn on the storage thread; the future holds its result or exception.
template <typename Fn> auto postJob(Fn fn) -> QFuture<std::invoke_result_t<Fn &, WorkerContext &>>
{
    using Result = std::invoke_result_t<Fn &, WorkerContext &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    post([promise, fn = std::move(fn)](WorkerContext &context) mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                fn(context);
            else
                promise->addResult(fn(context));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

[[noreturn]] void throwAbandoned();

template <typename Result> QCoro::Task<Result> awaitJob(QFuture<Result> future)
{
    // Waiting on the void view rethrows a stored exception without touching
    // a result that may not exist (a job dropped at shutdown has none).
    QFuture<void> done(future);
    co_await done;
    if constexpr (std::is_void_v<Result>) {
        if (future.isCanceled())
            throwAbandoned();
    } else {
        if (future.resultCount() == 0)
            throwAbandoned();
        co_return future.result();
    }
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
