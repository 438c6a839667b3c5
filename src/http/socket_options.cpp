#include "http/socket_options.h"

#include <algorithm>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace aktenhort::http::detail {

namespace {

template <typename T> void setTcpOption(curl_socket_t socket, int option, T value)
{
    // Best effort: a system without the option keeps its default.
    ::setsockopt(socket, IPPROTO_TCP, option, reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

void limitSilence(curl_socket_t socket, const KeepAlive &keepAlive)
{
#if defined(TCP_USER_TIMEOUT)
    setTcpOption(socket, TCP_USER_TIMEOUT, unsigned(keepAlive.giveUpAfter.count()));
#endif
#if defined(TCP_KEEPCNT)
    // For systems that count probes instead: about the same give-up time.
    const auto silent = keepAlive.giveUpAfter - keepAlive.idle;
    setTcpOption(socket, TCP_KEEPCNT, std::max(1, int(silent / keepAlive.interval)));
#endif
}

bool peerStoppedAnswering(curl_socket_t socket)
{
#if defined(Q_OS_LINUX)
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == ETIMEDOUT)
        return true;
    // curl has usually read the error already; the kernel's record of the
    // connection still shows it closed after unanswered retransmissions or
    // probes.
    tcp_info info{};
    length = sizeof info;
    return ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
           info.tcpi_state == TCP_CLOSE && (info.tcpi_retransmits > 0 || info.tcpi_probes > 0);
#else
    Q_UNUSED(socket);
    return false;
#endif
}

int closeSocket(curl_socket_t socket)
{
#if defined(Q_OS_WIN)
    return ::closesocket(socket);
#else
    return ::close(socket);
#endif
}

} // namespace aktenhort::http::detail
