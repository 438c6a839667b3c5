// A connection whose server stops answering (its machine or network gone,
// nothing closed or reset) is given up with a text of its own; one whose
// server is merely slow is not. The keep-alive settings on the socket.

#include "api/api_client.h"
#include "api_test_util.h"
#include "child_run.h"
#include "http/transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace aktenhort;
using namespace aktenhort::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Short times, so that a lost connection is found within seconds.
const http::KeepAlive kBrief{1s, 1s, 3000ms};

// The socket of this process whose local port is port, or -1.
int socketWithLocalPort(quint16 port)
{
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

int tcpOption(int fd, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(fd, level, option, &value, &length);
    return value;
}

// A listing call to a local server that has taken its connection and not
// answered yet.
class HeldListing {
public:
    // False when no connection came.
    bool start()
    {
        if (!m_listener.listen(QHostAddress::LocalHost))
            return false;
        m_client = std::make_unique<ApiClient>(
            QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort()),
            QStringLiteral("t"));
        m_running.emplace(detail::capture(m_client->listDocuments(std::nullopt), &outcome));
        if (!m_listener.waitForNewConnection(20000))
            return false;
        server = m_listener.nextPendingConnection();
        return true;
    }
    bool finished(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return outcome.finished; }, timeoutMs);
    }

    QTcpSocket *server = nullptr;
    Outcome<ListingPage> outcome;

private:
    QTcpServer m_listener;
    std::unique_ptr<ApiClient> m_client;
    std::optional<QCoro::Task<void>> m_running;
};

// Runs a shell command; false when it failed.
bool shell(const QString &command)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) == 0;
}

// A server in a network namespace of its own at 10.77.0.2:8080, reached
// over a virtual cable from this one. Once the first bytes of a request
// have arrived, nothing it sends reaches the client any more: to the client
// it is a server whose machine or network went away.
class VanishingServer {
public:
    VanishingServer() : m_thread([this] { serve(); }) {}
    ~VanishingServer()
    {
        m_stop = true;
        for (const int fd : {m_listener.load(), m_connection.load()}) {
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
        }
        m_thread.join();
    }

    // Waits until the server listens; false when its namespace could not
    // be set up.
    bool start()
    {
        while (m_tid == 0)
            std::this_thread::sleep_for(1ms);
        m_cabled = shell(QStringLiteral("ip link set vB netns %1").arg(m_tid)) &&
                   shell(QStringLiteral(
                       "ip addr add 10.77.0.1/24 dev vA && ip link set vA up && "
                       "ip neigh replace 10.77.0.2 lladdr 02:00:00:00:00:02 dev vA nud permanent"));
        m_cableReady = true;
        while (!m_listening && !m_failed)
            std::this_thread::sleep_for(1ms);
        return m_listening;
    }
    // Since when nothing reaches the client, or none while it still does.
    std::optional<std::chrono::steady_clock::time_point> silentSince() const
    {
        if (!m_silent)
            return std::nullopt;
        return m_silentSince;
    }

private:
    void serve()
    {
        // Only this thread moves to the new namespace.
        const bool own = ::unshare(CLONE_NEWNET) == 0;
        m_tid = ::gettid();
        while (!m_cableReady)
            std::this_thread::sleep_for(1ms);
        // Commands started here run in this thread's namespace.
        if (!own || !m_cabled ||
            std::system("ip link set lo up && ip addr add 10.77.0.2/24 dev vB && "
                        "ip link set vB up && ip neigh replace 10.77.0.1 lladdr "
                        "02:00:00:00:00:01 dev vB nud permanent") != 0) {
            m_failed = true;
            return;
        }
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        m_listener = listener;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8080);
        ::inet_pton(AF_INET, "10.77.0.2", &address.sin_addr);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0) {
            m_failed = true;
            return;
        }
        m_listening = true;
        m_connection = ::accept(listener, nullptr, nullptr);
        char buffer[65536];
        if (m_connection >= 0 && ::read(m_connection, buffer, sizeof buffer) > 0) {
            // Everything it sends from now on is dropped on its way out.
            std::system("tc qdisc add dev vB root pfifo limit 0");
            m_silentSince = std::chrono::steady_clock::now();
            m_silent = true;
            while (!m_stop && ::read(m_connection, buffer, sizeof buffer) > 0) {
            }
        }
        m_listener = -1;
        ::close(listener);
    }

    std::atomic<int> m_tid{0};
    std::atomic<bool> m_cabled{false}, m_cableReady{false}, m_listening{false}, m_failed{false};
    std::atomic<bool> m_silent{false}, m_stop{false};
    std::chrono::steady_clock::time_point m_silentSince; // written before m_silent
    std::atomic<int> m_listener{-1}, m_connection{-1};
    std::thread m_thread;
};

// In a network namespace of its own (started by "unshare -n"): a call to a
// server that falls silent. Prints how many milliseconds after that the
// call ended (-1: the server never fell silent), and its failure; or "SKIP"
// and why.
int callVanishingServer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!shell(QStringLiteral("ip link set lo up && ip link add vA address 02:00:00:00:00:01 "
                              "type veth peer name vB address 02:00:00:00:00:02"))) {
        std::printf("SKIP no virtual network cable (ip link add ... type veth)\n");
        return 0;
    }
    VanishingServer server;
    if (!server.start()) {
        std::printf("SKIP the server's network namespace could not be set up\n");
        return 0;
    }
    http::setKeepAliveForTests(kBrief);
    ApiClient client(QStringLiteral("http://10.77.0.2:8080"), QStringLiteral("t"));
    const std::exception_ptr error =
        qstrcmp(argv[2], "upload") == 0
            ? finish(client.uploadVersion(QByteArray(32 * kMiB, 'v'), 4, QStringLiteral("v.pdf"),
                                          QString()),
                     60000)
                  .error
            : finish(client.listDocuments(std::nullopt), 60000).error;
    const auto silentSince = server.silentSince();
    const qint64 afterSilence = silentSince
                                    ? qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - *silentSince)
                                                 .count())
                                    : -1;
    std::printf("%lld\n%s\n", afterSilence, qPrintable(failureText(error)));
    return 0;
}

} // namespace

class TestTransportKeepAlive : public QObject {
    Q_OBJECT

private slots:
    void keepAliveOnTheSocket();
    void serverFallsSilent_data();
    void serverFallsSilent();
    void slowServerIsWaitedFor();
};

// What curl leaves to the system, read back from the connected socket.
void TestTransportKeepAlive::keepAliveOnTheSocket()
{
    HeldListing listing;
    QVERIFY(listing.start());

    const int fd = socketWithLocalPort(listing.server->peerPort());
    QVERIFY(fd >= 0);
    QCOMPARE(tcpOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(tcpOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    QCOMPARE(tcpOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 15);
    QCOMPARE(tcpOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 4);
    QCOMPARE(tcpOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 120000);

    listing.server->abort();
    QVERIFY(listing.finished(20000));
}

void TestTransportKeepAlive::serverFallsSilent_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("waiting for the answer") << "listing";
    QTest::newRow("sending a body") << "upload";
}

// Needs root and "unshare -n" (with ip and tc); skipped without them.
void TestTransportKeepAlive::serverFallsSilent()
{
    QFETCH(QString, call);

    const ChildRun run = runChild({QStringLiteral("--vanishing-server"), call},
                                  {QStringLiteral("unshare"), QStringLiteral("-n")});
    if (!run.started)
        QSKIP("unshare is not available");
    const QString errors = QString::fromLocal8Bit(run.errors);
    const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() && errors.contains(u"unshare"))
        QSKIP(qPrintable(QStringLiteral("no network namespace: ") + errors.trimmed()));
    QVERIFY2(run.ended && !lines.isEmpty(), qPrintable(errors));
    if (lines.first().startsWith(u"SKIP"))
        QSKIP(qPrintable(lines.first()));
    QCOMPARE(lines.size(), 2);
    const qint64 afterSilence = lines.at(0).toLongLong();
    QVERIFY2(afterSilence >= 0, "the server never fell silent");
    QCOMPARE(lines.at(1), QStringLiteral("Die Verbindung zum Server „10.77.0.2“ ist abgerissen. "
                                         "Prüfe die Netzwerkverbindung und versuche es erneut."));
    qInfo("given up %lld ms after the server fell silent (give-up time %lld ms)", afterSilence,
          qint64(kBrief.giveUpAfter.count()));
}

// A server that keeps the connection but answers only after twice the
// give-up time: the call waits for it.
void TestTransportKeepAlive::slowServerIsWaitedFor()
{
    http::setKeepAliveForTests(kBrief);
    const auto restore = qScopeGuard([] { http::setKeepAliveForTests({}); });
    HeldListing listing;
    QVERIFY(listing.start());
    QTcpSocket *server = listing.server;
    QTimer::singleShot(2 * kBrief.giveUpAfter, server, [server] {
        server->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                      "Content-Length: 21\r\nConnection: close\r\n\r\n"
                      R"({"ok":true,"data":{}})");
        server->disconnectFromHost();
    });
    QVERIFY(listing.finished(60000));
    QVERIFY2(!listing.outcome.error, qPrintable(failureText(listing.outcome.error)));
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--vanishing-server") == 0)
        return callVanishingServer(argc, argv);
    QCoreApplication app(argc, argv);
    TestTransportKeepAlive test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_transport_keepalive.moc"
