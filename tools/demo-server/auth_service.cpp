/*
 * Signs users in by password, by password plus a second factor, or by a one-time QR token; the
 * three routes meet in completeSignIn, which creates the session. With a second factor, login
 * answers with a pending token that verifySecondFactor redeems, and resendCode can replace the
 * e-mail code in between. issueQrText creates the tokens that loginWithQrToken spends. Pending
 * sign-ins and QR tokens share m_mutex, and dropExpired clears them out when a method uses them,
 * since no timer does. Refused requests leave by a thrown Refusal.
 */
#include "auth_service.h"

#include "console.h"
#include "crypto.h"
#include "refusal.h"
#include "text_util.h"

#include <ctime>

namespace demo {

namespace {

constexpr auto kPendingLifetime = std::chrono::minutes(10);
constexpr auto kQrLifetime = std::chrono::minutes(15);
constexpr int kMaxCodeFailures = 5;
constexpr int kMaxCodeResends = 3;
constexpr char kQrPrefix[] = "APP_LOGIN:";

const std::string kWrongCredentials = "E-Mail/Benutzername oder Passwort ist falsch.";
const std::string kPendingGone = "Die Anmeldung ist abgelaufen. Bitte melde dich erneut an.";

// Keeps the time a password check takes the same whether or not the login
// exists, so the answer time does not tell which logins are taken.
const std::string &dummyHash()
{
    // Hashed once, on first use; later calls return the same string.
    static const std::string hash = crypto::hashPassword("not a password of anybody");
    return hash;
}

} // namespace

AuthService::AuthService(Store &store, Console &console) : m_store(store), m_console(console) {}

Json AuthService::userJson(const User &user)
{
    // Missing optional fields are sent as null, so the keys are present for every user. The
    // password hash and the second factor are not part of the answer.
    Json json = Json::object();
    json["id"] = user.id;
    json["name"] = user.displayName();
    json["firstname"] = user.firstname ? Json(*user.firstname) : Json(nullptr);
    json["lastname"] = user.lastname ? Json(*user.lastname) : Json(nullptr);
    json["email"] = user.email ? Json(*user.email) : Json(nullptr);
    json["username"] = user.username ? Json(*user.username) : Json(nullptr);
    json["role"] = user.role;
    return json;
}

std::string AuthService::currentTotp(const std::string &base32Secret)
{
    // A time-based code is the counter-based one with the current time step as its counter. A
    // secret that does not decode gives an empty string.
    const auto key = crypto::base32Decode(base32Secret);
    return key ? crypto::hotp(*key, crypto::totpStep(std::time(nullptr))) : std::string();
}

Json AuthService::completeSignIn(const User &user, const std::string &device)
{
    Json data = Json::object();
    data["token"] = m_store.createSession(user.id, device);
    data["user"] = userJson(user);
    m_console.line("Angemeldet: " + user.displayName() + " (" + device + ")");
    return data;
}

Json AuthService::login(const std::string &login, const std::string &password,
                        const std::string &device)
{
    const auto user = m_store.userByLogin(trim(login));
    // Runs before the test for an unknown login, so both failures cost a check and give the same
    // message. Relies on userByLogin returning accounts that have a password hash.
    const bool passwordMatches =
        crypto::verifyPassword(password, user ? *user->passwordHash : dummyHash());
    if (!user || !passwordMatches)
        throw Refusal(401, kWrongCredentials);
    if (!user->secondFactor)
        return completeSignIn(*user, device);

    // Holds the user's id, not the user, who is read again when the code arrives and may be gone
    // by then.
    Pending pending;
    pending.userId = user->id;
    pending.method = *user->secondFactor;
    pending.device = device;
    pending.expires = Clock::now() + kPendingLifetime;
    const std::string pendingToken = crypto::randomToken(24);
    {
        std::lock_guard lock(m_mutex);
        dropExpired();
        // Must come before the entry is stored: the code is written into pending, and the map
        // receives a copy.
        if (pending.method == "email")
            sendEmailCode(*user, pending);
        m_pending[pendingToken] = pending;
    }
    Json data = Json::object();
    data["needs_2fa"] = true;
    data["pending_token"] = pendingToken;
    data["method"] = pending.method;
    return data;
}

// Overwrites the code in pending, so the one sent before no longer counts. Both callers hold
// m_mutex.
void AuthService::sendEmailCode(const User &user, Pending &pending)
{
    // The failures are not reset: a new code must not buy five more tries.
    pending.code = crypto::randomDigits(6);
    // The demo has no mail server: the mail goes to the console.
    m_console.lines({"",
                     "  ✉  E-Mail an " + user.email.value_or("?") + ": Dein Anmeldecode lautet " +
                         pending.code + " (10 Minuten gültig)",
                     ""});
}

// Finding a matching code is not enough: claimTotpStep has the last word, and its false refuses
// the code.
bool AuthService::acceptTotp(const User &user, const std::string &code)
{
    if (!user.totpSecret || code.size() != 6)
        return false;
    const auto key = crypto::base32Decode(*user.totpSecret);
    if (!key)
        return false;
    // Uses the wall clock, which the authenticator shares, unlike the steady clock of the expiry
    // times. At step 100 the codes of steps 99, 100 and 101 are tried.
    const std::uint64_t now = crypto::totpStep(std::time(nullptr));
    // One step either side allows for clocks that are a little apart.
    for (std::uint64_t step = now - 1; step <= now + 1; ++step) {
        if (crypto::hotp(*key, step) == code)
            return m_store.claimTotpStep(user.id, static_cast<std::int64_t>(step));
    }
    return false;
}

// Takes the lock twice: once to copy the pending sign-in, and again to record the outcome. The
// user lookup and the code check run between the two without holding up other sign-ins.
Json AuthService::verifySecondFactor(const std::string &pendingToken, const std::string &code)
{
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        dropExpired();
        const auto it = m_pending.find(pendingToken);
        if (it == m_pending.end())
            throw Refusal(401, kPendingGone);
        pending = it->second;
    }
    const auto user = m_store.user(pending.userId);
    if (!user)
        throw Refusal(401, kPendingGone);

    const std::string typed = trim(code);
    const bool accepted = pending.method == "email"
                              ? !typed.empty() && crypto::equalConstantTime(typed, pending.code)
                              : acceptTotp(*user, typed);
    std::lock_guard lock(m_mutex);
    // Looked up anew because another request may have used up or removed the entry while the lock
    // was free. Of two requests with the right code, just the one that still finds it gets a
    // session.
    const auto it = m_pending.find(pendingToken);
    if (it == m_pending.end())
        throw Refusal(401, kPendingGone);
    if (!accepted) {
        // Wrong codes one to four leave the entry in place for another try; the fifth removes it,
        // and the user has to start again with the password.
        if (++it->second.failures >= kMaxCodeFailures) {
            m_pending.erase(it);
            throw Refusal(401, "Zu viele falsche Codes. Bitte melde dich erneut an.");
        }
        throw Refusal(401, pending.method == "email"
                               ? "Der Code ist falsch oder abgelaufen."
                               : "Der Code ist falsch oder wurde schon verwendet.");
    }
    // Erased before the session is created, so the pending token is spent even if that step
    // throws.
    m_pending.erase(it);
    return completeSignIn(*user, pending.device);
}

void AuthService::resendCode(const std::string &pendingToken)
{
    std::lock_guard lock(m_mutex);
    dropExpired();
    const auto it = m_pending.find(pendingToken);
    if (it == m_pending.end())
        throw Refusal(401, kPendingGone);
    if (it->second.method != "email")
        throw Refusal(400, "Für eine Authenticator-App kann kein Code gesendet werden.");
    // The code sent by login does not count: three resends go through, four codes in all, and the
    // next request is refused.
    if (it->second.resends >= kMaxCodeResends)
        throw Refusal(429, "Es wurden schon zu viele neue Codes gesendet. Bitte gib den letzten"
                           " Code ein oder melde dich erneut an.");
    const auto user = m_store.user(it->second.userId);
    if (!user)
        throw Refusal(401, kPendingGone);
    ++it->second.resends;
    // The new code gets its full ten minutes, counted from now.
    it->second.expires = Clock::now() + kPendingLifetime;
    sendEmailCode(*user, it->second);
}

Json AuthService::loginWithQrToken(const std::string &token, const std::string &device)
{
    std::int64_t userId = 0;
    {
        std::lock_guard lock(m_mutex);
        dropExpired();
        const auto it = m_qrTokens.find(token);
        if (token.empty() || it == m_qrTokens.end())
            throw Refusal(401, "Der QR-Code ist ungültig oder abgelaufen. Bitte lass dir einen"
                               " neuen anzeigen.");
        // Copied out first, since erase ends the life of the entry. Finding and erasing under one
        // lock keeps two requests from redeeming the same token; it stays spent even if the
        // account turns out to be gone.
        userId = it->second.userId;
        m_qrTokens.erase(it); // single use
    }
    const auto user = m_store.user(userId);
    if (!user)
        throw Refusal(401, "Das Konto gibt es nicht mehr.");
    return completeSignIn(*user, device);
}

std::optional<std::string> AuthService::issueQrText(const std::string &login)
{
    std::optional<User> user;
    // Without a login, the first administrator with an account is taken, in the order users()
    // lists them. If there is none, the result is empty.
    if (login.empty()) {
        for (const User &candidate : m_store.users())
            if (candidate.hasAccount() && candidate.isAdmin()) {
                user = candidate;
                break;
            }
    } else {
        user = m_store.userByLogin(login);
    }
    if (!user)
        return std::nullopt;
    const std::string token = crypto::randomToken(24);
    std::lock_guard lock(m_mutex);
    dropExpired();
    // The map holds the bare token while the returned text carries the prefix, so loginWithQrToken
    // must be given the part after it. Earlier tokens of the same account stay valid.
    m_qrTokens[token] = QrToken{user->id, Clock::now() + kQrLifetime};
    return std::string(kQrPrefix) + token;
}

std::optional<std::string> AuthService::pendingEmailCode(const std::string &login)
{
    const auto user = m_store.userByLogin(login);
    if (!user)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    dropExpired();
    // An account can have several sign-ins waiting. They share one lifetime, so the latest expiry
    // belongs to the code sent last, whether by login or by a resend.
    std::optional<std::string> newest;
    Clock::time_point newestExpiry{};
    for (const auto &[token, pending] : m_pending) {
        if (pending.userId == user->id && pending.method == "email" &&
            pending.expires > newestExpiry) {
            newest = pending.code;
            newestExpiry = pending.expires;
        }
    }
    return newest;
}

// The caller must already hold m_mutex; it is not recursive, so locking it here as well would be
// an error. An entry counts as expired at the very moment of its expiry. The steady clock keeps
// changes of the system time from shortening or stretching a lifetime.
void AuthService::dropExpired()
{
    const auto now = Clock::now();
    std::erase_if(m_pending, [now](const auto &entry) { return entry.second.expires <= now; });
    std::erase_if(m_qrTokens, [now](const auto &entry) { return entry.second.expires <= now; });
}

} // namespace demo
