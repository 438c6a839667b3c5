#pragma once

#include "auth_service.h"
#include "console.h"
#include "faults.h"
#include "store.h"

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace demo {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 0; // 0: any free port
    std::filesystem::path dataFolder;
    std::optional<std::filesystem::path> certificate;
    std::optional<std::filesystem::path> privateKey;
    bool logRequests = true;
};

// One signed-in request: what a "/mobile/" handler works with.
struct Call {
    const httplib::Request &req;
    httplib::Response &res;
    const User &user;
};

// The HTTP(S) server and everything it serves.
class DemoServer {
public:
    DemoServer(const ServerOptions &options, Store &store, AuthService &auth, Console &console,
               FaultSwitch &faults);
    ~DemoServer();

    // Binds the listening socket; returns the port, or throws.
    int bind();
    // Serves until stop() is called.
    void run();
    void stop();
    std::string baseUrl() const;

private:
    using CallHandler = std::function<void(Call &)>;
    using PlainHandler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Wraps a "/mobile/" handler: faults first, then (for signed calls) the
    // bearer token, and every refusal or failure turned into an envelope.
    httplib::Server::Handler signedIn(CallHandler handler);
    httplib::Server::Handler anonymous(PlainHandler handler);
    void respond(const httplib::Request &req, httplib::Response &res, bool needsUser,
                 const std::function<void(const std::optional<User> &)> &handler);
    std::optional<User> authenticate(const httplib::Request &req);

    void addAuthRoutes();
    void addDocumentRoutes();
    void addUploadRoutes();
    void addArchiveRoutes();
    void addDemoRoutes();

    ServerOptions m_options;
    Store &m_store;
    AuthService &m_auth;
    Console &m_console;
    FaultSwitch &m_faults;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = 0;
};

} // namespace demo
