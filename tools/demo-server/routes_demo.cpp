// Helpers for trying the product and for tests, below /demo/, answered only
// to callers on this machine that address it by a loopback name: fresh QR
// sign-in texts, waiting e-mail codes, the current authenticator code, and
// the fault switch.
#include "demo_server.h"

#include "http_support.h"

#include <charconv>

namespace demo {

namespace {

// Returns true when it has already written the 403 answer. The caller must then return at once, or
// it would overwrite that answer with the very data being withheld.
bool refuseRemote(const httplib::Request &req, httplib::Response &res)
{
    if (isLoopback(req))
        return false;
    res.status = 403;
    res.set_content("Nur von diesem Rechner aus erreichbar.\n", "text/plain; charset=utf-8");
    return true;
}

// Ends the text with a newline so that it prints cleanly in a terminal. It returns void, which
// lets the handlers leave with "return sendText(...)".
void sendText(httplib::Response &res, const std::string &text, int status = 200)
{
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

} // namespace

// These handlers are registered without the signedIn or anonymous wrapper used by the other
// routes, so each one has to start with refuseRemote itself. A new route here needs the same first
// step.
void DemoServer::addDemoRoutes()
{
    m_http->Get("/demo/qr", [this](const httplib::Request &req, httplib::Response &res) {
        if (refuseRemote(req, res))
            return;
        // A missing "login" parameter arrives as an empty string; an empty result means there is
        // no text to hand out and becomes a 404.
        const auto text = m_auth.issueQrText(req.get_param_value("login"));
        if (!text)
            return sendText(res, "Unbekanntes Konto.", 404);
        m_console.line("QR-Anmeldung (einmalig, 15 Minuten gültig): " + *text);
        sendText(res, *text);
    });

    m_http->Get("/demo/code", [this](const httplib::Request &req, httplib::Response &res) {
        if (refuseRemote(req, res))
            return;
        const auto code = m_auth.pendingEmailCode(req.get_param_value("login"));
        if (!code)
            return sendText(res, "Kein Code ausstehend.", 404);
        sendText(res, *code);
    });

    m_http->Get("/demo/totp", [this](const httplib::Request &req, httplib::Response &res) {
        if (refuseRemote(req, res))
            return;
        for (const User &user : m_store.users()) {
            // With "login" the user is matched by e-mail or user name, and a user lacking one of
            // them simply doesn't match on it. Without "login" the first user set to "totp" that
            // has a secret is taken.
            const bool wanted = req.has_param("login")
                                    ? (user.email == req.get_param_value("login") ||
                                       user.username == req.get_param_value("login"))
                                    : user.secondFactor == "totp";
            // A matching user without a secret doesn't end the loop; if nobody else fits, the 404
            // below answers.
            if (wanted && user.totpSecret)
                return sendText(res, AuthService::currentTotp(*user.totpSecret));
        }
        sendText(res, "Kein Konto mit Authenticator-App.", 404);
    });

    m_http->Get("/demo/fault", [this](const httplib::Request &req, httplib::Response &res) {
        if (refuseRemote(req, res))
            return;
        sendText(res, "Störung: " + m_faults.describe());
    });

    // "mode" and "ms" come in the query or as a form (curl -d mode=off ...).
    m_http->Post("/demo/fault", [this](const httplib::Request &req, httplib::Response &res) {
        if (refuseRemote(req, res))
            return;
        // Stays 0 when "ms" is left out, so a mode can be sent alone.
        int milliseconds = 0;
        const std::string ms = req.get_param_value("ms");
        if (!ms.empty()) {
            const auto [ptr, error] =
                std::from_chars(ms.data(), ms.data() + ms.size(), milliseconds);
            // from_chars stops at the first character that doesn't fit, so the end pointer must be
            // checked too: "50x" parses as 50 but is refused. Numbers too large for an int set the
            // error, and "-5" fails the sign test.
            if (error != std::errc() || ptr != ms.data() + ms.size() || milliseconds < 0)
                return sendText(res, "ms muss eine Zahl von Millisekunden sein.", 400);
        }
        if (!m_faults.apply(req.get_param_value("mode"), milliseconds))
            return sendText(res, "mode muss proxy502, delay oder off sein.", 400);
        // Described after apply has succeeded, so the console and the answer show the new state.
        m_console.line("Störung: " + m_faults.describe());
        sendText(res, "Störung: " + m_faults.describe());
    });
}

} // namespace demo
