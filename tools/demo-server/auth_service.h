#pragma once

#include "json_util.h"
#include "store.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace demo {

class Console;

// Sign-in: passwords, the second factor (a code by e-mail, printed on the
// console instead of sent, or an authenticator code) and one-time QR sign-in
// tokens. Half-finished sign-ins and QR tokens live in memory only.
class AuthService {
public:
    AuthService(Store &store, Console &console);

    // Each returns the "data" object of the answer or throws a Refusal.
    Json login(const std::string &login, const std::string &password, const std::string &device);
    Json loginWithQrToken(const std::string &token, const std::string &device);
    Json verifySecondFactor(const std::string &pendingToken, const std::string &code);
    void resendCode(const std::string &pendingToken);

    // A fresh single-use "APP_LOGIN:..." text for the account with this login
    // (the first administrator when none is given), or none for an unknown login.
    std::optional<std::string> issueQrText(const std::string &login = {});
    // The e-mail code currently waiting for this account, if any.
    std::optional<std::string> pendingEmailCode(const std::string &login);

    static Json userJson(const User &user);
    static std::string currentTotp(const std::string &base32Secret);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        std::int64_t userId = 0;
        std::string method; // "email" or "totp"
        std::string code;   // e-mail codes only
        std::string device;
        Clock::time_point expires;
        int failures = 0; // wrong codes, kept across resends
        int resends = 0;
    };
    struct QrToken {
        std::int64_t userId = 0;
        Clock::time_point expires;
    };

    Json completeSignIn(const User &user, const std::string &device);
    void sendEmailCode(const User &user, Pending &pending);
    bool acceptTotp(const User &user, const std::string &code);
    void dropExpired();

    Store &m_store;
    Console &m_console;
    std::mutex m_mutex;
    std::map<std::string, Pending> m_pending;
    std::map<std::string, QrToken> m_qrTokens;
};

} // namespace demo
