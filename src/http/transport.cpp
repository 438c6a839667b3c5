#include "http/transport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace aktenhort::http {

namespace {

// Failures that come with a complete HTTP response (4xx and 5xx statuses);
// everything else is a transport failure.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Qt's own wording for a connection that ended before the response did.
QString connectionClosedText()
{
    return QCoreApplication::translate("QHttp", "Connection closed");
}

} // namespace

void DeleteLater::operator()(QObject *object) const
{
    object->deleteLater();
}

Network newNetwork()
{
    Network network(new QNetworkAccessManager);
    network->setAutoDeleteReplies(false);
    return network;
}

QUrl requestUrl(const QString &baseUrl, const QString &path)
{
    const QUrl url(baseUrl + path);
    if (!url.isValid())
        throw NetworkException(url.errorString());
    // QNetworkAccessManager would also read file:, data: and qrc: addresses.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw NetworkException(
            QCoreApplication::translate("QNetworkReply", "Protocol \"%1\" is unknown").arg(url.scheme()));
    return url;
}

QNetworkRequest makeRequest(const QUrl &url, const HeaderList &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Qt decompresses gzip, deflate, br and zstd bodies itself and then drops
    // Content-Length, so a compressed body cut off early arrives without any
    // error (checked with Qt 6.4). Asking for the identity coding keeps every
    // body checkable.
    request.setRawHeader("Accept-Encoding", "identity");
    // The bearer token must never follow a redirect to another host, and
    // https must never fall back to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    // Qt 6.4's HTTP/2 code has known memory-safety flaws (CVE-2023-51714,
    // CVE-2024-39936); HTTP/1.1 is all this server interface needs.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QCoro::Task<HttpResponse> readResponse(QNetworkReply *rawReply)
{
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error)))
        throw NetworkException(reply->errorString());
    if (!status.isValid())
        throw NetworkException(connectionClosedText());

    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();

    // Qt 6.4 itself reports a connection closed before Content-Length was
    // reached; this keeps a short body out should it ever not.
    const bool hasNoBody = response.status == 204 || response.status == 304;
    if (const auto length = headerValue(response.headers, "Content-Length"); length && !hasNoBody) {
        bool ok = false;
        const qint64 expected = length->trimmed().toLongLong(&ok);
        if (ok && expected != response.body.size())
            throw NetworkException(connectionClosedText());
    }
    co_return response;
}

QByteArray formEncode(const QString &value)
{
    QByteArray encoded = value.toUtf8().toPercentEncoding(QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return encoded;
}

QByteArray formDataDisposition(const QString &name, const std::optional<QString> &fileName)
{
    const auto escape = [](const QString &text) {
        QByteArray bytes = text.toUtf8();
        bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return bytes;
    };
    QByteArray value = "form-data; name=\"" + escape(name) + '"';
    if (fileName)
        value += "; filename=\"" + escape(*fileName) + '"';
    return value;
}

} // namespace aktenhort::http
