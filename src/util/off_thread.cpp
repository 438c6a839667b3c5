#include "util/off_thread.h"

#include <QThreadPool>

namespace aktenhort::detail {

namespace {

// Queues job for pool; the pool's runnable carries no data, only which queue
// to take the oldest job from (each start adds one job, so each run finds one).
void startOn(QThreadPool *pool, JobQueue &jobs, std::function<void()> job)
{
    jobs.push(std::move(job));
    pool->start([&jobs] { jobs.runOldest(); });
}

JobQueue &poolJobs()
{
    static JobQueue jobs;
    return jobs;
}

JobQueue &waitingJobs()
{
    static JobQueue jobs;
    return jobs;
}

// Its threads mostly wait for a device, so there are more of them than
// cores (Qt's own pool has one per core).
constexpr int kWaitingThreads = 8;

Q_GLOBAL_STATIC(QThreadPool, g_waitingPool)

QThreadPool *waitingPool()
{
    static QThreadPool *const pool = [] {
        QThreadPool *made = g_waitingPool();
        made->setMaxThreadCount(kWaitingThreads);
        return made;
    }();
    return pool;
}

} // namespace

void runOnPool(std::function<void()> job)
{
    startOn(QThreadPool::globalInstance(), poolJobs(), std::move(job));
}

void runWaitingOnPool(std::function<void()> job)
{
    startOn(waitingPool(), waitingJobs(), std::move(job));
}

} // namespace aktenhort::detail
