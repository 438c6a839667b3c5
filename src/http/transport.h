#pragma once

// Forming requests and reading replies on top of QNetworkAccessManager.

#include "http/envelope.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <memory>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace aktenhort::http {

struct DeleteLater {
    void operator()(QObject *object) const;
};

// A network access manager for one request. Qt reuses the connections of a
// manager (even when "Connection: close" was sent), so every request gets a
// manager of its own; deleting it closes the connection.
using Network = std::unique_ptr<QNetworkAccessManager, DeleteLater>;
Network newNetwork();

// baseUrl directly followed by path, nothing inserted or removed. Throws
// NetworkException for an address Qt cannot use or that is not http(s).
QUrl requestUrl(const QString &baseUrl, const QString &path);

// A request with these headers (in this order), sent over HTTP/1.1,
// following redirects only within the origin, without cookies, and asking
// for the body without content coding (see transport.cpp).
QNetworkRequest makeRequest(const QUrl &url, const HeaderList &headers);

// Waits until the reply has finished and returns the whole response; throws
// NetworkException for a transport failure, including a body cut off before
// its end. Takes ownership of the reply.
QCoro::Task<HttpResponse> readResponse(QNetworkReply *reply);

// A query value as a form would send it: UTF-8, a blank as "+", everything
// but unreserved characters percent-encoded.
QByteArray formEncode(const QString &value);

// The Content-Disposition value of a form field, with name and file name
// escaped as browsers do for multipart/form-data ('"' as %22, CR as %0D,
// LF as %0A), so no file name can add or change parts.
QByteArray formDataDisposition(const QString &name, const std::optional<QString> &fileName = {});

} // namespace aktenhort::http
