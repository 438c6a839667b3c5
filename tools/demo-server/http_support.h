#pragma once

#include "json_util.h"

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// The envelope every "/mobile/" call answers with (downloads aside).
void sendData(httplib::Response &res, const Json &data, int status = 200);
void sendError(httplib::Response &res, int status, const std::string &message);
// What a reverse proxy in front of a dead back end answers.
void sendProxyFailure(httplib::Response &res);
// Sends the answer already in `res` and then closes the connection. For an
// answer given before the request's body was read to its end: what is left
// of the body would be taken for the next request.
void closeAfterAnswer(httplib::Response &res);

// Refuses a request whose body cannot be read safely, before any of it is
// read: the library reads a POST without a length until the connection ends
// and a chunked body without any limit. Only the archive import may stream a
// chunked body; it counts the bytes itself.
void checkBodyFraming(const httplib::Request &req);

// A request from this machine that also names this machine as its host: a
// web page whose name was pointed at 127.0.0.1 still sends its own name.
bool isLoopback(const httplib::Request &req);
// 127.0.0.0/8, "localhost" or "[::1]", each with or without a port.
bool isLoopbackHost(std::string_view host);
// The token of an "Authorization: Bearer ..." header, or none.
std::optional<std::string> bearerToken(const httplib::Request &req);
// A decimal id captured by the route's pattern.
std::int64_t pathId(const httplib::Request &req, std::size_t group = 1);
// A query parameter as a browser or Qt encodes it: percent-escapes decoded
// and "+" read as a blank. Empty when absent.
std::string queryValue(const httplib::Request &req, const std::string &name);
// A query parameter that must be a whole number when it is given.
std::optional<std::int64_t> integerParam(const httplib::Request &req, const std::string &name);

} // namespace demo
