/*
 * Listens on a free loopback port, gathers the bytes of each connection until a request is
 * complete, and appends it with its socket to one list, whose index the tests use to wait for,
 * inspect and answer requests.
 */
#include "held_server.h"

#include <QTest>

#include <memory>

namespace aktenhort::test {

HeldServer::HeldServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString HeldServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

bool HeldServer::waitForRequests(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return count() >= n; }, timeoutMs);
}

void HeldServer::serve(QTcpSocket *socket)
{
    // The handler shares ownership of the buffer, which therefore lasts as long as the connection
    // and collects a request that arrives in several pieces.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer->left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // With the head ending at 100 and a length of 20, this waits for 124 bytes; the 4 are the
        // blank line.
        if (buffer->size() < headEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
        m_requests.append({requestLine.value(1), buffer->mid(headEnd + 4, length), socket});
        buffer->clear();
    });
}

void HeldServer::answerOk(int request, const QByteArray &data)
{
    const QByteArray body = R"({"ok":true,"data":)" + data + '}';
    answerRaw(request, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                           body);
}

void HeldServer::answerRaw(int request, const QByteArray &raw)
{
    // An unknown index yields an empty Request with a null socket, and the pointer also turns null
    // once the socket is destroyed. Both cases do nothing.
    QTcpSocket *socket = m_requests.value(request).socket;
    if (!socket)
        return;
    socket->write(raw);
    socket->disconnectFromHost();
}

} // namespace aktenhort::test
