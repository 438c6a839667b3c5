/*
 * Runs the demo server binary as a child process and lets tests reach it over its console, an HTTP
 * client and plain sockets. start() must succeed first, because it learns the port from the
 * console and builds the client that the request methods use. Console bytes are split into m_lines
 * by a signal handler that runs only while Qt waits or processes events; mark() and waitForLine()
 * depend on that. HTTP and raw answers both end up in withBody(), so a Reply looks the same either
 * way. The free functions at the end build requests and search listings on top of this.
 */
#include "demo_server_process.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace demotest {

namespace {

Reply withBody(Reply reply, std::string body)
{
    reply.body = std::move(body);
    // The last argument turns parse exceptions off. Text that is not JSON gives a discarded value,
    // which becomes null below so that ok() returns false and error() an empty string.
    reply.json = Json::parse(reply.body, nullptr, false);
    if (reply.json.is_discarded())
        reply.json = nullptr;
    return reply;
}

// Answers one after another, each with a Content-Length: the first one and
// how many are complete.
RawAnswers readAnswers(std::string_view rest)
{
    RawAnswers answers;
    // Stops at the first incomplete head or body, so a half-received answer is not counted.
    // exchangeRaw() relies on this when it calls again with more bytes.
    while (rest.starts_with("HTTP/1.")) {
        const auto headEnd = rest.find("\r\n\r\n");
        if (headEnd == std::string_view::npos)
            break;
        const QString head = QString::fromUtf8(rest.substr(0, headEnd));
        // In multiline mode `$` matches before the "\n", and the trailing `\s*` takes the "\r", so
        // "Content-Length: 12\r" yields "12". A missing header yields an empty string, which makes
        // the length 0.
        const auto header = [&](const QString &name) {
            const QRegularExpression line("^" + name + ":\\s*(.*?)\\s*$",
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::CaseInsensitiveOption);
            return line.match(head).captured(1);
        };
        const auto length = header("Content-Length").toULongLong();
        // The 4 is the blank line "\r\n\r\n". With headEnd 80 and length 20, the answer is
        // complete from 104 bytes on.
        if (rest.size() < headEnd + 4 + length)
            break;
        if (++answers.count == 1) {
            Reply first;
            // The second space-separated field of "HTTP/1.1 200 OK" is "200".
            first.status = head.section(' ', 1, 1).toInt();
            first.contentType = header("Content-Type").toStdString();
            answers.first =
                withBody(std::move(first), std::string(rest.substr(headEnd + 4, length)));
        }
        rest.remove_prefix(headEnd + 4 + length);
    }
    return answers;
}

} // namespace

// Only prepares the process; nothing runs before start(). Without a given folder the object owns a
// temporary directory that goes away with it, while a folder passed in is left in place and can
// outlive this server.
DemoServerProcess::DemoServerProcess(QStringList extraArguments, QString dataFolder)
    : m_extraArguments(std::move(extraArguments)), m_dataFolder(std::move(dataFolder))
{
    if (m_dataFolder.isEmpty()) {
        m_ownData = std::make_unique<QTemporaryDir>();
        m_dataFolder = m_ownData->path() + "/data";
    }
    m_process.setProgram(QStringLiteral(DEMO_SERVER_BINARY));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies must not leave its server running (and holding the
    // test runner's output open).
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Output arrives in arbitrary chunks: "PORT=80" followed by "81\n" must become the one line
    // "PORT=8081". The rest stays in m_pending until its newline comes, and decoding whole lines
    // keeps multi-byte characters intact.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        m_pending += m_process.readAllStandardOutput();
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            m_lines << QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    });
}

DemoServerProcess::~DemoServerProcess()
{
    // Runs before the members are destroyed, so the process is stopped before its temporary data
    // folder is removed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DemoServerProcess::start()
{
    // On a second start() an old "PORT=" line would otherwise match at once and give the previous
    // port.
    m_lines.clear();
    m_port = 0;
    m_process.setArguments(QStringList{"--data", m_dataFolder, "--port", "0"} + m_extraArguments);
    m_process.start();
    // The first start seeds the data folder and hashes passwords: allow time.
    const auto match = waitForLine(QStringLiteral("^PORT=(\\d+)$"), 0, 60000);
    if (!match.hasMatch())
        return false;
    m_port = match.captured(1).toInt();
    // With "--cert" m_client stays null, so get(), post(), signIn() and the other client methods
    // must not be called on such a server.
    if (!m_extraArguments.contains("--cert")) {
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        m_client->set_url_encode(false); // paths go out exactly as the tests write them
        m_client->set_read_timeout(120);
        m_client->set_write_timeout(120);
    }
    return true;
}

// Stopping twice is fine: the second call returns the stored exit code. A crash gives -1 just like
// a timeout, and after a timeout the process is left to the destructor.
int DemoServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(10000))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int DemoServerProcess::mark()
{
    // Each successful wait lets the handler append lines; the loop ends once 20 ms pass without
    // output. The result is meant as `from` for waitForLine().
    while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(20)) {
    }
    return m_lines.size();
}

void DemoServerProcess::command(const QString &line)
{
    m_process.write((line + '\n').toUtf8());
}

QString DemoServerProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QRegularExpressionMatch DemoServerProcess::waitForLine(const QString &pattern, int from,
                                                       int timeoutMs)
{
    const QRegularExpression expression(pattern);
    QRegularExpressionMatch found;
    (void)QTest::qWaitFor(
        [&] {
            // qWaitFor() processes events between checks, so m_lines grows while this waits. Once
            // the process has ended and its output is read, waiting stops early with a result that
            // has no match, so callers must check hasMatch().
            for (int i = from; i < m_lines.size(); ++i) {
                auto match = expression.match(m_lines[i]);
                if (match.hasMatch()) {
                    found = match;
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0;
        },
        timeoutMs);
    return found;
}

httplib::Headers DemoServerProcess::headers(const std::string &token) const
{
    httplib::Headers result{{"Accept", "application/json"}};
    if (!token.empty())
        result.emplace("Authorization", "Bearer " + token);
    return result;
}

// Without an HTTP answer, such as on a refused connection, the Reply keeps status 0 and null JSON;
// nothing is thrown.
Reply DemoServerProcess::toReply(const httplib::Result &result)
{
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.contentType = result->get_header_value("Content-Type");
    return withBody(std::move(reply), result->body);
}

Reply DemoServerProcess::get(const std::string &path, const std::string &token)
{
    return toReply(m_client->Get(path, headers(token)));
}

Reply DemoServerProcess::del(const std::string &path, const std::string &token)
{
    return toReply(m_client->Delete(path, headers(token)));
}

Reply DemoServerProcess::post(const std::string &path, const Json &body, const std::string &token)
{
    // dump() throws on strings that are not valid UTF-8, so malformed bodies have to go through
    // postRaw().
    return postRaw(path, body.dump(), token);
}

Reply DemoServerProcess::postRaw(const std::string &path, const std::string &body,
                                 const std::string &token)
{
    return toReply(m_client->Post(path, headers(token), body, "application/json"));
}

Reply DemoServerProcess::postMultipart(const std::string &path,
                                       const httplib::MultipartFormDataItems &items,
                                       const std::string &token)
{
    return toReply(m_client->Post(path, headers(token), items));
}

RawAnswers DemoServerProcess::exchangeRaw(const std::vector<std::string> &pieces, bool endSending)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return {};
    // Only against a server that never answers: no test waits this long.
    const timeval patience{30, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    bool open = ::connect(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const auto receive = [&] {
        char buffer[16384];
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n > 0)
            received.append(buffer, static_cast<std::size_t>(n));
        // Zero means the server closed the connection, a negative value an error or the 30 second
        // timeout; either ends the reading loops.
        open = open && n > 0;
    };
    for (std::size_t i = 0; open && i < pieces.size(); ++i) {
        // Piece 0 goes out at once, piece 1 after one complete answer, piece 2 after two.
        while (open && readAnswers(received).count < int(i))
            receive();
        // A server that answers early may close before all is sent.
        for (std::size_t sent = 0; sent < pieces[i].size();) {
            // send() may take only part of the data, hence the loop. Without MSG_NOSIGNAL, writing
            // to a closed connection would raise SIGPIPE and end the test program.
            const ssize_t n =
                ::send(sock, pieces[i].data() + sent, pieces[i].size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
    }
    // Closes the sending direction only; the answer can still be read below.
    if (endSending)
        ::shutdown(sock, SHUT_WR);
    while (open)
        receive();
    ::close(sock);
    return readAnswers(received);
}

std::string DemoServerProcess::signIn(const std::string &login, const std::string &password)
{
    const Reply reply = post("/mobile/auth/login",
                             {{"email", login}, {"password", password}, {"device_name", "Test"}});
    // An account that needs a second factor gets no token here, so the result is empty, as for a
    // refused sign-in.
    if (!reply.ok() || !reply.data().contains("token"))
        return {};
    return reply.data()["token"].get<std::string>();
}

namespace {

// Returns the first match. at() throws when the list or a member is missing, so a changed answer
// format is not mistaken for an absent name.
std::optional<std::int64_t> idIn(const Reply &listing, const char *list, const char *member,
                                 const std::string &name)
{
    if (!listing.ok())
        return std::nullopt;
    for (const Json &entry : listing.data().at(list))
        if (entry.at(member) == name)
            return entry.at("id").get<std::int64_t>();
    return std::nullopt;
}

} // namespace

std::string listingPath(std::optional<std::int64_t> folder, int limit, int offset)
{
    // listingPath(7, 50, 100) gives "/mobile/dokumente?limit=50&offset=100&folder_id=7".
    std::string path =
        "/mobile/dokumente?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset);
    if (folder)
        path += "&folder_id=" + std::to_string(*folder);
    return path;
}

std::string uniqueName(const char *stem)
{
    // The Id128 form has no braces or dashes, so the first eight characters are all hex digits.
    return stem + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
}

std::string base64(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::set<std::string> documentNames(const Reply &listing)
{
    // Being a set, it shows equal names once; a refused listing gives an empty set.
    std::set<std::string> names;
    if (listing.ok())
        for (const Json &document : listing.data()["dokumente"])
            names.insert(document["original_filename"].get<std::string>());
    return names;
}

Reply upload(DemoServerProcess &server, const std::string &token, const std::string &name,
             const std::string &content, Json extra)
{
    Json body = {{"name", name}, {"data", base64(content)}, {"visibility", "all"}};
    // update() overwrites equal keys, so an `extra` of {"visibility": "selected"} replaces "all".
    body.update(extra);
    return server.post("/mobile/dokumente", body, token);
}

std::int64_t newFolder(DemoServerProcess &server, const std::string &token, const std::string &name,
                       std::optional<std::int64_t> parent)
{
    Json body = {{"name", name}};
    if (parent)
        body["parent_id"] = *parent;
    const Reply reply = server.post("/mobile/dokumente/ordner", body, token);
    return reply.ok() ? reply.data()["id"].get<std::int64_t>() : 0;
}

std::optional<std::int64_t> documentIdIn(const Reply &listing, const std::string &name)
{
    return idIn(listing, "dokumente", "original_filename", name);
}

std::optional<std::int64_t> folderIdIn(const Reply &listing, const std::string &name)
{
    return idIn(listing, "ordner", "name", name);
}

} // namespace demotest
