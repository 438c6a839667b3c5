/*
 * Sets up the HTTP or HTTPS server, guards what enters it and wraps the route handlers. The
 * constructor installs the hooks and routes; after that bind() must succeed before run(), and
 * baseUrl() needs the port that bind() stored. A request first passes the body check ahead of
 * routing, then a handler wrapped by signedIn() or anonymous(), both of which go through
 * respond(). There the simulated faults, the token check and the translation of exceptions into
 * answers take place. The error handler fills in only answers that still have no content.
 */
#include "demo_server.h"

#include "http_support.h"
#include "refusal.h"
#include "upload_limits.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace demo {

namespace {

const std::string kSessionExpired = "Sitzung abgelaufen. Bitte melde dich erneut an.";

} // namespace

// The options are copied, but store, auth, console and faults are kept as references and must
// outlive the server.
DemoServer::DemoServer(const ServerOptions &options, Store &store, AuthService &auth,
                       Console &console, FaultSwitch &faults)
    : m_options(options), m_store(store), m_auth(auth), m_console(console), m_faults(faults)
{
    // HTTPS needs both paths; with one alone the server speaks plain HTTP. baseUrl() repeats this
    // test, so the two must change together.
    if (options.certificate && options.privateKey) {
        m_http = std::make_unique<httplib::SSLServer>(options.certificate->c_str(),
                                                      options.privateKey->c_str());
        // The SSLServer constructor does not throw for an unreadable file; is_valid() is where
        // that shows.
        if (!m_http->is_valid())
            throw std::runtime_error("Zertifikat oder Schlüssel kann nicht gelesen werden: " +
                                     options.certificate->string() + ", " +
                                     options.privateKey->string());
    } else {
        m_http = std::make_unique<httplib::Server>();
    }

    // Only SO_REUSEADDR (a quick restart on the same port): the library's
    // default also sets SO_REUSEPORT, with which a second server could bind
    // a port that is in use and share its connections.
    m_http->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The limits per route are checked before routing (checkBodyFraming);
    // the library's own limit only backs up the largest of them.
    m_http->set_payload_max_length(static_cast<std::size_t>(kMaxArchiveUploadBytes));
    m_http->set_read_timeout(60);
    m_http->set_write_timeout(60);
    m_http->set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        m_console.request(req.method, req.path, res.status);
    });
    // Answers the server library makes by itself (unknown address, a body
    // too large, a malformed request): an envelope below /mobile/ as well.
    m_http->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &req, httplib::Response &res) {
            // An answer with its own text is left alone, so a handler's 404 keeps its message. The
            // header test is needed for answers from closeAfterAnswer(), whose body is empty
            // because the text has moved into a content provider.
            if (!res.body.empty() || res.has_header("Content-Type"))
                return httplib::Server::HandlerResponse::Unhandled; // has its content
            // rfind() with position 0 is a prefix test: "/x/mobile/" does not match.
            if (req.path.rfind("/mobile/", 0) != 0) {
                res.set_content(std::to_string(res.status) + "\n", "text/plain");
            } else if (res.status == 404) {
                sendError(res, 404, "Unbekannte Adresse.");
            } else if (res.status == 413) {
                sendError(res, 413, kTooLargeMessage);
            } else if (res.status < 500) {
                sendError(res, res.status, "Die Anfrage ist ungültig.");
            } else {
                sendError(res, res.status,
                          "Interner Fehler des Servers. Bitte versuche es später erneut.");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));

    // A body that cannot be read safely is refused before any of it is read.
    m_http->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        // This runs outside respond(), so a Refusal has to be turned into an answer here.
        try {
            checkBodyFraming(req);
            return httplib::Server::HandlerResponse::Unhandled;
        } catch (const Refusal &refusal) {
            if (req.path.rfind("/mobile/", 0) == 0) {
                sendError(res, refusal.status(), refusal.what());
            } else {
                res.status = refusal.status();
                res.set_content(std::string(refusal.what()) + "\n", "text/plain; charset=utf-8");
            }
            // Must follow the calls that set the content, as it moves the finished body. The
            // unread request body would otherwise be taken for the next request on a kept-alive
            // connection.
            closeAfterAnswer(res);
            return httplib::Server::HandlerResponse::Handled;
        }
    });

    addAuthRoutes();
    addDocumentRoutes();
    addUploadRoutes();
    addArchiveRoutes();
    addDemoRoutes();
}

DemoServer::~DemoServer() = default;

int DemoServer::bind()
{
    // Both ways of binding report failure as a port that is not positive, so one check covers
    // them. With port 0 the system chooses, and m_port keeps the real number.
    if (m_options.port == 0)
        m_port = m_http->bind_to_any_port(m_options.bindAddress);
    else
        m_port = m_http->bind_to_port(m_options.bindAddress, m_options.port) ? m_options.port : -1;
    if (m_port <= 0)
        throw std::runtime_error("Port " + std::to_string(m_options.port) + " auf " +
                                 m_options.bindAddress + " ist nicht verfügbar.");
    return m_port;
}

// Blocks the calling thread until the server ends, so stop() has to come from elsewhere.
void DemoServer::run()
{
    m_http->listen_after_bind();
}

void DemoServer::stop()
{
    m_http->stop();
}

std::string DemoServer::baseUrl() const
{
    const bool tls = m_options.certificate && m_options.privateKey;
    std::string host = m_options.bindAddress;
    if (host == "0.0.0.0")
        host = "127.0.0.1";
    else if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(m_port);
}

// A missing token and one without a user both give nullopt, and respond() answers both with the
// same 401.
std::optional<User> DemoServer::authenticate(const httplib::Request &req)
{
    const auto token = bearerToken(req);
    return token ? m_store.userForToken(*token) : std::nullopt;
}

void DemoServer::respond(const httplib::Request &req, httplib::Response &res, bool needsUser,
                         const std::function<void(const std::optional<User> &)> &handler)
{
    // The delay comes first so that both faults can combine: with 1500 ms and the proxy failure
    // set, the 502 arrives 1.5 seconds late. Only the thread serving this request sleeps.
    if (const int delay = m_faults.delayMs(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Returns ahead of the token check and the handler, so a simulated failure has none of the
    // handler's effects.
    if (m_faults.proxyFailure()) {
        sendProxyFailure(res);
        return;
    }
    try {
        std::optional<User> user;
        if (needsUser) {
            user = authenticate(req);
            if (!user)
                throw Refusal(401, kSessionExpired);
        }
        handler(user);
    } catch (const Refusal &refusal) {
        sendError(res, refusal.status(), refusal.what());
    } catch (const std::exception &error) {
        // The details go to the console only; the client gets a general text. A Refusal's message,
        // by contrast, is sent as it is.
        m_console.error(req.method + " " + req.path + ": " + error.what());
        sendError(res, 500, "Interner Fehler des Servers. Bitte versuche es später erneut.");
    }
}

httplib::Server::Handler DemoServer::signedIn(CallHandler handler)
{
    // handler is captured by value because the route outlives this call. The inner lambda may
    // capture by reference, since respond() runs it before returning.
    return [this, handler](const httplib::Request &req, httplib::Response &res) {
        respond(req, res, true, [&](const std::optional<User> &user) {
            // Dereferencing is allowed because respond() throws the 401 before the handler when no
            // user was found. The Call holds references and must not be kept beyond the handler.
            Call call{req, res, *user};
            handler(call);
        });
    };
}

httplib::Server::Handler DemoServer::anonymous(PlainHandler handler)
{
    return [this, handler](const httplib::Request &req, httplib::Response &res) {
        respond(req, res, false, [&](const std::optional<User> &) { handler(req, res); });
    };
}

} // namespace demo
