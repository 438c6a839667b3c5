#pragma once

// Helpers of the view tests and the screenshot tool: finding items by
// objectName, clicking them, and a server that never answers.

#include <QAccessible>
#include <QDir>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace aktenhort::test {

// Depth first through QObject children and visual children (popups and
// loaded items hang on either).
inline QObject *findByName(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *child : root->children()) {
        if (QObject *found = findByName(child, name))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *found = findByName(child, name))
                return found;
        }
    }
    return nullptr;
}

inline QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(findByName(window->contentItem(), name));
}

// Visible on screen: the item and all its ancestors.
inline bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

inline void click(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types text into whatever has the focus, one key press per character.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar ch : text) {
        const ushort code = ch.toUpper().unicode();
        const auto key = code < 0x7f ? Qt::Key(code) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(ch), Qt::NoModifier);
    }
}

inline QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Pictures of windows, to look at: saved into the folder that
// AKTENHORT_SCREENSHOT_DIR names, each once transitions have come to rest.
class Recorder {
public:
    Recorder() : m_folder(qEnvironmentVariable("AKTENHORT_SCREENSHOT_DIR"))
    {
        if (!m_folder.isEmpty())
            QDir().mkpath(m_folder);
    }
    bool enabled() const { return !m_folder.isEmpty(); }
    bool save(QQuickWindow *window, const QString &name, int settleMs = 450) const
    {
        QTest::qWait(settleMs);
        return window->grabWindow().save(QDir(m_folder).filePath(name + QStringLiteral(".png")));
    }

private:
    QString m_folder;
};

// Answers requests with the queued responses, in order, and holds every
// request after those unanswered, so that it stays under way.
class HoldingServer : public QTcpServer {
public:
    HoldingServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    // A response with status 200 and {"ok":true,"data":<data>}.
    void enqueueOk(const QByteArray &data)
    {
        const QByteArray body = R"({"ok":true,"data":)" + data + '}';
        answers.append("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    int requests = 0; // complete requests received
    int held = 0;     // of those, left unanswered

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer->left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < headEnd + 4 + length)
                return;
            buffer->clear();
            ++requests;
            if (answers.isEmpty()) {
                ++held;
                return;
            }
            socket->write(answers.takeFirst());
            socket->disconnectFromHost();
        });
    }

    QList<QByteArray> answers;
};

} // namespace aktenhort::test
