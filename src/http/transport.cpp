#include "http/transport.h"

#include "http/network_thread.h"
#include "http/transfer.h"

namespace aktenhort::http {

Q_LOGGING_CATEGORY(lcTransport, "aktenhort.http", QtWarningMsg)

QByteArray requestUrl(const QString &baseUrl, const QString &path)
{
    return detail::requestAddress(baseUrl, path).url;
}

QCoro::Task<HttpResponse> send(Request request)
{
    auto job = std::make_shared<detail::Job>();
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
