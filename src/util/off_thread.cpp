#include "util/off_thread.h"

#include <QThreadPool>

namespace aktenhort::detail {

namespace {

JobQueue &poolJobs()
{
    static JobQueue jobs;
    return jobs;
}

// Each start() below adds one job, so every run finds one.
void runOneJob()
{
    if (std::function<void()> job = poolJobs().take())
        job();
}

JobQueue &waitingJobs()
{
    static JobQueue jobs;
    return jobs;
}

void runOneWaitingJob()
{
    if (std::function<void()> job = waitingJobs().take())
        job();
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
    poolJobs().push(std::move(job));
    // Captureless: the runnable holds no data the sanitizer would see cross.
    QThreadPool::globalInstance()->start([] { runOneJob(); });
}

void runWaitingOnPool(std::function<void()> job)
{
    waitingJobs().push(std::move(job));
    waitingPool()->start([] { runOneWaitingJob(); });
}

} // namespace aktenhort::detail
