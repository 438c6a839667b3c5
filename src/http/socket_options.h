#pragma once

// What curl leaves to the program on a TCP socket: how long data or
// keep-alive probes may go unacknowledged before the connection is given
// up, and whether that is why it ended.

#include "http/transport.h"

#include <curl/curl.h>

namespace aktenhort::http::detail {

// Sets the give-up time (where the system has one) and the number of
// keep-alive probes; curl switches keep-alive on and sets its times itself.
void limitSilence(curl_socket_t socket, const KeepAlive &keepAlive);

// Whether the system dropped the connection because its peer stopped
// acknowledging data or probes (rather than closing or resetting it).
bool peerStoppedAnswering(curl_socket_t socket);

// Closes the socket as curl would.
int closeSocket(curl_socket_t socket);

} // namespace aktenhort::http::detail
