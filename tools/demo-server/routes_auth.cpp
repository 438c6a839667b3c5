// Sign-in and sign-out below /mobile/auth/.
#include "demo_server.h"

#include "http_support.h"
#include "refusal.h"
#include "text_util.h"

namespace demo {

namespace {

// Longer names are cut: the name is stored with the session and shown on
// the console, one line per sign-in.
constexpr std::size_t kMaxDeviceNameCharacters = 100;

// Blanks are trimmed before the limit applies, so leading spaces don't use up any of the 100
// characters.
std::string deviceName(const Json &body)
{
    const std::string name =
        printable(trim(optionalText(body, "device_name").value_or("")), kMaxDeviceNameCharacters);
    // Emptiness is tested after trimming and filtering, so a name made only of blanks gets the
    // fallback just like a missing one.
    return name.empty() ? "Unbekanntes Gerät" : name;
}

} // namespace

// Each handler passes fields of the request to m_auth or m_store and answers through sendData. A
// Refusal thrown on the way leaves the handler before anything is sent.
void DemoServer::addAuthRoutes()
{
    m_http->Post("/mobile/auth/login", anonymous([this](const auto &req, auto &res) {
                     const Json body = parseObject(req.body);
                     // A missing field becomes an empty string, so the one check below covers both
                     // absent and empty input. Neither value is trimmed; the password is checked
                     // exactly as typed.
                     const auto login = optionalText(body, "email").value_or("");
                     const auto password = optionalText(body, "password").value_or("");
                     if (login.empty() || password.empty())
                         throw Refusal(400,
                                       "Bitte E-Mail oder Benutzername und Passwort eingeben.");
                     sendData(res, m_auth.login(login, password, deviceName(body)));
                 }));

    m_http->Post("/mobile/auth/qr-app", anonymous([this](const auto &req, auto &res) {
                     const Json body = parseObject(req.body);
                     // A missing token is passed on as an empty string, so turning it down is left
                     // to loginWithQrToken.
                     sendData(res, m_auth.loginWithQrToken(optionalText(body, "token").value_or(""),
                                                           deviceName(body)));
                 }));

    m_http->Post("/mobile/auth/verify-2fa", anonymous([this](const auto &req, auto &res) {
                     const Json body = parseObject(req.body);
                     // The pending token is mandatory, while a missing code goes on as an empty
                     // string and is judged by verifySecondFactor.
                     sendData(res,
                              m_auth.verifySecondFactor(requireText(body, "pending_token"),
                                                        optionalText(body, "code").value_or("")));
                 }));

    m_http->Post("/mobile/auth/resend-2fa", anonymous([this](const auto &req, auto &res) {
                     const Json body = parseObject(req.body);
                     // Nothing is returned here; the answer below is reached unless this call
                     // throws.
                     m_auth.resendCode(requireText(body, "pending_token"));
                     Json data = Json::object();
                     data["sent"] = true;
                     sendData(res, data);
                 }));

    // Ends the session of the token; answers the same for a token that is
    // already unknown, so signing out twice is harmless.
    m_http->Delete("/mobile/auth/logout", anonymous([this](const auto &req, auto &res) {
                       // A request without a bearer token, or with an empty one, skips the store
                       // and still gets the normal answer.
                       if (const auto token = bearerToken(req); token && !token->empty())
                           m_store.endSession(*token);
                       sendData(res, Json::object());
                   }));
}

} // namespace demo
