#include "http/network_thread.h"

#include "http/transport_failures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace aktenhort::http {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// Larger blocks than curl's defaults (16 KiB in, 64 KiB out) mean fewer
// callbacks and system calls per megabyte; 2 MiB is curl's upper limit for
// sending.
constexpr long kReceiveBlock = 512 * 1024;
constexpr long kSendBlock = 2 * 1024 * 1024;
constexpr int kMaxRedirects = 10;
constexpr auto kReportInterval = std::chrono::milliseconds(50);
// A Content-Length up to this size is reserved in memory at once.
constexpr qint64 kReserveLimit = qint64(1) << 30;

std::mutex g_trustMutex;
QByteArray g_trustedPem;

QByteArray trustedPem()
{
    std::lock_guard lock(g_trustMutex);
    return g_trustedPem;
}

// Scheme, host and port of an address (the port filled in by scheme).
struct Origin {
    std::string scheme, host, port;
    bool valid = false;
};

Origin originOf(const QByteArray &url)
{
    Origin origin;
    CURLU *parsed = curl_url();
    if (!parsed)
        return origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.constData(), CURLU_PATH_AS_IS) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin.scheme = QByteArray(scheme).toLower().toStdString();
            origin.host = QByteArray(host).toLower().toStdString();
            origin.port = port;
            origin.valid = true;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

bool sameOrigin(const QByteArray &a, const QByteArray &b)
{
    const Origin first = originOf(a);
    const Origin second = originOf(b);
    return first.valid && second.valid && first.scheme == second.scheme &&
           first.host == second.host && first.port == second.port;
}

// The path of an address without its query, for the log.
QByteArray pathOf(const QByteArray &url)
{
    QByteArray path = url;
    const qsizetype schemeEnd = path.indexOf("://");
    const qsizetype start = path.indexOf('/', schemeEnd < 0 ? 0 : schemeEnd + 3);
    path = start < 0 ? QByteArray("/") : path.mid(start);
    for (const char end : {'?', '#'}) {
        if (const qsizetype at = path.indexOf(end); at >= 0)
            path.truncate(at);
    }
    return path;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

class NetworkThread;

// The network thread's side of a job: the easy handle and what has arrived.
struct Transfer {
    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    NetworkThread *thread = nullptr;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    bool added = false; // to the multi handle
    int redirects = 0;

    // The current response.
    bool statusSeen = false;
    bool keepBody = false;
    HeaderList headers;
    QByteArray body;
    // An exception thrown inside a curl callback; it ends the call.
    std::exception_ptr failure;

    Clock::time_point lastReport{};
};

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
    NetworkThread()
    {
        static std::once_flag initialised;
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_multi = curl_multi_init();
        if (!m_multi)
            qFatal("curl_multi_init failed");
        // One request per connection, HTTP/1.1: nothing to share between them.
        curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
        m_mailbox = new Mailbox(this);
        m_thread = std::thread([this] { run(); });
    }

    ~NetworkThread()
    {
        stop();
        curl_multi_cleanup(m_multi);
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
        }
        curl_multi_wakeup(m_multi);
        return true;
    }

    void wake() { curl_multi_wakeup(m_multi); }

    // Ends every transfer (they fail with CancelledException) and joins.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi);
        if (m_thread.joinable())
            m_thread.join();
    }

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
                QCoreApplication::postEvent(m_mailbox, new QEvent(kDeliverEvent));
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
    void run()
    {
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

            int active = 0;
            curl_multi_perform(m_multi, &active);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE)
                    done(message->easy_handle, message->data.result);
            }
            // Wakes up for sockets, curl's own timers, wake() or after 1 s.
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    void start(const std::shared_ptr<Job> &job)
    {
        try {
            if (job->control && job->control->cancelled)
                throw CancelledException();
            job->transfer = std::make_unique<Transfer>();
            job->transfer->thread = this;
            if (job->request.body)
                job->request.body->prepare();
            configure(*job);
            if (curl_multi_add_handle(m_multi, job->transfer->easy) != CURLM_OK)
                throw NetworkException(outOfMemoryText());
            job->transfer->added = true;
            m_running.push_back(job);
        } catch (...) {
            finish(job, std::current_exception());
        }
    }

    static void configure(Job &job);
    static void useMethod(Job &job, const QByteArray &method);
    void done(CURL *easy, CURLcode code);
    void follow(const std::shared_ptr<Job> &job, long status, const QByteArray &location);

    void finish(const std::shared_ptr<Job> &job, std::exception_ptr error)
    {
        if (job->transfer) {
            Transfer &transfer = *job->transfer;
            if (transfer.added)
                curl_multi_remove_handle(m_multi, transfer.easy);
            if (!error) {
                job->response.headers = std::move(transfer.headers);
                job->response.body = std::move(transfer.body);
            }
            job->transfer.reset();
        }
        // Let go of the file and the target here, not on the UI thread.
        job->request.body.reset();
        job->request.target.reset();
        job->error = std::move(error);
        handBack({nullptr, job});
    }

    void handBack(Delivery delivery)
    {
        std::lock_guard lock(m_mutex);
        m_outbox.push_back(std::move(delivery));
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QCoreApplication::postEvent(m_mailbox, new QEvent(kDeliverEvent));
        }
    }

    CURLM *m_multi = nullptr;
    Mailbox *m_mailbox = nullptr;
    std::thread m_thread;

    std::mutex m_mutex; // guards the members up to m_deliveryPosted
    std::vector<std::shared_ptr<Job>> m_incoming;
    bool m_stopping = false;
    std::deque<Delivery> m_outbox;
    bool m_deliveryPosted = false;

    std::vector<std::shared_ptr<Job>> m_running; // network thread only
};

bool Mailbox::event(QEvent *event)
{
    if (event->type() != kDeliverEvent)
        return QObject::event(event);
    m_thread->deliverOne();
    return true;
}

namespace {

Job &jobOf(void *data)
{
    return *static_cast<Job *>(data);
}

size_t onHeader(char *data, size_t, size_t size, void *userData)
{
    Transfer &transfer = *jobOf(userData).transfer;
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new response begins (after 100 Continue, for instance).
        transfer.headers.clear();
        transfer.statusSeen = false;
    } else if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
        if (!transfer.headers.isEmpty())
            transfer.headers.last().second += ' ' + line.trimmed();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size;
}

size_t onBody(char *data, size_t, size_t size, void *userData)
{
    Job &job = jobOf(userData);
    Transfer &transfer = *job.transfer;
    try {
        if (!transfer.statusSeen) {
            transfer.statusSeen = true;
            long status = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            transfer.keepBody = !job.request.bodyOnlyFor || *job.request.bodyOnlyFor == status;
            curl_off_t length = -1;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (transfer.keepBody && !job.request.target && length > 0 && length <= kReserveLimit)
                transfer.body.reserve(qsizetype(length));
        }
        if (!transfer.keepBody)
            return size;
        if (job.request.target)
            job.request.target->write(data, qint64(size));
        else
            transfer.body.append(data, qsizetype(size));
        return size;
    } catch (const std::bad_alloc &) {
        transfer.failure = std::make_exception_ptr(NetworkException(outOfMemoryText()));
    } catch (...) {
        transfer.failure = std::current_exception();
    }
    transfer.body = QByteArray();
    return 0; // curl stops with CURLE_WRITE_ERROR
}

size_t onRead(char *buffer, size_t, size_t size, void *userData)
{
    Job &job = jobOf(userData);
    try {
        return size_t(job.request.body->read(buffer, qint64(size)));
    } catch (...) {
        job.transfer->failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int onSeek(void *userData, curl_off_t offset, int origin)
{
    Job &job = jobOf(userData);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    try {
        job.request.body->rewind();
        return CURL_SEEKFUNC_OK;
    } catch (...) {
        job.transfer->failure = std::current_exception();
        return CURL_SEEKFUNC_FAIL;
    }
}

int onProgress(void *userData, curl_off_t downloadTotal, curl_off_t downloaded,
               curl_off_t uploadTotal, curl_off_t uploaded)
{
    Job &job = jobOf(userData);
    if (!job.control)
        return 0;
    if (job.control->cancelled)
        return 1; // CURLE_ABORTED_BY_CALLBACK
    if (job.request.body)
        job.transfer->thread->reportProgress(job, uploaded, uploadTotal, false);
    else
        job.transfer->thread->reportProgress(job, downloaded, downloadTotal, false);
    return 0;
}

void setOption(CURL *easy, CURLoption option, auto value)
{
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw NetworkException(outOfMemoryText());
}

} // namespace

void NetworkThread::configure(Job &job)
{
    Transfer &transfer = *job.transfer;
    transfer.easy = curl_easy_init();
    if (!transfer.easy)
        throw NetworkException(outOfMemoryText());
    CURL *easy = transfer.easy;
    setOption(easy, CURLOPT_PRIVATE, static_cast<void *>(&job));
    setOption(easy, CURLOPT_URL, job.url.constData());
    // The address goes out as formed: no "/../" or "/./" folded either.
    setOption(easy, CURLOPT_PATH_AS_IS, 1L);
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by follow(), which checks the origin first.
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    setOption(easy, CURLOPT_FORBID_REUSE, 1L);
    setOption(easy, CURLOPT_FRESH_CONNECT, 1L);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    // A compressed body stays as it came, so a cut-off one is never mistaken
    // for a whole one.
    setOption(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray pem = trustedPem();
    if (!pem.isEmpty()) {
        curl_blob blob{const_cast<char *>(pem.constData()), size_t(pem.size()), CURL_BLOB_COPY};
        setOption(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    setOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    setOption(easy, CURLOPT_BUFFERSIZE, kReceiveBlock);
    setOption(easy, CURLOPT_UPLOAD_BUFFERSIZE, kSendBlock);
    setOption(easy, CURLOPT_HEADERFUNCTION, onHeader);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void *>(&job));
    setOption(easy, CURLOPT_WRITEFUNCTION, onBody);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void *>(&job));
    setOption(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    setOption(easy, CURLOPT_XFERINFODATA, static_cast<void *>(&job));
    setOption(easy, CURLOPT_NOPROGRESS, 0L);

    const auto append = [&transfer](const QByteArray &line) {
        curl_slist *list = curl_slist_append(transfer.headerList, line.constData());
        if (!list)
            throw NetworkException(outOfMemoryText());
        transfer.headerList = list;
    };
    bool accept = false;
    for (const auto &[name, value] : job.request.headers) {
        // "Name:" would remove the header; "Name;" sends it with no value.
        append(value.isEmpty() ? name + ';' : name + ": " + value);
        accept = accept || name.compare("Accept", Qt::CaseInsensitive) == 0;
    }
    if (job.request.body && !job.request.body->contentType().isEmpty())
        append("Content-Type: " + job.request.body->contentType());
    if (!accept)
        append("Accept:"); // curl's own "Accept: */*" stays out
    append("Expect:");
    append("Accept-Encoding: identity");
    setOption(easy, CURLOPT_HTTPHEADER, transfer.headerList);

    useMethod(job, job.request.method);
}

void NetworkThread::useMethod(Job &job, const QByteArray &method)
{
    CURL *easy = job.transfer->easy;
    if (method == "GET") {
        setOption(easy, CURLOPT_CUSTOMREQUEST, static_cast<char *>(nullptr));
        setOption(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        setOption(easy, CURLOPT_POST, 1L);
        setOption(easy, CURLOPT_READFUNCTION, onRead);
        setOption(easy, CURLOPT_READDATA, static_cast<void *>(&job));
        setOption(easy, CURLOPT_SEEKFUNCTION, onSeek);
        setOption(easy, CURLOPT_SEEKDATA, static_cast<void *>(&job));
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                  curl_off_t(job.request.body ? job.request.body->size() : 0));
    } else {
        setOption(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }
}

void NetworkThread::done(CURL *easy, CURLcode code)
{
    void *data = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &data);
    const auto it = std::find_if(m_running.begin(), m_running.end(),
                                 [data](const auto &job) { return job.get() == data; });
    if (it == m_running.end())
        return;
    const std::shared_ptr<Job> job = *it;
    m_running.erase(it);
    Transfer &transfer = *job->transfer;

    long status = 0;
    curl_off_t sent = 0, received = 0, micros = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &micros);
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
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &facts.osError);
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &facts.tlsVerify);
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &facts.proxyStatus);
        return finish(job, std::make_exception_ptr(NetworkException(transportFailureText(facts))));
    }
    if (isRedirect(status)) {
        char *location = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
        if (location && *location)
            return follow(job, status, QByteArray(location));
    }
    if (job->control) {
        if (job->request.body)
            reportProgress(*job, sent, job->request.body->size(), true);
        else
            reportProgress(*job, received, received, true);
    }
    job->response.status = int(status);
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
        curl_multi_remove_handle(m_multi, transfer.easy);
        transfer.added = false;
        job->url = location;
        setOption(transfer.easy, CURLOPT_URL, job->url.constData());
        // As browsers do: 303 always, 301 and 302 after a POST, go on with GET.
        if (job->request.method != "GET" && (status == 303 || ((status == 301 || status == 302) &&
                                                               job->request.method == "POST"))) {
            job->request.method = "GET";
            job->request.body.reset();
            useMethod(*job, job->request.method);
        } else if (job->request.body) {
            job->request.body->rewind();
        }
        transfer.headers.clear();
        transfer.body = QByteArray();
        transfer.statusSeen = false;
        if (curl_multi_add_handle(m_multi, transfer.easy) != CURLM_OK)
            throw NetworkException(outOfMemoryText());
        transfer.added = true;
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
    std::lock_guard lock(g_threadMutex);
    g_stopping = false;
}

} // namespace

void submit(const std::shared_ptr<Job> &job)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        qFatal("aktenhort::http::send needs the application's thread");
    NetworkThread *thread = nullptr;
    {
        std::lock_guard lock(g_threadMutex);
        if (!g_thread && !g_stopping && !QCoreApplication::closingDown()) {
            g_thread = new NetworkThread;
            qAddPostRoutine(stopNetworkThread);
        }
        thread = g_thread;
    }
    if (!thread || !thread->submit(job)) {
        job->error = std::make_exception_ptr(CancelledException());
        job->finished = true;
    }
}

void wake()
{
    std::lock_guard lock(g_threadMutex);
    if (g_thread)
        g_thread->wake();
}

} // namespace detail

void setTrustedCertificatesForTests(QByteArray pem)
{
    std::lock_guard lock(detail::g_trustMutex);
    detail::g_trustedPem = std::move(pem);
}

} // namespace aktenhort::http
