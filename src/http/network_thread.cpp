#include "http/network_thread.h"

#include "http/curl_library.h"
#include "http/transfer.h"
#include "http/transport_failures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace aktenhort::http {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
constexpr auto kReportInterval = std::chrono::milliseconds(50);
// How long quitting waits for the file sides to let go of their files.
constexpr auto kFileSidesAtQuit = std::chrono::milliseconds(500);

const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

Job::Job() = default;
Job::~Job() = default;

namespace {

// One item handed back to the UI thread: a progress report or a finished job.
struct Delivery {
    std::shared_ptr<ControlState> report;
    std::shared_ptr<Job> job;
};

} // namespace

// Lives on the UI thread; each of its events delivers one item.
class Mailbox final : public QObject {
public:
    explicit Mailbox(NetworkThread *thread) : m_thread(thread) {}
    bool event(QEvent *event) override;

private:
    NetworkThread *m_thread;
};

class NetworkThread {
public:
    // libcurl is opened on the new thread: the caller goes on at once.
    NetworkThread()
    {
        m_mailbox = new Mailbox(this);
        m_thread = std::thread([this] { run(); });
    }

    ~NetworkThread()
    {
        stop();
        if (m_multi)
            m_curl->multiCleanup(m_multi);
        delete m_mailbox;
    }

    NetworkThread(const NetworkThread &) = delete;
    NetworkThread &operator=(const NetworkThread &) = delete;

    bool submit(const std::shared_ptr<Job> &job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            m_incoming.push_back(job);
            wakeLocked();
        }
        return true;
    }

    void wake()
    {
        std::lock_guard lock(m_mutex);
        wakeLocked();
    }

    // Ends every transfer (they fail with CancelledException) and joins.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            wakeLocked();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    // Any thread: orders it after whatever the others did under the lock.
    void synchronise() { std::lock_guard lock(m_mutex); }

    // UI thread: delivers the oldest item; false when there was none.
    bool deliverOne()
    {
        Delivery next;
        {
            std::lock_guard lock(m_mutex);
            if (m_outbox.empty()) {
                m_deliveryPosted = false;
                return false;
            }
            next = std::move(m_outbox.front());
            m_outbox.pop_front();
            // Posted before delivering: a nested event loop in the code
            // that resumes goes on with the rest, in order.
            m_deliveryPosted = !m_outbox.empty();
            if (m_deliveryPosted)
                postDelivery();
        }
        if (const auto &state = next.report) {
            state->reportQueued = false;
            if (state->owner)
                emit state->owner->progress(state->done, state->total);
        }
        if (const auto &job = next.job) {
            job->finished = true;
            if (const std::coroutine_handle<> waiter = std::exchange(job->waiter, {}))
                waiter.resume();
        }
        return true;
    }

    // Called by the curl callbacks of a job.
    void reportProgress(Job &job, qint64 done, qint64 total, bool final)
    {
        const auto &state = job.control;
        if (!state)
            return;
        state->done = done;
        state->total = total;
        Transfer &transfer = *job.transfer;
        const Clock::time_point now = Clock::now();
        if (!final && now - transfer.lastReport < kReportInterval)
            return;
        transfer.lastReport = now;
        if (!state->reportQueued.exchange(true))
            handBack({state, nullptr});
    }

private:
    // With m_mutex held. Until the multi handle exists the thread waits on
    // the condition instead.
    void wakeLocked()
    {
        if (m_multi)
            m_curl->multiWakeup(m_multi);
        else
            m_wakeup.notify_one();
    }

    void run()
    {
        if (!open())
            return refuseAll();
        for (;;) {
            std::vector<std::shared_ptr<Job>> incoming;
            bool stopping = false;
            {
                std::lock_guard lock(m_mutex);
                incoming.swap(m_incoming);
                stopping = m_stopping;
            }
            for (const auto &job : incoming) {
                if (stopping)
                    finish(job, std::make_exception_ptr(CancelledException()));
                else
                    start(job);
            }
            for (std::size_t i = 0; i < m_running.size();) {
                const std::shared_ptr<Job> job = m_running[i];
                if (stopping || (job->control && job->control->cancelled)) {
                    m_running.erase(m_running.begin() + qsizetype(i));
                    finish(job, std::make_exception_ptr(CancelledException()));
                } else {
                    ++i;
                }
            }
            if (stopping)
                return;

            advance();
            int active = 0;
            m_curl->multiPerform(m_multi, &active);
            int left = 0;
            while (CURLMsg *message = m_curl->multiInfoRead(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE)
                    done(message->easy_handle, message->data.result);
            }
            // Wakes up for sockets, curl's own timers, wake() or after 1 s.
            m_curl->multiPoll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Opens libcurl and makes the multi handle; false when either fails,
    // with the reason in m_failure. Requests submitted meanwhile wait.
    bool open()
    {
        const CurlFunctions *lib = loadCurl();
        CURLM *multi = lib ? lib->multiInit() : nullptr;
        // One request per connection, HTTP/1.1: nothing to share between them.
        if (multi)
            lib->multiSetopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
        std::lock_guard lock(m_mutex);
        m_curl = lib;
        m_multi = multi;
        if (!multi)
            m_failure = lib ? outOfMemoryText() : curlMissingText();
        return multi != nullptr;
    }

    // Without libcurl every request fails with the reason, until quitting.
    void refuseAll()
    {
        for (;;) {
            std::vector<std::shared_ptr<Job>> incoming;
            bool stopping = false;
            {
                std::unique_lock lock(m_mutex);
                m_wakeup.wait(lock, [this] { return m_stopping || !m_incoming.empty(); });
                incoming.swap(m_incoming);
                stopping = m_stopping;
            }
            for (const auto &job : incoming) {
                finish(job, stopping ? std::make_exception_ptr(CancelledException())
                                     : std::make_exception_ptr(NetworkException(m_failure)));
            }
            if (stopping)
                return;
        }
    }

    void start(const std::shared_ptr<Job> &job)
    {
        try {
            if (job->control && job->control->cancelled)
                throw CancelledException();
            const Address address = requestAddress(job->request.baseUrl, job->request.path);
            job->url = address.url;
            job->host = address.host;
            job->transfer = std::make_unique<Transfer>();
            Transfer &transfer = *job->transfer;
            transfer.thread = this;
            if (job->request.target)
                transfer.sink = SinkPump::start(std::move(job->request.target));
            if (job->request.body) {
                // Handed to curl once its size is known.
                transfer.source = BodyPump::start(std::move(job->request.body));
                transfer.stage = Transfer::Stage::Preparing;
            } else {
                configure(*job);
                add(transfer);
            }
            m_running.push_back(job);
        } catch (...) {
            finish(job, std::current_exception());
        }
    }

    void add(Transfer &transfer)
    {
        if (m_curl->multiAddHandle(m_multi, transfer.easy) != CURLM_OK)
            throw NetworkException(outOfMemoryText());
        transfer.added = true;
        transfer.stage = Transfer::Stage::Running;
    }

    // Moves each job on by what its file side did since the last look.
    void advance()
    {
        for (std::size_t i = 0; i < m_running.size();) {
            const std::shared_ptr<Job> job = m_running[i];
            std::exception_ptr failure;
            bool finished = false;
            try {
                finished = advance(*job);
            } catch (...) {
                failure = std::current_exception();
            }
            if (finished || failure) {
                m_running.erase(m_running.begin() + qsizetype(i));
                finish(job, failure);
            } else {
                ++i;
            }
        }
    }

    // True when the job is complete; throws when it failed.
    bool advance(Job &job)
    {
        Transfer &transfer = *job.transfer;
        const auto rethrowFailure = [](const auto &pump) {
            if (pump && pump->failure())
                std::rethrow_exception(pump->failure());
        };
        rethrowFailure(transfer.source);
        rethrowFailure(transfer.sink);
        switch (transfer.stage) {
        case Transfer::Stage::Preparing:
            if (transfer.source->prepared()) {
                configure(job);
                add(transfer);
            }
            return false;
        case Transfer::Stage::Running: {
            // Both flags are taken, whichever side asked.
            const bool sent = transfer.source && transfer.source->takeResume();
            const bool written = transfer.sink && transfer.sink->takeResume();
            if (sent || written)
                m_curl->easyPause(transfer.easy, CURLPAUSE_CONT);
            return false;
        }
        case Transfer::Stage::Draining:
            return transfer.sink->drained();
        }
        return false;
    }

    void done(CURL *easy, CURLcode code);
    void follow(const std::shared_ptr<Job> &job, long status, const QByteArray &location);

    void finish(const std::shared_ptr<Job> &job, std::exception_ptr error)
    {
        if (job->transfer) {
            Transfer &transfer = *job->transfer;
            if (transfer.added)
                m_curl->multiRemoveHandle(m_multi, transfer.easy);
            if (!error) {
                job->response.headers = std::move(transfer.headers);
                job->response.body = std::move(transfer.body);
            }
            job->transfer.reset();
        }
        // Not handed to a file side: let go of them here, not on the UI thread.
        job->request.body.reset();
        job->request.target.reset();
        job->error = std::move(error);
        handBack({nullptr, job});
    }

    // Ahead of the window's own queued events: an answer waits for no
    // frame of a running animation that is queued before it.
    void postDelivery()
    {
        QCoreApplication::postEvent(m_mailbox, new QEvent(kDeliverEvent), Qt::HighEventPriority);
    }

    void handBack(Delivery delivery)
    {
        std::lock_guard lock(m_mutex);
        m_outbox.push_back(std::move(delivery));
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            postDelivery();
        }
    }

    Mailbox *m_mailbox = nullptr;
    std::thread m_thread;

    std::mutex m_mutex; // guards the members up to m_deliveryPosted
    // Set once by the network thread when it has opened libcurl.
    const CurlFunctions *m_curl = nullptr;
    CURLM *m_multi = nullptr;
    QString m_failure; // why there is no multi handle
    std::condition_variable m_wakeup;
    std::vector<std::shared_ptr<Job>> m_incoming;
    bool m_stopping = false;
    std::deque<Delivery> m_outbox;
    bool m_deliveryPosted = false;

    std::vector<std::shared_ptr<Job>> m_running; // network thread only
};

bool Mailbox::event(QEvent *event)
{
    // The event was made under the thread's lock; taking it before looking
    // at the event lets ThreadSanitizer see the hand-off, which Qt's own
    // queue (locked where it cannot look) hides.
    m_thread->synchronise();
    if (event->type() != kDeliverEvent)
        return QObject::event(event);
    m_thread->deliverOne();
    return true;
}

void NetworkThread::done(CURL *easy, CURLcode code)
{
    void *data = nullptr;
    m_curl->easyGetinfo(easy, CURLINFO_PRIVATE, &data);
    const auto it = std::find_if(m_running.begin(), m_running.end(),
                                 [data](const auto &job) { return job.get() == data; });
    if (it == m_running.end())
        return;
    const std::shared_ptr<Job> job = *it;
    m_running.erase(it);
    Transfer &transfer = *job->transfer;

    long status = 0;
    curl_off_t sent = 0, received = 0, micros = 0;
    m_curl->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    m_curl->easyGetinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    m_curl->easyGetinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    m_curl->easyGetinfo(easy, CURLINFO_TOTAL_TIME_T, &micros);
    if (code == CURLE_OK)
        qCInfo(lcTransport, "%s %s status %ld, sent %lld B, received %lld B, %lld ms",
               job->request.method.constData(), pathOf(job->url).constData(), status, qint64(sent),
               qint64(received), qint64(micros / 1000));
    else
        qCInfo(lcTransport, "%s %s failed (curl %d) after %lld ms", job->request.method.constData(),
               pathOf(job->url).constData(), int(code), qint64(micros / 1000));

    if (transfer.failure)
        return finish(job, transfer.failure);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return finish(job, std::make_exception_ptr(CancelledException()));
    if (code != CURLE_OK) {
        FailureFacts facts;
        facts.code = code;
        facts.host = job->host;
        m_curl->easyGetinfo(easy, CURLINFO_OS_ERRNO, &facts.osError);
        m_curl->easyGetinfo(easy, CURLINFO_SSL_VERIFYRESULT, &facts.tlsVerify);
        m_curl->easyGetinfo(easy, CURLINFO_HTTP_CONNECTCODE, &facts.proxyStatus);
        facts.peerStoppedAnswering = transfer.peerStoppedAnswering;
        return finish(job, std::make_exception_ptr(NetworkException(transportFailureText(facts))));
    }
    if (isRedirect(status)) {
        char *location = nullptr;
        m_curl->easyGetinfo(easy, CURLINFO_REDIRECT_URL, &location);
        if (location && *location)
            return follow(job, status, QByteArray(location));
    }
    if (job->control) {
        if (transfer.source)
            reportProgress(*job, sent, transfer.source->size(), true);
        else
            reportProgress(*job, received, received, true);
    }
    job->response.status = int(status);
    if (transfer.sink && transfer.keepBody) {
        // Complete on the wire; done once its target has every byte.
        m_curl->multiRemoveHandle(m_multi, easy);
        transfer.added = false;
        transfer.sink->close();
        transfer.stage = Transfer::Stage::Draining;
        m_running.push_back(job);
        return;
    }
    finish(job, nullptr);
}

// Sends the request again to location, or finishes the job with the reason
// why not.
void NetworkThread::follow(const std::shared_ptr<Job> &job, long status, const QByteArray &location)
{
    Transfer &transfer = *job->transfer;
    try {
        // The bearer token must never reach another server, and https must
        // never turn into http.
        if (!sameOrigin(job->url, location))
            throw NetworkException(redirectRefusedText());
        if (++transfer.redirects > kMaxRedirects)
            throw NetworkException(tooManyRedirectsText());
        m_curl->multiRemoveHandle(m_multi, transfer.easy);
        transfer.added = false;
        job->url = location;
        if (m_curl->easySetopt(transfer.easy, CURLOPT_URL, job->url.constData()) != CURLE_OK)
            throw NetworkException(outOfMemoryText());
        // As browsers do: 303 always, 301 and 302 after a POST, go on with GET.
        if (job->request.method != "GET" && (status == 303 || ((status == 301 || status == 302) &&
                                                               job->request.method == "POST"))) {
            job->request.method = "GET";
            if (transfer.source)
                transfer.source->abandon();
            transfer.source.reset();
            useMethod(*job, job->request.method);
        } else if (transfer.source) {
            transfer.source->rewind();
        }
        transfer.headers.clear();
        transfer.body = QByteArray();
        transfer.statusSeen = false;
        add(transfer);
        m_running.push_back(job);
    } catch (...) {
        finish(job, std::current_exception());
    }
}

namespace {

std::mutex g_threadMutex;
NetworkThread *g_thread = nullptr;
bool g_stopping = false;

// Called from QCoreApplication's destructor. Running transfers end with
// CancelledException, the thread is joined, and every waiting call is
// resumed here with its outcome, so no coroutine is left hanging.
void stopNetworkThread()
{
    NetworkThread *thread = nullptr;
    {
        std::lock_guard lock(g_threadMutex);
        thread = std::exchange(g_thread, nullptr);
        g_stopping = true;
    }
    if (thread) {
        thread->stop();
        while (thread->deliverOne()) {
        }
        delete thread;
    }
    Pump::waitForAll(kFileSidesAtQuit);
    std::lock_guard lock(g_threadMutex);
    g_stopping = false;
}

// The running thread, started if need be; null while quitting.
NetworkThread *runningThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        qFatal("aktenhort::http::send needs the application's thread");
    std::lock_guard lock(g_threadMutex);
    if (!g_thread && !g_stopping && !QCoreApplication::closingDown()) {
        g_thread = new NetworkThread;
        qAddPostRoutine(stopNetworkThread);
    }
    return g_thread;
}

} // namespace

void start()
{
    runningThread();
}

void submit(const std::shared_ptr<Job> &job)
{
    NetworkThread *thread = runningThread();
    if (!thread || !thread->submit(job)) {
        job->error = std::make_exception_ptr(CancelledException());
        job->finished = true;
    }
}

void reportProgress(Job &job, qint64 done, qint64 total, bool final)
{
    job.transfer->thread->reportProgress(job, done, total, final);
}

void wake()
{
    std::lock_guard lock(g_threadMutex);
    if (g_thread)
        g_thread->wake();
}

} // namespace detail

} // namespace aktenhort::http
