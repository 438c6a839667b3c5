#include "http/transport.h"

#include "http/network_thread.h"
#include "http/transport_failures.h"

#include <curl/curl.h>

namespace aktenhort::http {

Q_LOGGING_CATEGORY(lcTransport, "aktenhort.http", QtWarningMsg)

namespace {

struct Address {
    QByteArray url;
    QString host;
};

// The host of an http(s) address, or none when curl cannot read it.
std::optional<QString> hostOf(const QByteArray &url)
{
    std::optional<QString> result;
    CURLU *parsed = curl_url();
    if (!parsed)
        return result;
    char *host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.constData(), CURLU_PATH_AS_IS) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
        result = QString::fromUtf8(host);
    curl_free(host);
    curl_url_cleanup(parsed);
    return result;
}

Address address(const QString &baseUrl, const QString &path)
{
    const QByteArray base = baseUrl.toUtf8();
    // curl would guess "http" for an address without a scheme, and read a
    // host out of "https:///mobile/…": the server address is checked alone.
    const qsizetype schemeEnd = base.indexOf("://");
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

} // namespace

QByteArray requestUrl(const QString &baseUrl, const QString &path)
{
    return address(baseUrl, path).url;
}

QCoro::Task<HttpResponse> send(Request request)
{
    auto job = std::make_shared<detail::Job>();
    const Address target = address(request.baseUrl, request.path);
    job->url = target.url;
    job->host = target.host;
    if (request.control)
        job->control = request.control->state();
    // The control is a QObject of this thread: the network thread only ever
    // sees its shared state.
    request.control.reset();
    job->request = std::move(request);
    detail::submit(job);
    detail::JobAwaiter awaiter{job};
    co_return co_await awaiter;
}

QByteArray formEncode(const QString &value)
{
    QByteArray encoded = value.toUtf8().toPercentEncoding(QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return encoded;
}

} // namespace aktenhort::http
