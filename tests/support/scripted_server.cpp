/*
 * Plays an HTTP or HTTPS server on a loopback port whose answers the test decides. Listener turns
 * an incoming connection into a plain or TLS socket and hands it to Private::accept, which pairs
 * it with a buffer and a RequestParser. A complete request is recorded and then answered from the
 * queue, else by the handler, else it is held or gets status 500. For queued answers, After
 * decides what becomes of the connection. The state has no locks, so it belongs to the thread
 * whose event loop serves the sockets, and answers must be queued before their requests arrive.
 */
#include "scripted_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <deque>
#include <map>
#include <optional>

namespace aktenhort::test {

// Names compare without regard to case and the first match wins. A missing header and one with an
// empty value both give an empty result.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// A test CA and a server certificate for localhost and 127.0.0.1, made once
// per process with the openssl command.
struct TestPki {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;
    QSslCertificate otherServer; // made out to andere.example only
    QSslKey otherKey;
};

// Error output is merged into the normal output so that the fatal message carries the reason. A
// failed start, more than 60 seconds or a nonzero exit code ends the test program.
QByteArray runOpenssl(const QString &dir, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(args.join(u' ')), process.readAll().constData());
    return process.readAll();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

const TestPki &testPki()
{
    // The static initializer runs on the first call only. Certificates and keys are loaded into
    // memory before it returns, so the temporary folder may vanish with it.
    static const TestPki pki = [] {
        QTemporaryDir dir;
        const QString d = dir.path();
        // With -nodes the keys are written unencrypted, so QSslKey can read them without a
        // passphrase.
        const QStringList ecKey = {
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        runOpenssl(d, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                          QStringList{
                              QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                              QStringLiteral("-out"), QStringLiteral("ca.pem"),
                              QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=Scripted Test CA"), QStringLiteral("-addext"),
                              QStringLiteral("basicConstraints=critical,CA:TRUE"),
                              QStringLiteral("-addext"),
                              QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        // A server certificate signed by the test CA, named for names.
        const auto serverCertificate = [&](const QString &name, const QByteArray &names) {
            // This makes a new key and a signing request; the certificate itself comes from the
            // x509 call below.
            runOpenssl(d, QStringList{QStringLiteral("req")} + ecKey +
                              QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                          QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                          QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
            // The host names and usages are handed over at signing time through this file, since
            // the request above carries only the subject.
            QFile ext(d + u'/' + name + QStringLiteral(".ext"));
            ext.open(QIODevice::WriteOnly);
            ext.write("subjectAltName=" + names +
                      "\n"
                      "basicConstraints=critical,CA:FALSE\n"
                      "keyUsage=critical,digitalSignature\n"
                      "extendedKeyUsage=serverAuth\n");
            // The file is closed first so that its content is written out before openssl reads it.
            ext.close();
            runOpenssl(d, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                           name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                           QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                           QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                           QStringLiteral("-out"), name + QStringLiteral(".pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                           name + QStringLiteral(".ext")});
        };
        // Both the name and the address are listed, so a client passes the host check with either
        // one in its URL.
        serverCertificate(QStringLiteral("localhost"), "DNS:localhost,IP:127.0.0.1");
        // The same CA signs this certificate, so a client that trusts the CA can object to nothing
        // but the host name.
        serverCertificate(QStringLiteral("andere.example"), "DNS:andere.example");
        TestPki result;
        result.ca = QSslCertificate(readFile(d + QStringLiteral("/ca.pem")));
        result.server = QSslCertificate(readFile(d + QStringLiteral("/localhost.pem")));
        result.key = QSslKey(readFile(d + QStringLiteral("/localhost.key")), QSsl::Ec);
        result.otherServer = QSslCertificate(readFile(d + QStringLiteral("/andere.example.pem")));
        result.otherKey = QSslKey(readFile(d + QStringLiteral("/andere.example.key")), QSsl::Ec);
        // A file that cannot be parsed gives a null object instead of an error, so this is where a
        // bad certificate or key shows up.
        if (result.ca.isNull() || result.server.isNull() || result.key.isNull() ||
            result.otherServer.isNull() || result.otherKey.isNull())
            qFatal("the test certificates could not be loaded");
        return result;
    }();
    return pki;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        // A status without an entry still gets a word, which keeps the status line complete.
        return "Status";
    }
}

QByteArray responseHead(int status, qsizetype bodySize, const QByteArray &contentType,
                        const QList<QPair<QByteArray, QByteArray>> &extraHeaders, bool close)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // Responses with these two statuses have no body, so no length is announced for them.
    if (status != 204 && status != 304)
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    for (const auto &[name, value] : extraHeaders)
        head += name + ": " + value + "\r\n";
    // The header only announces the close; the connection is really closed in Private::answer or
    // Private::close.
    if (close)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// What follows the bytes of a queued answer. KeepOpen goes on to the next request on the
// connection, Hold leaves it open but reads no more from it, Reset breaks it off, and Slow sends
// the second half after a pause and then closes.
enum class After { Close, KeepOpen, Reset, Hold, Slow };

struct Scripted {
    QByteArray bytes;
    After after = After::Close;
    std::chrono::milliseconds pause{0}; // Slow: before the second half
};

// Incremental parser of one HTTP/1.1 request; the body is read by
// Content-Length or de-chunked.
struct RequestParser {
    // A body with a length goes Head, FixedBody, Done. A chunked one goes from Head to ChunkSize,
    // repeats ChunkData, ChunkDataEnd and ChunkSize, and leaves by Trailer after the chunk of size
    // zero.
    enum class State { Head, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Done };
    State state = State::Head;
    // Its raw member collects the bytes as they came, chunk sizes included, while body gets only
    // the decoded content.
    RecordedRequest request;
    // Bytes still to come of the body, or of the current chunk when the body is chunked.
    qint64 remaining = 0;

    // Consumes what it can from buffer; true once a request is complete.
    bool feed(QByteArray &buffer)
    {
        // Moves what has arrived of the current body; true once it is complete.
        const auto takeBody = [&] {
            // With 10 bytes remaining and 6 in the buffer, 6 are taken and 4 stay open for the
            // next call. With 15 in the buffer, 10 are taken and the other 5 are left for what
            // follows.
            const qint64 take = qMin<qint64>(remaining, buffer.size());
            request.body += buffer.left(take);
            request.raw += buffer.left(take);
            buffer.remove(0, take);
            remaining -= take;
            return remaining == 0;
        };
        // The state outlives the call, so parsing resumes at the same point when more bytes
        // arrive.
        for (;;) {
            switch (state) {
            case State::Head: {
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return false;
                const QByteArray head = buffer.left(end + 4);
                request.raw += head;
                buffer.remove(0, end + 4);
                parseHead(head.left(end));
                // Chunked encoding is looked at first because it overrides a Content-Length, as
                // HTTP requires.
                const QByteArray te = request.header("Transfer-Encoding").toLower();
                if (te.contains("chunked")) {
                    state = State::ChunkSize;
                } else {
                    // A missing or unreadable length converts to 0, which means a request without
                    // a body.
                    remaining = request.header("Content-Length").trimmed().toLongLong();
                    state = remaining > 0 ? State::FixedBody : State::Done;
                }
                break;
            }
            case State::FixedBody: {
                if (!takeBody())
                    return false;
                state = State::Done;
                break;
            }
            case State::ChunkSize: {
                const qsizetype end = buffer.indexOf("\r\n");
                if (end < 0)
                    return false;
                const QByteArray line = buffer.left(end);
                request.raw += buffer.left(end + 2);
                buffer.remove(0, end + 2);
                // The size is hexadecimal and may be followed by extensions: "1a;x=y" gives 26.
                // Size 0 marks the last chunk.
                remaining = line.split(';').value(0).trimmed().toLongLong(nullptr, 16);
                state = remaining > 0 ? State::ChunkData : State::Trailer;
                break;
            }
            case State::ChunkData: {
                if (!takeBody())
                    return false;
                state = State::ChunkDataEnd;
                break;
            }
            // The line break after the chunk's data belongs to the framing, so it goes into raw
            // but not into body.
            case State::ChunkDataEnd:
                if (buffer.size() < 2)
                    return false;
                request.raw += buffer.left(2);
                buffer.remove(0, 2);
                state = State::ChunkSize;
                break;
            case State::Trailer: {
                const qsizetype end = buffer.indexOf("\r\n");
                if (end < 0)
                    return false;
                request.raw += buffer.left(end + 2);
                buffer.remove(0, end + 2);
                // Trailer lines are skipped one by one; an empty line, with its break at position
                // 0, ends the request.
                if (end == 0)
                    state = State::Done;
                break;
            }
            case State::Done:
                // A finished parser would report completion again on every call, so read()
                // replaces it before it goes on.
                return true;
            }
        }
    }

    void parseHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        // From "GET /x HTTP/1.1" the method is GET and the target /x. Missing parts become empty
        // through value().
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines.at(i);
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon or without a name before it are dropped from the headers but
            // remain in raw.
            if (colon <= 0)
                continue;
            // Leading blanks are syntax; trailing ones are kept as sent.
            QByteArray value = line.mid(colon + 1);
            while (value.startsWith(' ') || value.startsWith('\t'))
                value.remove(0, 1);
            request.headers.append({line.left(colon), value});
        }
    }
};

class Listener : public QTcpServer {
public:
    // It is called without a check, so it must be set before listening starts.
    std::function<void(QTcpSocket *)> onSocket;
    bool tls = false;
    bool otherHost = false;
    // Read for each new TLS connection, so a change affects later connections only.
    QList<QByteArray> protocols;

protected:
    // Replaces QTcpServer's own handling, so sockets go straight to onSocket and never into the
    // queue of pending connections. They are children of the listener, which owns them.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *ssl = new QSslSocket(this);
            if (!ssl->setSocketDescriptor(descriptor)) {
                delete ssl;
                return;
            }
            const TestPki &pki = testPki();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(otherHost ? pki.otherServer : pki.server);
            config.setPrivateKey(otherHost ? pki.otherKey : pki.key);
            // The server side asks for no client certificate.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            config.setAllowedNextProtocols(protocols);
            ssl->setSslConfiguration(config);
            // This only starts the handshake. The socket is handed on at once, and readyRead
            // follows when decrypted data arrives.
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
        }
        onSocket(socket);
    }
};

} // namespace

struct ScriptedServer::Private {
    struct Connection {
        int id = 0;
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        RequestParser parser;
        // Set while an answer is pending or the connection is done with; read() then takes no more
        // from the socket.
        bool answering = false;
        bool closedByClient = false;
        bool closedByServer = false;
    };

    Mode mode = Mode::Http;
    Listener listener;
    // Shared by all connections: the next complete request takes the front entry, whichever
    // connection it came on.
    std::deque<Scripted> queue;
    std::function<QByteArray(const RecordedRequest &)> handler;
    QList<RecordedRequest> requests;
    // Entries are never removed while the server lives. The raw pointers in the signal handlers
    // and in held rely on that, and so does the rule that an id is the index plus 1.
    std::vector<std::unique_ptr<Connection>> connections;
    bool paused = false;
    bool holdUnscripted = false;
    std::map<int, Connection *> held; // by request index, until answered

    // Qt would otherwise keep reading into the socket's own buffer.
    static constexpr qint64 kPausedBuffer = 64 * 1024;

    void accept(QTcpSocket *socket)
    {
        if (paused)
            socket->setReadBufferSize(kPausedBuffer);
        auto connection = std::make_unique<Connection>();
        connection->id = int(connections.size()) + 1;
        connection->socket = socket;
        Connection *c = connection.get();
        connections.push_back(std::move(connection));
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, c] { read(c); });
        // The server sets closedByServer before it closes, so a disconnect without that flag is
        // counted as the client's.
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, [c] {
            if (!c->closedByServer)
                c->closedByClient = true;
            if (c->socket)
                c->socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // them.
        if (socket->bytesAvailable() > 0)
            read(c);
    }

    void read(Connection *c)
    {
        // While paused, the data stays in the socket; setReadingPaused(false) calls this method
        // again to fetch it.
        if (!c->socket || c->answering || paused)
            return;
        c->buffer += c->socket->readAll();
        // One read can bring several requests. The loop answers them in turn and stops as soon as
        // an answer holds or closes the connection; the rest then stays in the buffer.
        while (!c->answering && c->parser.feed(c->buffer)) {
            RecordedRequest request = std::move(c->parser.request);
            request.connection = c->id;
            if (auto *ssl = qobject_cast<QSslSocket *>(c->socket.data()))
                request.negotiatedProtocol = ssl->sslConfiguration().nextNegotiatedProtocol();
            c->parser = RequestParser();
            requests.append(request);
            // The request is recorded first, so its index, 0 for the first one, is valid in
            // requests and is the number the test passes to answer().
            answer(c, int(requests.size()) - 1);
        }
    }

    void answer(Connection *c, int index)
    {
        Scripted response;
        // The queue comes before the handler, so the handler sees a request only when nothing is
        // queued.
        if (!queue.empty()) {
            response = std::move(queue.front());
            queue.pop_front();
        } else if (handler) {
            response.bytes = handler(requests.at(index));
            // A handler with nothing to say holds the request, as unscripted ones may be.
            if (response.bytes.isEmpty()) {
                c->answering = true;
                held[index] = c;
                return;
            }
        } else if (holdUnscripted) {
            c->answering = true;
            held[index] = c;
            return;
        } else {
            response.bytes = rawResponse(500, R"({"ok":false,"error":"no scripted response"})",
                                         "application/json");
        }
        QTcpSocket *socket = c->socket;
        if (response.after == After::Slow) {
            // Of 101 bytes, 50 go out now and 51 after the pause.
            const qsizetype half = response.bytes.size() / 2;
            socket->write(response.bytes.left(half));
            c->answering = true;
            // With the socket as context, the timer does nothing if the socket is destroyed during
            // the pause.
            QTimer::singleShot(response.pause, socket,
                               [this, c, rest = response.bytes.mid(half)] { close(c, rest); });
            return;
        }
        socket->write(response.bytes);
        switch (response.after) {
        case After::Slow:
            break;
        // answering stays false, so the loop in read() carries on with the next request on this
        // connection.
        case After::KeepOpen:
            break;
        case After::Hold:
            c->answering = true;
            break;
        case After::Close:
            c->answering = true;
            // Set before the close starts, so the disconnected handler does not count it as the
            // client's. disconnectFromHost() still sends the pending bytes.
            c->closedByServer = true;
            socket->disconnectFromHost();
            break;
        case After::Reset: {
            c->answering = true;
            c->closedByServer = true;
            socket->flush();
            // abort() throws away unsent data, so the partial answer is first pushed out, for at
            // most about 5 seconds.
            const QDeadlineTimer deadline(5000);
            while (socket->bytesToWrite() > 0 && !deadline.hasExpired())
                socket->waitForBytesWritten(100);
            // SO_LINGER with a zero time-out turns close() into a reset.
            const struct linger noLinger = {1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                         sizeof noLinger);
            // The linger option has to be set before this call, since it acts when the descriptor
            // is closed.
            socket->abort();
            break;
        }
        }
    }

    // Writes the last bytes of an answer and closes the connection in order.
    void close(Connection *c, const QByteArray &bytes)
    {
        // The client may have gone while the answer was held or paused; there is nothing left to
        // close then.
        if (!c->socket)
            return;
        c->socket->write(bytes);
        c->closedByServer = true;
        c->socket->disconnectFromHost();
    }
};

ScriptedServer::ScriptedServer(Mode mode, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->mode = mode;
    d->listener.tls = mode != Mode::Http;
    d->listener.otherHost = mode == Mode::TlsOtherHost;
    // The certificates are made now, so the openssl runs do not eat into the time of the first
    // connection.
    if (d->listener.tls)
        testPki();
    // Set before listen(), because Listener calls it for every connection it accepts.
    d->listener.onSocket = [this](QTcpSocket *socket) { d->accept(socket); };
    if (!d->listener.listen(QHostAddress::LocalHost, 0))
        qFatal("scripted server cannot listen: %s", qPrintable(d->listener.errorString()));
}

ScriptedServer::~ScriptedServer()
{
    d->listener.close();
    for (const auto &c : d->connections) {
        if (c->socket) {
            c->closedByServer = true;
            // The handlers hold raw pointers to Connection objects, which are destroyed before the
            // listener and its sockets. Cutting the signals keeps a late disconnect from reaching
            // them.
            QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
            c->socket->abort();
        }
    }
}

quint16 ScriptedServer::port() const
{
    return d->listener.serverPort();
}

QString ScriptedServer::baseUrl() const
{
    // The name localhost matches the normal certificate. In TlsOtherHost mode the certificate
    // names only andere.example, so the host check of a client fails.
    return d->mode == Mode::Http ? QStringLiteral("http://127.0.0.1:%1").arg(port())
                                 : QStringLiteral("https://localhost:%1").arg(port());
}

void ScriptedServer::enqueueRaw(QByteArray rawResponse)
{
    d->queue.push_back({std::move(rawResponse), After::Close});
}

void ScriptedServer::enqueue(int status, QByteArray body, QByteArray contentType,
                             QList<QPair<QByteArray, QByteArray>> extraHeaders)
{
    enqueueRaw(rawResponse(status, body, contentType, extraHeaders));
}

QByteArray ScriptedServer::okBody(const QByteArray &dataJson)
{
    return R"({"ok":true,"data":)" + dataJson + '}';
}

void ScriptedServer::enqueueOk(QByteArray dataJson)
{
    enqueue(200, okBody(dataJson));
}

void ScriptedServer::enqueueError(const QString &message, int status)
{
    // The ordered type keeps "ok" ahead of "error", and dump() escapes quotes and the like in the
    // message.
    const nlohmann::ordered_json body = {{"ok", false}, {"error", message.toStdString()}};
    enqueue(status, QByteArray::fromStdString(body.dump()));
}

void ScriptedServer::enqueueKeepAlive(int status, QByteArray body, QByteArray contentType)
{
    // Built without "Connection: close", so the client may send its next request on the same
    // connection.
    d->queue.push_back(
        {responseHead(status, body.size(), contentType, {}, false) + body, After::KeepOpen});
}

void ScriptedServer::enqueueReset(QByteArray partialResponse)
{
    d->queue.push_back({std::move(partialResponse), After::Reset});
}

void ScriptedServer::enqueueHold(QByteArray partialResponse)
{
    d->queue.push_back({std::move(partialResponse), After::Hold});
}

void ScriptedServer::enqueueSlow(QByteArray rawResponse, std::chrono::milliseconds pause)
{
    d->queue.push_back({std::move(rawResponse), After::Slow, pause});
}

void ScriptedServer::holdUnscripted(bool hold)
{
    // Matters only while the queue is empty and no handler is set.
    d->holdUnscripted = hold;
}

void ScriptedServer::answer(int request, QByteArray rawResponse)
{
    const auto it = d->held.find(request);
    // An index that is unknown or already answered is ignored. Requests held by enqueueHold() are
    // not in this map either, so they cannot be answered here.
    if (it == d->held.end())
        return;
    Private::Connection *c = it->second;
    d->held.erase(it);
    d->close(c, rawResponse);
}

void ScriptedServer::answerOk(int request, QByteArray dataJson)
{
    answer(request, rawResponse(200, okBody(dataJson), "application/json"));
}

int ScriptedServer::heldCount() const
{
    // A held request still counts after its client has disconnected, until answer() is called for
    // it.
    return int(d->held.size());
}

void ScriptedServer::setReadingPaused(bool paused)
{
    d->paused = paused;
    for (const auto &c : d->connections) {
        if (!c->socket)
            continue;
        // Size 0 lifts the limit. With the limit on, Qt stops reading once its buffer is full, so
        // a client sending a large body is slowed down.
        c->socket->setReadBufferSize(paused ? Private::kPausedBuffer : 0);
        // Bytes already waiting in the socket raise no new signal, so they are fetched here.
        if (!paused)
            d->read(c.get());
    }
}

void ScriptedServer::setOfferedProtocols(QList<QByteArray> protocols)
{
    d->listener.protocols = std::move(protocols);
}

void ScriptedServer::setHandler(std::function<QByteArray(const RecordedRequest &)> handler)
{
    d->handler = std::move(handler);
}

const QList<RecordedRequest> &ScriptedServer::requests() const
{
    // A reference to the live list, which grows whenever the event loop delivers another request.
    return d->requests;
}

bool ScriptedServer::waitForRequests(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return d->requests.size() >= n; }, timeoutMs);
}

int ScriptedServer::connectionCount() const
{
    return int(d->connections.size());
}

bool ScriptedServer::connectionClosedByClient(int connection) const
{
    // Connections count from 1, unlike requests; a number out of range gives false.
    if (connection < 1 || connection > int(d->connections.size()))
        return false;
    return d->connections[connection - 1]->closedByClient;
}

QSslCertificate ScriptedServer::caCertificate() const
{
    // Works in Http mode too, where the first call creates the certificates.
    return testPki().ca;
}

QByteArray ScriptedServer::rawResponse(int status, const QByteArray &body,
                                       const QByteArray &contentType,
                                       const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    return responseHead(status, body.size(), contentType, extraHeaders, true) + body;
}

quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free port: %s", qPrintable(probe.errorString()));
    // The system picks a free port for the probe. After close() nothing of this program listens
    // there, so a client finds the connection refused.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString closedPortAddress()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
}

} // namespace aktenhort::test
