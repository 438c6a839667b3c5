/*
 * Sets up a libcurl easy handle for a job and answers curl's callbacks while it runs. configure()
 * creates the handle, sets the options, builds the header list and leaves the method to
 * useMethod(). The callbacks get the job or its Transfer back through their user pointer and move
 * headers, body bytes and progress between the two sides. What onBody() and onRead() catch is kept
 * in Transfer::failure while curl is told to stop, since an exception must not travel through C
 * code. Further helpers form the request address and compare origins for redirects.
 */
#include "http/transfer.h"

#include "http/socket_options.h"
#include "http/transport_failures.h"

#include <mutex>
#include <optional>

namespace aktenhort::http::detail {

namespace {

// Larger blocks than curl's defaults (16 KiB in, 64 KiB out) mean fewer
// callbacks and system calls per megabyte; 2 MiB is curl's upper limit for
// sending.
constexpr long kReceiveBlock = 512 * 1024;
constexpr long kSendBlock = 2 * 1024 * 1024;

// Guards the two settings below. Readers take a copy under the lock, so a later change does not
// touch a transfer already configured.
std::mutex g_settingsMutex;
QByteArray g_trustedPem;
KeepAlive g_keepAlive;

QByteArray trustedPem()
{
    std::lock_guard lock(g_settingsMutex);
    return g_trustedPem;
}

KeepAlive keepAlive()
{
    std::lock_guard lock(g_settingsMutex);
    return g_keepAlive;
}

// Scheme, host and port of an address (the port filled in by scheme).
struct Origin {
    std::string scheme, host, port;
    bool valid = false;
};

Origin originOf(const QByteArray &url)
{
    const CurlFunctions &lib = curl();
    Origin origin;
    CURLU *parsed = lib.url();
    if (!parsed)
        return origin;
    if (lib.urlSet(parsed, CURLUPART_URL, url.constData(), CURLU_PATH_AS_IS) == CURLUE_OK) {
        // The chain below stops at the first part that fails; the others stay null, which
        // curl_free accepts.
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (lib.urlGet(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            lib.urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            lib.urlGet(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin.scheme = QByteArray(scheme).toLower().toStdString();
            origin.host = QByteArray(host).toLower().toStdString();
            origin.port = port;
            origin.valid = true;
        }
        lib.free(scheme);
        lib.free(host);
        lib.free(port);
    }
    lib.urlCleanup(parsed);
    return origin;
}

// The host of an http(s) address, or none when curl cannot read it.
std::optional<QString> hostOf(const QByteArray &url)
{
    const CurlFunctions &lib = curl();
    std::optional<QString> result;
    CURLU *parsed = lib.url();
    if (!parsed)
        return result;
    char *host = nullptr;
    if (lib.urlSet(parsed, CURLUPART_URL, url.constData(), CURLU_PATH_AS_IS) == CURLUE_OK &&
        lib.urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
        result = QString::fromUtf8(host);
    lib.free(host);
    lib.urlCleanup(parsed);
    return result;
}

// The pointer is the one configure() gave to curl. It owns nothing, so the job must outlive the
// easy handle.
Job &jobOf(void *data)
{
    return *static_cast<Job *>(data);
}

// curl calls this once per complete header line, status line and closing blank line included. The
// data has no terminating null, hence the copy by length.
size_t onHeader(char *data, size_t, size_t size, void *userData)
{
    Transfer &transfer = *jobOf(userData).transfer;
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new response begins (after 100 Continue, for instance).
        transfer.headers.clear();
        // Makes onBody() read status and length afresh for the new response.
        transfer.statusSeen = false;
    } else if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
        // A line starting with a blank continues the header before it and is joined to its value
        // with one space.
        if (!transfer.headers.isEmpty())
            transfer.headers.last().second += ' ' + line.trimmed();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size;
}

// The first block of a response decides whether its body is kept; later blocks follow that
// decision. Kept bytes go to the sink if there is one, otherwise into transfer.body up to
// kMaxAnswerInMemory.
size_t onBody(char *data, size_t, size_t size, void *userData)
{
    Job &job = jobOf(userData);
    Transfer &transfer = *job.transfer;
    try {
        if (!transfer.statusSeen) {
            transfer.statusSeen = true;
            long status = 0;
            curl().easyGetinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            transfer.keepBody = !job.request.bodyOnlyFor || *job.request.bodyOnlyFor == status;
            curl_off_t length = -1;
            curl().easyGetinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // curl reports -1 when the server named no length; then the body simply grows as it
            // arrives.
            if (transfer.keepBody && !transfer.sink && length > 0) {
                if (length > kMaxAnswerInMemory)
                    throw NetworkException(answerTooLargeText());
                transfer.body.reserve(qsizetype(length));
            }
        }
        // Claiming the whole block as taken lets the transfer run on to its normal end although
        // the bytes are dropped.
        if (!transfer.keepBody)
            return size;
        // After a pause curl delivers the same block again, so a put() that returns false must not
        // have kept part of it.
        if (transfer.sink)
            return transfer.sink->put(data, qint64(size)) ? size : CURL_WRITEFUNC_PAUSE;
        // Checked on every block too, because the announced length may be absent.
        if (transfer.body.size() + qint64(size) > kMaxAnswerInMemory)
            throw NetworkException(answerTooLargeText());
        transfer.body.append(data, qsizetype(size));
        return size;
    } catch (const std::bad_alloc &) {
        transfer.failure = std::make_exception_ptr(NetworkException(outOfMemoryText()));
    } catch (...) {
        transfer.failure = std::current_exception();
    }
    // Frees what was gathered so far; a failed answer is of no use.
    transfer.body = QByteArray();
    return 0; // curl stops with CURLE_WRITE_ERROR
}

size_t onRead(char *buffer, size_t, size_t size, void *userData)
{
    Job &job = jobOf(userData);
    if (!job.transfer->source)
        return 0;
    try {
        const qint64 taken = job.transfer->source->take(buffer, qint64(size));
        // A negative count means nothing is ready yet and pauses sending until the handle is
        // unpaused; 0 tells curl the body has ended.
        return taken < 0 ? CURL_READFUNC_PAUSE : size_t(taken);
    } catch (...) {
        job.transfer->failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// curl asks for this when it has to send the body again. Only a return to the very start is
// supported, as the source can do no more than rewind().
int onSeek(void *userData, curl_off_t offset, int origin)
{
    Job &job = jobOf(userData);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    if (job.transfer->source)
        job.transfer->source->rewind();
    return CURL_SEEKFUNC_OK;
}

// Also the place where a cancel request takes effect: a nonzero result makes curl end the
// transfer. Without a control object there is neither progress nor cancelling.
int onProgress(void *userData, curl_off_t downloadTotal, curl_off_t downloaded,
               curl_off_t uploadTotal, curl_off_t uploaded)
{
    Job &job = jobOf(userData);
    if (!job.control)
        return 0;
    if (job.control->cancelled)
        return 1; // CURLE_ABORTED_BY_CALLBACK
    // A job with a body reports the bytes sent, any other the bytes received.
    if (job.transfer->source)
        reportProgress(job, uploaded, uploadTotal, false);
    else
        reportProgress(job, downloaded, downloadTotal, false);
    return 0;
}

// The socket callbacks get the transfer, not the job: curl may close the
// socket while the job lets go of its transfer.
int onSocketOpened(void *data, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN)
        limitSilence(socket, static_cast<Transfer *>(data)->keepAlive);
    return CURL_SOCKOPT_OK;
}

int onSocketClosing(void *data, curl_socket_t socket)
{
    // Asked before closing, since the socket's state cannot be read afterwards.
    if (peerStoppedAnswering(socket))
        static_cast<Transfer *>(data)->peerStoppedAnswering = true;
    return closeSocket(socket);
}

// curl reads the value as the type the option prescribes, without conversion. Callers therefore
// pass long, curl_off_t or a pointer exactly; a plain int could be misread.
void setOption(CURL *easy, CURLoption option, auto value)
{
    if (curl().easySetopt(easy, option, value) != CURLE_OK)
        throw NetworkException(outOfMemoryText());
}

} // namespace

// The handle goes first: cleaning it up may still call onSocketClosing() with this object, and it
// refers to the header list until then.
Transfer::~Transfer()
{
    // Both exist only once libcurl is loaded.
    if (easy)
        curl().easyCleanup(easy);
    if (headerList)
        curl().slistFreeAll(headerList);
    // The file sides stop on their own threads.
    if (source)
        source->abandon();
    if (sink)
        sink->abandon();
}

// Needs job.url and job.transfer set, and a source that already knows its size. If an option
// fails, the exception leaves a half-built transfer, which ~Transfer() clears up.
void configure(Job &job)
{
    Transfer &transfer = *job.transfer;
    transfer.easy = curl().easyInit();
    if (!transfer.easy)
        throw NetworkException(outOfMemoryText());
    CURL *easy = transfer.easy;
    setOption(easy, CURLOPT_PRIVATE, static_cast<void *>(&job));
    setOption(easy, CURLOPT_URL, job.url.constData());
    // The address goes out as formed: no "/../" or "/./" folded either.
    setOption(easy, CURLOPT_PATH_AS_IS, 1L);
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the network thread, which checks the origin
    // first.
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Together with the next option this gives every request a connection of its own, neither
    // taken from nor left to curl's pool.
    setOption(easy, CURLOPT_FORBID_REUSE, 1L);
    setOption(easy, CURLOPT_FRESH_CONNECT, 1L);
    // Keeps curl from using signals, which act on the whole process and do not suit a program with
    // several threads.
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    // No overall time limit: a slow server that still acknowledges keeps
    // its connection. One that stops answering is given up by the system.
    transfer.keepAlive = keepAlive();
    setOption(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    setOption(easy, CURLOPT_TCP_KEEPIDLE, long(transfer.keepAlive.idle.count()));
    setOption(easy, CURLOPT_TCP_KEEPINTVL, long(transfer.keepAlive.interval.count()));
    setOption(easy, CURLOPT_SOCKOPTFUNCTION, onSocketOpened);
    setOption(easy, CURLOPT_SOCKOPTDATA, static_cast<void *>(&transfer));
    setOption(easy, CURLOPT_CLOSESOCKETFUNCTION, onSocketClosing);
    setOption(easy, CURLOPT_CLOSESOCKETDATA, static_cast<void *>(&transfer));
    // A compressed body stays as it came, so a cut-off one is never mistaken
    // for a whole one.
    setOption(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // The lowest version allowed; newer ones can still be negotiated.
    setOption(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate carries the host's name.
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray pem = trustedPem();
    if (!pem.isEmpty()) {
        // CURL_BLOB_COPY makes curl keep its own copy, as pem ends with this block.
        curl_blob blob{const_cast<char *>(pem.constData()), size_t(pem.size()), CURL_BLOB_COPY};
        setOption(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // Keeps a proxy's answer to CONNECT out of onHeader(), which would take it for a response.
    setOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    setOption(easy, CURLOPT_BUFFERSIZE, kReceiveBlock);
    setOption(easy, CURLOPT_UPLOAD_BUFFERSIZE, kSendBlock);
    setOption(easy, CURLOPT_HEADERFUNCTION, onHeader);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void *>(&job));
    setOption(easy, CURLOPT_WRITEFUNCTION, onBody);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void *>(&job));
    setOption(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    setOption(easy, CURLOPT_XFERINFODATA, static_cast<void *>(&job));
    // Despite its name, 0 switches the progress callback on, and with it cancelling.
    setOption(easy, CURLOPT_NOPROGRESS, 0L);

    const auto append = [&transfer](const QByteArray &line) {
        // On failure the old list is untouched and still owned by the transfer, so headerList is
        // replaced only after success.
        curl_slist *list = curl().slistAppend(transfer.headerList, line.constData());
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
    if (transfer.source && !transfer.source->contentType().isEmpty())
        append("Content-Type: " + transfer.source->contentType());
    if (!accept)
        append("Accept:"); // curl's own "Accept: */*" stays out
    // Drops curl's "Expect: 100-continue", so a large body is sent without waiting for the
    // server's consent.
    append("Expect:");
    append("Accept-Encoding: identity");
    // curl keeps only the pointer; the list must live as long as the handle uses it.
    setOption(easy, CURLOPT_HTTPHEADER, transfer.headerList);

    useMethod(job, job.request.method);
}

void useMethod(Job &job, const QByteArray &method)
{
    CURL *easy = job.transfer->easy;
    if (method == "GET") {
        // Clears a method word set earlier on this handle, which would otherwise replace GET.
        setOption(easy, CURLOPT_CUSTOMREQUEST, static_cast<char *>(nullptr));
        setOption(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        setOption(easy, CURLOPT_POST, 1L);
        setOption(easy, CURLOPT_READFUNCTION, onRead);
        setOption(easy, CURLOPT_READDATA, static_cast<void *>(&job));
        setOption(easy, CURLOPT_SEEKFUNCTION, onSeek);
        setOption(easy, CURLOPT_SEEKDATA, static_cast<void *>(&job));
        const auto &source = job.transfer->source;
        // A POST without a source announces length 0; otherwise curl would not know how much to
        // send.
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(source ? source->size() : 0));
    } else {
        setOption(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }
}

Address requestAddress(const QString &baseUrl, const QString &path)
{
    const QByteArray base = baseUrl.toUtf8();
    // curl would guess "http" for an address without a scheme, and read a
    // host out of "https:///mobile/…": the server address is checked alone.
    const qsizetype schemeEnd = base.indexOf("://");
    // Covers both a missing "://" (-1) and one with nothing before it (0).
    if (schemeEnd <= 0)
        throw NetworkException(invalidAddressText());
    const QByteArray scheme = base.left(schemeEnd).toLower();
    if (scheme != "http" && scheme != "https")
        throw NetworkException(unsupportedSchemeText());
    const std::optional<QString> host = hostOf(base);
    if (!host)
        throw NetworkException(invalidAddressText());
    Address result{base + path.toUtf8(), *host};
    if (hostOf(result.url) != host)
        throw NetworkException(invalidAddressText());
    return result;
}

// Other 3xx answers, such as 304, are handled as ordinary responses.
bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Two addresses that both cannot be read do not count as equal.
bool sameOrigin(const QByteArray &a, const QByteArray &b)
{
    const Origin first = originOf(a);
    const Origin second = originOf(b);
    return first.valid && second.valid && first.scheme == second.scheme &&
           first.host == second.host && first.port == second.port;
}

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

} // namespace aktenhort::http::detail

namespace aktenhort::http {

// Takes effect for transfers configured afterwards; an empty value leaves curl's own certificate
// store in use.
void setTrustedCertificatesForTests(QByteArray pem)
{
    std::lock_guard lock(detail::g_settingsMutex);
    detail::g_trustedPem = std::move(pem);
}

void setKeepAliveForTests(KeepAlive keepAlive)
{
    std::lock_guard lock(detail::g_settingsMutex);
    detail::g_keepAlive = keepAlive;
}

} // namespace aktenhort::http
