/*
 * Signs a user in with a password, a QR payload or a second-factor code, then stores the session
 * and emits signedIn(). runLogin(), runLoginWithQrPayload() and runVerifyCode() share one pattern:
 * clear the error, set busy, await the request, and afterwards show a failure and clear busy if
 * the object still exists. runLogin() may instead stop at the second factor, leaving
 * m_pendingToken and m_client for runVerifyCode() and runResendCode(). The helpers at the top
 * check the members of the JSON answer and throw on a wrong one, which reaches the user as an
 * ordinary error text.
 */
#include "screens/login_screen.h"

#include "app/start_address.h"
#include "build_config.h"
#include "local_store.h"
#include "ui/ui_port.h"

#include <QRegularExpression>

#include <utility>

namespace aktenhort {

namespace {

// A result member the sign-in depends on is missing or not text.
[[noreturn]] void unexpectedMember(const char *key)
{
    throw ResultFormatException(
        QStringLiteral("Die Antwort des Servers hat ein unerwartetes Format (\"%1\").")
            .arg(QLatin1String(key)));
}

QString requiredText(const Json &result, const char *key)
{
    // A missing member, null or a number ends in the exception, but an empty string passes.
    // unexpectedMember() does not return, so the iterator is valid below.
    const auto it = result.find(key);
    if (it == result.end() || !it->is_string())
        unexpectedMember(key);
    return QString::fromStdString(it->get<std::string>());
}

// Absent and null count the same; anything else must be text.
std::optional<QString> optionalText(const Json &result, const char *key)
{
    const auto it = result.find(key);
    if (it == result.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        unexpectedMember(key);
    return QString::fromStdString(it->get<std::string>());
}

// Only the JSON value true asks for a second factor, not "true" or 1.
bool isJsonTrue(const Json &result, const char *key)
{
    const auto it = result.find(key);
    // The order matters: the value is read only after the member is known to exist and to be a
    // boolean.
    return it != result.end() && it->is_boolean() && it->get<bool>();
}

// The failure's text; an empty box would tell the user nothing.
QString attemptFailure(std::exception_ptr error)
{
    const QString text = failureText(std::move(error));
    // Trimming serves only the test; a text with content is returned unchanged.
    return text.trimmed().isEmpty() ? QStringLiteral("Unbekannter Fehler.") : text;
}

} // namespace

LoginScreenState::LoginScreenState(QObject *parent)
    : QObject(parent), m_serverText(app::startServerAddress())
{
}

LoginScreenState::~LoginScreenState() = default;

QString LoginScreenState::website()
{
    return QString::fromUtf8(build::website);
}

void LoginScreenState::setServerText(const QString &text)
{
    if (m_serverText == text)
        return;
    m_serverText = text;
    emit serverTextChanged();
}

void LoginScreenState::setLoginText(const QString &text)
{
    if (m_loginText == text)
        return;
    m_loginText = text;
    emit loginTextChanged();
}

void LoginScreenState::setPasswordText(const QString &text)
{
    if (m_passwordText == text)
        return;
    m_passwordText = text;
    emit passwordTextChanged();
}

void LoginScreenState::setCodeText(const QString &text)
{
    if (m_codeText == text)
        return;
    m_codeText = text;
    emit codeTextChanged();
}

void LoginScreenState::setUiPort(QObject *port)
{
    if (m_uiPortObject == port)
        return;
    m_uiPortObject = port;
    emit uiPortChanged();
}

UiPort *LoginScreenState::port() const
{
    // The result is null if no port was set, if it has been destroyed, or if the object does not
    // implement UiPort. Callers must check it.
    return dynamic_cast<UiPort *>(m_uiPortObject.data());
}

void LoginScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void LoginScreenState::setError(std::optional<QString> error)
{
    // Attempts clear the error before they start, so the same failure twice in a row still signals
    // a change each time.
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

QString LoginScreenState::deriveServerAddress(const QString &fieldText)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString address = fieldText.trimmed();
    address.remove(trailingSlashes);
    return address;
}

// The invokables refuse to start a second attempt while one runs, so at most
// one sign-in request is under way even if the view lets a gesture through.

void LoginScreenState::login()
{
    if (m_busy)
        return;
    // The coroutine runs at once up to its first suspension, so busy is already set when this call
    // returns and a second gesture is refused.
    runLogin();
}

void LoginScreenState::pasteQr()
{
    if (m_busy)
        return;
    runPasteQr();
}

void LoginScreenState::verifyCode()
{
    // runVerifyCode() dereferences both members without a check of its own and relies on this one.
    if (m_busy || !m_pendingToken || !m_client)
        return;
    runVerifyCode();
}

void LoginScreenState::resendCode()
{
    if (!m_pendingToken || !m_client)
        return;
    runResendCode();
}

void LoginScreenState::back()
{
    // The pending sign-in is simply abandoned; the server is not told.
    const bool wasTwoFactor = m_pendingToken || m_twoFaMethod;
    // The earlier state is noted before the reset, and the signal follows once both members are
    // empty, so listeners never see half of the change.
    m_pendingToken.reset();
    m_twoFaMethod.reset();
    if (wasTwoFactor)
        emit twoFactorChanged();
    setCodeText(QString());
}

QCoro::Task<> LoginScreenState::runLogin()
{
    // The screen may be destroyed while a request is pending. The guard then turns null, and
    // members must not be touched after a co_await until it has been checked.
    QPointer<LoginScreenState> guard(this);
    setError(std::nullopt);
    setBusy(true);
    const QString server = deriveServerAddress(m_serverText);
    const QString login = m_loginText.trimmed();
    const QString password = m_passwordText;
    std::optional<QString> failure;
    try {
        auto client = std::make_shared<ApiClient>(server);
        // Kept for the second step, since the code has to be verified and resent through the
        // client that began the sign-in.
        m_client = client;
        Json result = co_await client->login(login, password);
        if (!guard)
            co_return;
        if (isJsonTrue(result, "needs_2fa")) {
            // Both members are read into locals before either is stored, so a malformed "method"
            // throws without leaving a half-begun two-factor step. A missing or null method counts
            // as "email".
            QString pending = requiredText(result, "pending_token");
            QString method = optionalText(result, "method").value_or(QStringLiteral("email"));
            m_pendingToken = std::move(pending);
            m_twoFaMethod = std::move(method);
            emit twoFactorChanged();
        } else {
            co_await completeLogin(server, std::move(result));
        }
    } catch (...) {
        // Only the text is kept here; it is shown after the guard check, as the object may be gone
        // by now.
        failure = attemptFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    // The error is set before busy is cleared, so a listener to busyChanged() already finds the
    // outcome.
    if (failure)
        setError(failure);
    setBusy(false);
}

QCoro::Task<> LoginScreenState::runPasteQr()
{
    QPointer<LoginScreenState> guard(this);
    UiPort *ui = port();
    if (!ui)
        co_return;
    const std::optional<QString> payload = co_await ui->askQrPayload();
    // m_busy is checked again because a password sign-in may have started while the payload was
    // being asked for.
    if (!guard || !payload || payload->isEmpty() || m_busy)
        co_return;
    co_await runLoginWithQrPayload(*payload);
}

// The payload is passed by value, so it lives in the coroutine's frame and outlasts the
// suspensions.
QCoro::Task<> LoginScreenState::runLoginWithQrPayload(QString payload)
{
    QPointer<LoginScreenState> guard(this);
    setError(std::nullopt);
    setBusy(true);
    const QString server = deriveServerAddress(m_serverText);
    std::optional<QString> failure;
    try {
        auto client = std::make_shared<ApiClient>(server);
        m_client = client;
        Json result = co_await client->loginWithQrToken(payload);
        if (!guard)
            co_return;
        // needs_2fa is not looked at on this path; an answer without a text "token" fails in
        // completeLogin().
        co_await completeLogin(server, std::move(result));
    } catch (...) {
        failure = attemptFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    if (failure)
        setError(failure);
    setBusy(false);
}

QCoro::Task<> LoginScreenState::runVerifyCode()
{
    QPointer<LoginScreenState> guard(this);
    setError(std::nullopt);
    setBusy(true);
    const QString server = deriveServerAddress(m_serverText);
    const std::shared_ptr<ApiClient> client = m_client;
    // A copy, because back() can reset m_pendingToken while the request is running.
    const QString pending = *m_pendingToken;
    const QString code = m_codeText.trimmed();
    std::optional<QString> failure;
    try {
        Json result = co_await client->verifyTwoFactor(pending, code);
        if (!guard)
            co_return;
        co_await completeLogin(server, std::move(result));
    } catch (...) {
        failure = attemptFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    // A failure leaves m_pendingToken and m_client in place, so verifyCode() can be called again
    // with another code.
    if (failure)
        setError(failure);
    setBusy(false);
}

QCoro::Task<> LoginScreenState::runResendCode()
{
    QPointer<LoginScreenState> guard(this);
    const std::shared_ptr<ApiClient> client = m_client;
    const QString pending = *m_pendingToken;
    QString notice;
    try {
        // Neither busy nor the error is touched here; success and failure are both told by a
        // notice.
        co_await client->resendTwoFactor(pending);
        notice = QStringLiteral("Neuer Code gesendet.");
    } catch (...) {
        notice = attemptFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    if (UiPort *ui = port())
        ui->showNotice(notice);
}

QCoro::Task<> LoginScreenState::completeLogin(QString baseUrl, Json result)
{
    QPointer<LoginScreenState> guard(this);
    // The token is read before the store is touched, so an answer without one saves nothing, and
    // also before the whole answer is moved away below.
    const QString token = requiredText(result, "token");
    LocalStore store;
    co_await store.saveSession(baseUrl, token, std::move(result));
    // If the screen closed during the save, the session stays stored and only the announcement is
    // dropped.
    if (!guard)
        co_return;
    emit signedIn(baseUrl, token);
}

} // namespace aktenhort
