/*
 * Listens on a loopback port picked by the kernel and gives each accepted connection a detached
 * thread that reads one request, answers it and closes the socket. The start of the request line
 * picks the answer: a folder listing, generated download content, or, for anything that is not a
 * GET, a body that is read, dropped and confirmed. The threads share no mutable state, as each
 * gets its descriptor and the download size by value and has its own buffer.
 */
#include "sink_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBufferSize = 1 << 20;

// False as soon as a write fails or takes nothing; part of the data may be out by then.
bool writeAll(int fd, const char *data, size_t size)
{
    // A socket may accept fewer bytes than offered, so each round goes on from where the last
    // write stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const std::string &text)
{
    return writeAll(fd, text.data(), text.size());
}

std::string lower(std::string text)
{
    // The parameter is unsigned because tolower() is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Value of a header in a lower-cased head, or empty.
std::string headerValue(const std::string &head, const std::string &name)
{
    // The CRLF in front keeps the name from matching inside another header's name or value.
    const size_t at = head.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // Skips CRLF, name and colon: for "expect" that is 3 + 6 = 9 characters.
    size_t begin = at + 3 + name.size();
    while (begin < head.size() && head[begin] == ' ')
        ++begin;
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

// Reads and drops a chunked body whose first bytes are already in pending.
bool discardChunked(int fd, std::string pending, std::vector<char> &buffer)
{
    const auto fill = [&]() {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            return false;
        pending.append(buffer.data(), size_t(n));
        return true;
    };
    for (;;) {
        size_t lineEnd;
        while ((lineEnd = pending.find("\r\n")) == std::string::npos) {
            if (!fill())
                return false;
        }
        // strtoull stops at the first character that is no hex digit, so the CR or a chunk
        // extension ends the number: "1a\r\n" gives 26.
        const unsigned long long size = std::strtoull(pending.c_str(), nullptr, 16);
        pending.erase(0, lineEnd + 2);
        if (size == 0) {
            // After the chunk of size 0 comes either the blank line at once or trailer lines
            // closed by one; both forms are read to their end.
            while (pending.find("\r\n") != 0 && pending.find("\r\n\r\n") == std::string::npos) {
                if (!fill())
                    return false;
            }
            return true;
        }
        unsigned long long left = size + 2; // data and its CRLF
        while (left > 0) {
            if (pending.empty() && !fill())
                return false;
            // A chunk may span many reads or end in the middle of one. What follows it stays in
            // pending as the start of the next size line.
            const size_t take = size_t(std::min<unsigned long long>(left, pending.size()));
            pending.erase(0, take);
            left -= take;
        }
    }
}

// A folder of kListedDocuments documents of downloadBytes each (ids from 1;
// every later page is empty), for keeping a whole folder offline.
constexpr int kListedDocuments = 200;

std::string listingReply(long long downloadBytes)
{
    std::string body = R"({"ok":true,"data":{"ordner":[],"dokumente":[)";
    for (int id = 1; id <= kListedDocuments; ++id) {
        if (id > 1)
            body += ',';
        body += R"({"id":)" + std::to_string(id) + R"(,"original_filename":"Akte_)" +
                std::to_string(id) + R"(.pdf","file_size":)" + std::to_string(downloadBytes) +
                R"(,"mime_type":"application/pdf","created_at":"2024-03-05T10:00:00Z",)"
                R"("has_password":false})";
    }
    // The length in the head is taken from the finished body, so the body has to be complete
    // before the head is written.
    body += "],\"total\":" + std::to_string(kListedDocuments) + "}}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Owns fd and closes it on both ways out.
void serve(int fd, long long downloadBytes)
{
    std::vector<char> buffer(kBufferSize);
    std::string head;
    size_t headEnd;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            ::close(fd);
            return;
        }
        head.append(buffer.data(), size_t(n));
    }
    // The last read may have gone past the blank line. Those first bytes of the body must be
    // counted below, or the upload loop would wait for bytes that have already come.
    std::string pending = head.substr(headEnd + 4);
    // The CRLF of the last header stays, since headerValue() looks for it to end the value.
    // Lower-casing covers the request line too, hence the lower-case prefixes below.
    head = lower(head.substr(0, headEnd + 2));

    // Tested before the general GET, whose prefix fits this request as well.
    if (head.rfind("get /mobile/dokumente?", 0) == 0) {
        writeAll(fd, listingReply(downloadBytes));
    } else if (head.rfind("get ", 0) == 0) {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: " +
                                  std::to_string(downloadBytes) + "\r\nConnection: close\r\n\r\n";
        writeAll(fd, reply);
        std::fill(buffer.begin(), buffer.end(), 'd');
        long long left = downloadBytes;
        while (left > 0) {
            // The same block is sent again and again, the last time in part: 2.5 MiB goes out as
            // 1, 1 and 0.5 MiB.
            const size_t take = size_t(std::min<long long>(left, (long long)buffer.size()));
            if (!writeAll(fd, buffer.data(), take))
                break;
            left -= (long long)take;
        }
    } else {
        // A client that sent this header holds its body back until it hears the interim answer or
        // gives up waiting.
        if (headerValue(head, "expect") == "100-continue")
            writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        bool complete = true;
        if (headerValue(head, "transfer-encoding").find("chunked") != std::string::npos) {
            complete = discardChunked(fd, pending, buffer);
        } else {
            // With a Content-Length of 1000 and 300 bytes in pending, 700 are left to read.
            // Without the header the length counts as 0 and nothing is read.
            long long left =
                std::atoll(headerValue(head, "content-length").c_str()) - (long long)pending.size();
            while (left > 0) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    complete = false;
                    break;
                }
                left -= n;
            }
        }
        if (complete) {
            const std::string body =
                R"({"ok":true,"data":{"imported":1,"skipped_type":0,"skipped_size":0}})";
            writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        }
    }
    ::shutdown(fd, SHUT_WR);
    // Waits for the client to finish before closing: a close with unread input can reset the
    // connection and cost the client the end of the reply.
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

} // namespace

int runSinkServer(long long downloadBytes)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one; getsockname() below puts the chosen port into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("sink server");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    // Standard output is fully buffered when it is a pipe, so without the flush a parent would
    // wait for the port in vain.
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // serve() takes over fd. Detached threads let transfers overlap, and the loop never waits
        // for one.
        std::thread(serve, fd, downloadBytes).detach();
    }
}
