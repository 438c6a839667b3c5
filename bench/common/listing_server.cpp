/*
 * Serves prepared listings over HTTP from one thread that takes connections one after the other.
 * The first request for a target builds its answer and keeps it for the next ones, until
 * setListing drops them all. The mutex guards listings, answers and time stamps; the atomic flags
 * carry quitting and refusing to the thread and report back whether the port is closed.
 */
#include "listing_server.h"

#include "first_frame.h"
#include "listing_data.h"

#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

using aktenhort::Json;

namespace bench {

namespace {

// Port 0 lets the system pick a free port. Any failure gives -1 and leaves no descriptor open.
int listenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The server closes its connections itself, which can leave them in TIME_WAIT; without this
    // option, opening the same port again after refusing could fail.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

std::string httpAnswer(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body.toStdString();
}

} // namespace

ListingServer::ListingServer()
{
    const int fd = listenOn(0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the listing server cannot listen");
    // Kept before the thread starts, which reads it without a lock. Reopening uses the same
    // number, so baseUrl stays valid.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, fd] {
        int listener = fd;
        while (!m_quit) {
            if (m_refusing && listener >= 0) {
                ::close(listener);
                listener = -1;
            } else if (!m_refusing && listener < 0) {
                // If this fails, listener stays -1 and the next pass tries again.
                listener = listenOn(m_port);
            }
            m_closed = listener < 0;
            if (listener < 0) {
                ::usleep(2000);
                continue;
            }
            pollfd waiting{listener, POLLIN, 0};
            // The timeout brings the loop back to its flags every 10 ms when no client comes; a
            // bare accept would block.
            if (::poll(&waiting, 1, 10) > 0) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection >= 0)
                    serve(connection);
            }
        }
        if (listener >= 0)
            ::close(listener);
    });
}

ListingServer::~ListingServer()
{
    // The join lasts until the current poll or connection has ended.
    m_quit = true;
    m_thread.join();
}

QString ListingServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void ListingServer::setListing(std::optional<qint64> folderId, const Json &data)
{
    std::lock_guard lock(m_mutex);
    // Answers are kept by request target, not by folder, so the next line drops them all.
    m_listings[folderId ? std::to_string(*folderId) : std::string()] = data;
    m_answers.clear();
}

void ListingServer::setRefusing(bool refusing)
{
    m_refusing = refusing;
    // Blocks the caller until the server thread has acted; if the port is already as wanted, it
    // returns at once.
    while (m_closed != refusing)
        ::usleep(1000);
}

std::vector<long long> ListingServer::requestTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_requestTimes;
}

std::vector<long long> ListingServer::answerTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_answerTimes;
}

std::string ListingServer::answerFor(const std::string &target)
{
    std::lock_guard lock(m_mutex);
    if (const auto made = m_answers.find(target); made != m_answers.end())
        return made->second;
    const QUrl url(QString::fromStdString("http://host" + target));
    if (url.path() != QLatin1String("/mobile/dokumente"))
        return m_answers[target] = httpAnswer(R"({"ok":true,"data":{}})");
    const QUrlQuery query(url);
    // A missing folder_id reads as an empty string, which is the root's key.
    const auto listing =
        m_listings.find(query.queryItemValue(QStringLiteral("folder_id")).toStdString());
    const Json empty = Json{{"ordner", Json::array()}, {"dokumente", Json::array()}};
    const Json &whole = listing != m_listings.end() ? listing->second : empty;
    const qsizetype offset = query.queryItemValue(QStringLiteral("offset")).toLongLong();
    const qsizetype limit = query.hasQueryItem(QStringLiteral("limit"))
                                ? query.queryItemValue(QStringLiteral("limit")).toLongLong()
                                : 200;
    Json page = Json::object();
    page["ordner"] = whole.at("ordner");
    page["dokumente"] = Json::array();
    const Json &documents = whole.at("dokumente");
    // Of 180 documents, offset 0 and limit 200 give all; offset 200 gives none, but still the
    // folders and the total.
    for (qsizetype i = offset; i < offset + limit && i < qsizetype(documents.size()); ++i)
        page["dokumente"].push_back(documents[size_t(i)]);
    page["total"] = documents.size();
    page["limit"] = limit;
    page["offset"] = offset;
    return m_answers[target] = httpAnswer(envelope(page));
}

void ListingServer::serve(int fd)
{
    std::string head;
    char buffer[4096];
    // The whole head is searched again after each read, as its closing blank line may be split
    // between two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        head.append(buffer, size_t(n));
    }
    {
        // This lock must end before answerFor, which takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_requestTimes.push_back(monotonicNs());
    }
    // The target stands between the first two spaces: in "GET /a HTTP/1.1" it begins at 4 and is 2
    // long.
    const size_t targetBegin = head.find(' ') + 1;
    const std::string answer =
        answerFor(head.substr(targetBegin, head.find(' ', targetBegin) - targetBegin));
    const char *data = answer.data();
    size_t left = answer.size();
    // write may take just a part, so the rest is offered again.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0)
            break;
        data += n;
        left -= size_t(n);
    }
    // Taken before the lock, so waiting for a reader of the times does not count.
    const long long written = monotonicNs();
    {
        std::lock_guard lock(m_mutex);
        m_answerTimes.push_back(written);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace bench
