/*
 * Signs a user in with a password, a QR payload or a second-factor code. These three requests go
 * through attempt(), which runs them in the busy frame and either keeps a pending token for the
 * second step or hands the answer to completeLogin(). m_client and m_pendingToken carry the state
 * from the password step to verifyCode() and resendCode(), which do nothing without them.
 * completeLogin() calls adoptAccount(), then saves the session, and emits signedIn() last.
 */
#include "screens/login/login_screen.h"

#include "build_config.h"
#include "storage/local_store.h"
#include "session/signed_in_session.h"
#include "screens/ui_port.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace aktenhort {

LoginScreenState::LoginScreenState(QObject *parent)
    : ScreenState(parent), m_serverText(QString::fromUtf8(build::defaultServerUrl))
{}

LoginScreenState::~LoginScreenState() = default;

QString LoginScreenState::website()
{
    return QString::fromUtf8(build::website);
}

// serverTextChanged() is also the notify signal of addressWarning, so each real change of the text
// makes the view read the warning again.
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

QString LoginScreenState::deriveServerAddress(const QString &fieldText)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString address = fieldText.trimmed();
    address.remove(trailingSlashes);
    return address;
}

namespace {

// This computer: "localhost" (and names under it), 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString &host)
{
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")) ||
        name == QLatin1String("::1"))
        return true;
    const QString v4 = name.startsWith(QLatin1String("::ffff:")) ? name.mid(7) : name;
    static const QRegularExpression loopbackV4(
        QStringLiteral(R"(^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$)"));
    // The pattern is anchored at both ends, so a name like "127.0.0.1.example.org" does not count
    // as this computer.
    return loopbackV4.match(v4).hasMatch();
}

} // namespace

QString LoginScreenState::addressWarningFor(const QString &fieldText)
{
    const QUrl url(deriveServerAddress(fieldText));
    if (url.scheme().toLower() != QLatin1String("http") || url.host().isEmpty() ||
        isLoopbackHost(url.host()))
        return {};
    return QStringLiteral(
        "Unverschlüsselte Verbindung: Passwort und Dokumente gehen im Klartext über das Netz.");
}

// The invokables refuse to start a second attempt while one runs, so at most
// one sign-in request is under way even if the view lets a gesture through.

void LoginScreenState::login()
{
    if (busy())
        return;
    auto client = std::make_shared<ApiClient>(deriveServerAddress(m_serverText));
    m_client = client;
    const QString login = m_loginText.trimmed();
    // The password is taken exactly as typed, while the login loses surrounding white space.
    const QString password = m_passwordText;
    // completeLogin() falls back on this name when the answer carries no account. It stays set
    // through a two-factor step.
    m_signingInAs = login;
    attempt(
        client, [client, login, password] { return client->login(login, password); }, true);
}

void LoginScreenState::pasteQr()
{
    if (busy())
        return;
    runPasteQr();
}

void LoginScreenState::verifyCode()
{
    if (busy() || !m_pendingToken || !m_client)
        return;
    // The code goes out on the password attempt's client, so an edit of the server field in
    // between does not redirect it.
    const std::shared_ptr<ApiClient> client = m_client;
    const QString pending = *m_pendingToken;
    const QString code = m_codeText.trimmed();
    attempt(
        client, [client, pending, code] { return client->verifyTwoFactor(pending, code); }, false);
}

void LoginScreenState::resendCode()
{
    // busy() is not asked here, since runResendCode() works outside the busy frame.
    if (!m_pendingToken || !m_client)
        return;
    runResendCode();
}

void LoginScreenState::back()
{
    // The pending sign-in is simply abandoned; the server is not told.
    const bool wasTwoFactor = m_pendingToken || m_twoFaMethod;
    m_pendingToken.reset();
    m_twoFaMethod.reset();
    if (wasTwoFactor)
        emit twoFactorChanged();
    setCodeText(QString());
}

template <typename Call>
QCoro::Task<> LoginScreenState::attempt(std::shared_ptr<ApiClient> client, Call call,
                                        bool passwordSignIn)
{
    // The captures live in the closure and not in the coroutine's frame, so the closure must stay
    // alive until the coroutine has finished. There is no try block: a failed request leaves as an
    // exception to whoever awaits the work.
    auto work = [this, client, call, passwordSignIn]() -> QCoro::Task<> {
        QPointer<LoginScreenState> guard(this);
        auto request = call();
        SignInResult result = co_await request;
        if (!guard)
            co_return;
        // Only a password sign-in can ask for a second factor.
        if (passwordSignIn && result.needsTwoFactor) {
            m_pendingToken = result.requiredPendingToken();
            m_twoFaMethod = result.method;
            // The signal covers both members, so it is sent once both are set. Nothing is stored
            // at this point.
            emit twoFactorChanged();
            co_return;
        }
        auto complete = completeLogin(client->baseUrl(), std::move(result));
        co_await complete;
    };
    auto frame = runBusy(std::move(work));
    co_await frame;
}

QCoro::Task<> LoginScreenState::runPasteQr()
{
    QPointer<LoginScreenState> guard(this);
    UiPort *ui = port();
    if (!ui)
        co_return;
    auto ask = ui->askQrPayload();
    const std::optional<QString> payload = co_await ask;
    // The guard is tested first, because busy() must not be called on a destroyed object. busy()
    // is asked again since another attempt may have started while the dialog was open.
    if (!guard || !payload || payload->isEmpty() || busy())
        co_return;
    auto client = std::make_shared<ApiClient>(deriveServerAddress(m_serverText));
    m_client = client;
    // Without this, an earlier password attempt's login could be taken for the account of the QR
    // sign-in.
    m_signingInAs.clear();
    const QString text = *payload;
    auto task = attempt(
        client, [client, text] { return client->loginWithQrToken(text); }, false);
    co_await task;
}

QCoro::Task<> LoginScreenState::runResendCode()
{
    QPointer<LoginScreenState> guard(this);
    const std::shared_ptr<ApiClient> client = m_client;
    // resendCode() has just checked that the token is there, and the coroutine runs up to its
    // first suspension at once, so the dereference is valid.
    const QString pending = *m_pendingToken;
    QString notice;
    try {
        auto request = client->resendTwoFactor(pending);
        co_await request;
        notice = QStringLiteral("Neuer Code gesendet.");
    } catch (...) {
        notice = shownFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    if (UiPort *ui = port())
        ui->showNotice(notice);
}

QCoro::Task<> LoginScreenState::completeLogin(QString baseUrl, SignInResult result)
{
    QPointer<LoginScreenState> guard(this);
    const QString token = result.requiredToken();
    LocalStore store(m_storeOptions);
    // Another account's listings and copies go before this one's screen
    // can show them.
    const QString account = !result.account.isEmpty() ? result.account
                            : m_signingInAs.isEmpty() ? QString()
                                                      : QStringLiteral("login:") + m_signingInAs;
    // With no account in the answer, a typed login "user1" gives "login:user1", and a QR sign-in
    // gives an empty string. The prefix marks names that were typed and not reported by the
    // server.
    auto adopt = store.adoptAccount(baseUrl, account);
    co_await adopt;
    // If the screen closed during the step above, the session is not saved.
    if (!guard)
        co_return;
    auto save = store.saveSession(baseUrl, token, result.userInfoText());
    co_await save;
    if (!guard)
        co_return;
    emit signedIn(new SignedInSession(baseUrl, token, m_storeOptions, this));
}

} // namespace aktenhort
