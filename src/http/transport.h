#pragma once

// Requests on libcurl. One network thread drives every transfer; a call
// completes on the UI thread. Each request gets a connection of its own
// (never reused), HTTP/1.1, TLS with peer and host name checked against the
// system's CA store, no cookies, no content decoding, the address sent as
// formed, redirects followed only to the same scheme, host and port, the
// proxy environment honoured as curl does.

#include "util/byte_sink.h"
#include "http/response.h"
#include "http/transport_failures.h"
#include "http/request_body.h"
#include "http/transfer_control.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort::http {

// Method, path without query, status, bytes and duration of every request;
// off by default (QT_LOGGING_RULES="aktenhort.http.info=true").
Q_DECLARE_LOGGING_CATEGORY(lcTransport)

struct Request {
    QByteArray method; // "GET", "POST" or "DELETE"
    QString baseUrl;
    QString path;       // appended to baseUrl as it is, query included
    HeaderList headers; // sent in this order
    std::unique_ptr<RequestBody> body;
    // Keep the response body only for this status; any other is read and
    // dropped (a refused download is decided by its status alone).
    std::optional<int> bodyOnlyFor;
    // Where the kept body goes; empty: into HttpResponse::body.
    std::shared_ptr<ByteSink> target;
    std::shared_ptr<TransferControl> control;
};

// Sends the request and completes with the complete response, whatever its
// status. Must be called on the application's (UI) thread, which must run
// its event loop. Fails with NetworkException for an unusable address or
// when no complete response arrived, CancelledException when cancelled
// (also when the application quits), and with whatever the body or the
// target threw.
QCoro::Task<HttpResponse> send(Request request);

// baseUrl directly followed by path, nothing inserted or removed. Throws
// NetworkException when baseUrl is not an http(s) address with a host.
QByteArray requestUrl(const QString &baseUrl, const QString &path);

// A query value as a form would send it: UTF-8, a blank as "+", everything
// but unreserved characters percent-encoded.
QByteArray formEncode(const QString &value);

// For tests only: these PEM certificates are the only trusted CAs of every
// later request in this process (the scripted server's test CA); empty
// goes back to the system's store.
void setTrustedCertificatesForTests(QByteArray pem);

} // namespace aktenhort::http
