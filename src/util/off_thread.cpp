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

} // namespace

void runOnPool(std::function<void()> job)
{
    poolJobs().push(std::move(job));
    // Captureless: the runnable holds no data the sanitizer would see cross.
    QThreadPool::globalInstance()->start([] { runOneJob(); });
}

} // namespace aktenhort::detail
