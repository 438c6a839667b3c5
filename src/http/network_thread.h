#pragma once

// The one network thread under http::send: a curl multi handle driven by a
// loop of its own. Requests arrive as jobs from the UI thread; finished jobs
// and progress reports go back through a mailbox object on the UI thread,
// one queued event at a time, in the order they were made.

#include "http/transport.h"

#include <coroutine>
#include <exception>
#include <memory>

namespace aktenhort::http::detail {

struct Transfer; // the network thread's side of a job
class NetworkThread;

struct Job {
    Job();
    ~Job();

    // Filled on the UI thread before submit(); the network thread reads it.
    Request request;
    std::shared_ptr<ControlState> control;

    // Formed from the request by the network thread, which reads addresses
    // with libcurl.
    QByteArray url;
    QString host; // for failure texts

    // Owned by the network thread while the job runs.
    std::unique_ptr<Transfer> transfer;

    // Written by the network thread before it hands the job back.
    HttpResponse response;
    std::exception_ptr error;

    // UI thread only.
    bool finished = false;
    std::coroutine_handle<> waiter;
};

// Starts the network thread unless it runs. On the UI thread.
void start();

// Hands the job to the network thread, starting the thread on first use.
// On the UI thread. When the job cannot run (the application is quitting)
// it is finished at once with CancelledException.
void submit(const std::shared_ptr<Job> &job);

// Makes the network thread look at cancel requests and file sides now.
// Any thread.
void wake();

// Network thread: the job's figures so far; about 20 reports a second reach
// the UI thread, and every final one.
void reportProgress(Job &job, qint64 done, qint64 total, bool final);

// co_await JobAwaiter{job}: suspends until the job is handed back.
struct JobAwaiter {
    std::shared_ptr<Job> job;
    bool await_ready() const noexcept { return job->finished; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { job->waiter = waiter; }
    HttpResponse await_resume()
    {
        if (job->error)
            std::rethrow_exception(job->error);
        return std::move(job->response);
    }
};

} // namespace aktenhort::http::detail
