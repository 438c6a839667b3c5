/*
 * Reads untrusted parts of a request strictly and builds the JSON answers. checkBodyFraming()
 * decides from the headers alone whether a body may be read, and closeAfterAnswer() ends the
 * connection after a refusal. The parsing helpers share parseInteger(), which accepts a text only
 * as a whole. Input that breaks a rule becomes a Refusal with its HTTP status, or an empty result
 * where the caller is to decide.
 */
#include "http_support.h"

#include "refusal.h"
#include "upload_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace demo {

namespace {

// The whole text must be one number that fits 64 bits: "", "12a", " 5" and "+5" give nullopt. "-5"
// is accepted, so callers that need a positive value check the sign themselves.
std::optional<std::int64_t> parseInteger(const std::string &text)
{
    std::int64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes "a%20b+c" to "a b c". A '%' without two hex digits behind it is copied unchanged, so no
// input is refused.
std::string formDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

const std::string kLengthRequired = "Die Anfrage muss ihre Länge angeben (Content-Length).";
const std::string kInvalidRequest = "Die Anfrage ist ungültig.";

} // namespace

// Takes the value from the raw target; the first match wins, so "/x?a=1&a=3" gives "1" for a. A
// missing name and an empty value both return an empty text.
std::string queryValue(const httplib::Request &req, const std::string &name)
{
    const auto question = req.target.find('?');
    if (question == std::string::npos)
        return {};
    std::string_view query(req.target);
    query.remove_prefix(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        // Splitting comes before decoding, so an encoded "%26" stays part of its value instead of
        // ending it. Without a further '&', substr() takes the rest.
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (formDecode(pair.substr(0, equals)) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : formDecode(pair.substr(equals + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

void sendData(httplib::Response &res, const Json &data, int status)
{
    Json envelope = Json::object();
    envelope["ok"] = true;
    envelope["data"] = data;
    res.status = status;
    res.set_content(envelope.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, int status, const std::string &message)
{
    Json envelope = Json::object();
    envelope["ok"] = false;
    envelope["error"] = message;
    res.status = status;
    res.set_content(envelope.dump(), "application/json; charset=utf-8");
}

void sendProxyFailure(httplib::Response &res)
{
    res.status = 502;
    res.set_content("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                    "<center><h1>502 Bad Gateway</h1></center>\r\n"
                    "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
                    "text/html");
}

void closeAfterAnswer(httplib::Response &res)
{
    // The provider runs after this function has returned, so the body lives in a shared_ptr that
    // the lambda holds.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    // The headers can hold a name twice, and set_content_provider() sets the type again; without
    // this the answer would carry two.
    res.headers.erase("Content-Type");
    res.set_header("Connection", "close");
    // A provider that fails after writing everything: the library then
    // closes the connection, which it offers no other way to ask for.
    res.set_content_provider(
        body->size(), type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            sink.write(body->data() + offset, length);
            return false;
        });
}

void checkBodyFraming(const httplib::Request &req)
{
    const bool mayStream = req.method == "POST" && req.path == kArchiveImportPath;
    const std::size_t lengths = req.get_header_value_count("Content-Length");
    const std::size_t encodings = req.get_header_value_count("Transfer-Encoding");
    // Framing that two readers (a proxy and this server) could take differently.
    if (lengths > 1 || encodings > 1 || (lengths > 0 && encodings > 0))
        throw Refusal(400, kInvalidRequest);
    if (encodings > 0) {
        // Only the archive import may send chunks, and the value must be "chunked" alone: "gzip,
        // chunked" is refused as well.
        if (!mayStream || !equalsIgnoringCase(req.get_header_value("Transfer-Encoding"), "chunked"))
            throw Refusal(411, kLengthRequired);
        // A chunked body announces no length, so there is no size to compare here.
        return;
    }
    if (lengths == 0) {
        // These methods need a length even for an empty body: "Content-Length: 0" passes, a
        // missing header gives 411.
        if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH")
            throw Refusal(411, kLengthRequired);
        return;
    }
    const auto length = parseInteger(req.get_header_value("Content-Length"));
    // Also catches a length too big for 64 bits, which parseInteger() reports as nullopt.
    if (!length || *length < 0)
        throw Refusal(400, kInvalidRequest);
    if (*length > (mayStream ? kMaxArchiveUploadBytes : kMaxRequestBytes))
        throw Refusal(413, mayStream ? kArchiveTooLargeMessage : kTooLargeMessage);
}

bool isLoopbackHost(std::string_view host)
{
    std::string_view name = host;
    std::string_view port;
    // Splits "[::1]:8080" into "::1" and ":8080"; port keeps its colon for the check below. A bare
    // "::1" splits at its first colon and fails as a port, so IPv6 needs the brackets.
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        name = host.substr(1, close - 1);
        port = host.substr(close + 1);
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon);
    }
    if (!port.empty()) {
        const auto number = parseInteger(std::string(port.substr(1)));
        // Six characters are the colon and five digits. A colon with nothing behind it fails too,
        // as an empty text is no number.
        if (port[0] != ':' || port.size() > 6 || !number || *number < 0 || *number > 65535)
            return false;
    }
    if (host.starts_with('[')) {
        in6_addr address{};
        return inet_pton(AF_INET6, std::string(name).c_str(), &address) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&address);
    }
    if (equalsIgnoringCase(name, "localhost"))
        return true;
    in_addr address{};
    return inet_pton(AF_INET, std::string(name).c_str(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 127;
}

bool isLoopback(const httplib::Request &req)
{
    const std::string &address = req.remote_addr;
    // The third form is an IPv4 address as an IPv6 socket reports it.
    const bool fromHere =
        address == "::1" || address.rfind("127.", 0) == 0 || address.rfind("::ffff:127.", 0) == 0;
    // The address alone is not enough: a web page in a local browser also connects from loopback,
    // but with its own host name. Exactly one Host header must therefore name loopback too.
    return fromHere && req.get_header_value_count("Host") == 1 &&
           isLoopbackHost(req.get_header_value("Host"));
}

std::optional<std::string> bearerToken(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (header.size() < scheme.size() || header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    // "Bearer " with nothing behind it gives an empty token, not nullopt.
    return header.substr(scheme.size());
}

// Group 0 is the whole match, so captured ids start at 1. A missing group or a number beyond 64
// bits ends as 404, like an address that does not exist.
std::int64_t pathId(const httplib::Request &req, std::size_t group)
{
    const auto value =
        group < req.matches.size() ? parseInteger(req.matches[group].str()) : std::nullopt;
    if (!value)
        throw Refusal(404, "Unbekannte Adresse.");
    return *value;
}

std::optional<std::int64_t> integerParam(const httplib::Request &req, const std::string &name)
{
    // An absent parameter is allowed and gives nullopt; one that is present but empty or no
    // integer is refused with 400.
    if (!req.has_param(name))
        return std::nullopt;
    const auto value = parseInteger(req.get_param_value(name));
    if (!value)
        throw Refusal(400, "Der Parameter „" + name + "“ muss eine ganze Zahl sein.");
    return value;
}

} // namespace demo
