#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace aktenhort::test {

// A local HTTP server that holds every request until the test answers it,
// so that answers can arrive in any order. Requests are numbered from 0 in
// the order they arrived.
class HeldServer : public QObject {
public:
    HeldServer();

    QString baseUrl() const;
    int count() const { return int(m_requests.size()); }
    QByteArray target(int request) const { return m_requests.value(request).target; }
    QByteArray body(int request) const { return m_requests.value(request).body; }
    bool waitForRequests(int n, int timeoutMs = 15000);

    // Answers a held request with {"ok":true,"data":<data>} (status 200),
    // or with the raw response; then closes its connection.
    void answerOk(int request, const QByteArray &data);
    void answerRaw(int request, const QByteArray &raw);

private:
    struct Request {
        QByteArray target;
        QByteArray body;
        QPointer<QTcpSocket> socket;
    };
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QList<Request> m_requests;
};

} // namespace aktenhort::test
