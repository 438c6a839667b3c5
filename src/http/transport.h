#pragma once

// Requests on libcurl. One network thread drives every transfer; a call
// completes on the UI thread. Each request gets a connection of its own
// (never reused), HTTP/1.1, TLS 1.2 or later with peer and host name checked
// against the system's CA store, no cookies, no content decoding, the
// address sent as formed, redirects followed only to the same scheme, host
// and port, the proxy environment honoured as curl does. No call has a time
// limit; a connection whose peer stops answering is given up (KeepAlive).
// Request bodies are read, and download targets written, on a thread of
// their own per transfer, never on the network thread.

#include "util/byte_sink.h"
#include "http/response.h"
#include "http/transport_failures.h"
#include "http/request_body.h"
#include "http/transfer_control.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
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
    // Where the kept body goes, written on a thread of the transfer's own;
    // empty: into HttpResponse::body, at most kMaxAnswerInMemory bytes.
    std::shared_ptr<ByteSink> target;
    std::shared_ptr<TransferControl> control;
};

// The most a response body held in memory may have; a longer one fails the
// call. Bodies written into a target have no such limit.
constexpr qint64 kMaxAnswerInMemory = qint64(64) * 1024 * 1024;

// How a silent connection is told from a dead one: keep-alive probes after
// idle, then every interval; once data or probes have gone unacknowledged
// for giveUpAfter, the connection is dropped and the call fails with a text
// saying it was lost. A slow server that still acknowledges keeps its
// connection for as long as it takes.
struct KeepAlive {
    std::chrono::seconds idle{60};
    std::chrono::seconds interval{15};
    std::chrono::milliseconds giveUpAfter{120000};
};

// Sends the request and completes with the complete response, whatever its
// status. Must be called on the application's (UI) thread, which must run
// its event loop. Fails with NetworkException for an unusable address, when
// no complete response arrived or it is too long for memory,
// CancelledException when cancelled (also when the application quits), and
// with whatever the body or the target threw.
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

// For tests only: connections made later use these times.
void setKeepAliveForTests(KeepAlive keepAlive);

} // namespace aktenhort::http
