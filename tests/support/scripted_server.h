#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace aktenhort::test {

// One request exactly as it arrived on the socket.
struct RecordedRequest {
    QByteArray method;                            // "GET", "POST", ...
    QByteArray target;                            // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent, names and values as sent
    QByteArray body;                              // de-chunked when chunked
    QByteArray raw;                               // head and body, byte for byte
    int connection = 0;                           // serial number of its TCP connection, from 1
    QByteArray negotiatedProtocol;                // TLS: the protocol agreed by ALPN, if any

    QByteArray header(const QByteArray &name) const; // first match, case-insensitive
};

// The one server of the tests: a local HTTP server (plain or TLS with a test
// CA made at run time) on 127.0.0.1 that records every request and plays
// scripted raw responses, one per request in the order they were queued.
// Without a queued response or a handler it answers 500, or, once
// holdUnscripted() was called, holds the request until the test answers it
// (so that answers can come in any order). Runs on the thread that created it.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    // TlsOtherHost: a certificate from the same test CA, but made out to
    // another host name than the one in baseUrl().
    enum class Mode { Http, Tls, TlsOtherHost };
    explicit ScriptedServer(Mode mode = Mode::Http, QObject *parent = nullptr);
    ~ScriptedServer() override;

    quint16 port() const;
    // "http://127.0.0.1:{port}" or "https://localhost:{port}" (the test
    // certificate is made out to localhost and 127.0.0.1).
    QString baseUrl() const;

    // Raw bytes written as they are, then the connection is closed.
    void enqueueRaw(QByteArray rawResponse);
    // A well-formed response with Content-Length and Connection: close.
    void enqueue(int status, QByteArray body,
                 QByteArray contentType = QByteArrayLiteral("application/json"),
                 QList<QPair<QByteArray, QByteArray>> extraHeaders = {});
    // Convenience: status 200, {"ok":true,"data":<dataJson>}.
    void enqueueOk(QByteArray dataJson = QByteArrayLiteral("{}"));
    // Convenience: status 200, {"ok":false,"error":"<message>"}.
    void enqueueError(const QString &message, int status = 200);

    // A well-formed response without a Connection header; the server keeps
    // the connection open and reads the next request from it.
    void enqueueKeepAlive(int status, QByteArray body,
                          QByteArray contentType = QByteArrayLiteral("application/json"));
    // Writes the bytes, then resets the connection (TCP RST) instead of
    // closing it in order.
    void enqueueReset(QByteArray partialResponse);
    // Writes the bytes and keeps the connection open without another word,
    // until the client gives up.
    void enqueueHold(QByteArray partialResponse);

    // Writes the first half of the bytes, and the rest only after the pause
    // (a slow server or a slow line), then closes the connection.
    void enqueueSlow(QByteArray rawResponse, std::chrono::milliseconds pause);

    // Requests that find nothing scripted are held unanswered, until
    // answer() or the end of the server.
    void holdUnscripted(bool hold = true);
    // Answers a held request (its index in requests()) with raw bytes and
    // closes its connection; nothing happens when the client has gone.
    void answer(int request, QByteArray rawResponse);
    // Convenience: status 200, {"ok":true,"data":<dataJson>}.
    void answerOk(int request, QByteArray dataJson = QByteArrayLiteral("{}"));
    // Requests held and not answered yet.
    int heldCount() const;

    // While paused the server reads nothing more from its connections, so
    // a client's upload stalls once the socket buffers are full.
    void setReadingPaused(bool paused);

    // Used when the queue is empty: returns the raw response for a request;
    // an empty one keeps the connection open without an answer.
    void setHandler(std::function<QByteArray(const RecordedRequest &)> handler);

    const QList<RecordedRequest> &requests() const;
    // Waits (spinning the event loop) until at least n requests have arrived.
    bool waitForRequests(int n, int timeoutMs = 15000);

    // TLS: the protocols the server offers by ALPN, most preferred first
    // (none by default).
    void setOfferedProtocols(QList<QByteArray> protocols);

    // Connections accepted so far, and whether the client has closed one
    // (numbered as in RecordedRequest::connection).
    int connectionCount() const;
    bool connectionClosedByClient(int connection) const;

    // The CA that signed the TLS certificate; the client trusts the server
    // with http::setTrustedCertificatesForTests(caCertificate().toPem()).
    QSslCertificate caCertificate() const;

    static QByteArray rawResponse(int status, const QByteArray &body, const QByteArray &contentType,
                                  const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});

    static QByteArray okBody(const QByteArray &dataJson);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A port on 127.0.0.1 where nothing listens (free a moment ago), and the
// address "http://127.0.0.1:{port}" of it.
quint16 closedPort();
QString closedPortAddress();

} // namespace aktenhort::test
