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
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

// Qt's own wording for a connection that ended before the response did.
QString connectionClosedText()
{
    return QCoreApplication::translate("QHttp", "Connection closed");
}

// Moves the body out of the reply as it arrives, into one buffer sized by
// Content-Length. Reading only at the end would keep Qt's receive chunks
// and a second copy of the whole body alive at the same time; for a large
// download that doubles the memory and costs a copy.
class BodyCollector {
public:
    explicit BodyCollector(QNetworkReply *reply) : m_reply(reply)
    {
        // A bounded hand-over buffer lets Qt reuse its receive chunks; with
        // the default (unbounded) a fast sender piles up fresh ones, which
        // costs page faults and memory (measured in bench/transfer).
        reply->setReadBufferSize(kHandOverSize);
        m_connection = QObject::connect(reply, &QIODevice::readyRead, reply, [this] { collect(); });
    }
    ~BodyCollector() { QObject::disconnect(m_connection); }
    BodyCollector(const BodyCollector &) = delete;
    BodyCollector &operator=(const BodyCollector &) = delete;

    void finish()
    {
        QObject::disconnect(m_connection);
        collect();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }
    QByteArray take() { return std::move(m_body); }

private:
    static constexpr qint64 kHandOverSize = qint64(1) << 20;
    // Reserving more than this up front is left to growth as bytes arrive.
    static constexpr qint64 kReserveLimit = qint64(1) << 30;

    void collect()
    {
        if (m_failure)
            return;
        try {
            if (!m_reserved) {
                m_reserved = true;
                bool ok = false;
                const qint64 length =
                    m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
                if (ok && length > 0 && length <= kReserveLimit)
                    m_body.reserve(length);
            }
            const qint64 available = m_reply->bytesAvailable();
            if (available <= 0)
                return;
            const qsizetype used = m_body.size();
            if (used + available > m_body.capacity())
                m_body.reserve(qMax<qsizetype>(used + available, m_body.capacity() * 2));
            m_body.resize(used + available);
            const qint64 read = m_reply->read(m_body.data() + used, available);
            m_body.resize(used + qMax<qint64>(read, 0));
        } catch (...) {
            // Out of memory for the body: stop the transfer, fail the call.
            m_failure = std::current_exception();
            m_body = QByteArray();
            m_reply->abort();
        }
    }

    QNetworkReply *m_reply;
    QMetaObject::Connection m_connection;
    QByteArray m_body;
    bool m_reserved = false;
    std::exception_ptr m_failure;
};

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
    // Qt's parse errors quote the whole address, and a download's query
    // holds the document password: the server address is checked on its own.
    const QUrl base(baseUrl);
    if (!base.isValid())
        throw NetworkException(base.errorString());
    const QUrl url(baseUrl + path);
    if (!url.isValid()) {
        const QString text = QUrl(baseUrl + path.section(u'?', 0, 0)).errorString();
        throw NetworkException(text.isEmpty() ? QStringLiteral("Ungültige Serveradresse.") : text);
    }
    // QNetworkAccessManager would also read file:, data: and qrc: addresses.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw NetworkException(
            QCoreApplication::translate("QNetworkReply", "Protocol \"%1\" is unknown")
                .arg(url.scheme()));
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
    BodyCollector body(reply.get());
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    body.finish();
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error)))
        throw NetworkException(reply->errorString());
    if (!status.isValid())
        throw NetworkException(connectionClosedText());

    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = body.take();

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
