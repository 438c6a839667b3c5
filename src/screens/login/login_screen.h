#pragma once

#include "api/api_client.h"
#include "storage/local_store.h"
#include "screens/screen_state.h"
#include "session/signed_in_session.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

// The sign-in screen's state: the credentials step, the QR sign-in and the
// two-factor step. Every attempt uses a new ApiClient for the address in the
// "Server" field; a completed sign-in is stored and announced by signedIn().
class LoginScreenState : public ScreenState {
    Q_OBJECT
    Q_PROPERTY(QString serverText READ serverText WRITE setServerText NOTIFY serverTextChanged)
    Q_PROPERTY(QString loginText READ loginText WRITE setLoginText NOTIFY loginTextChanged)
    Q_PROPERTY(
        QString passwordText READ passwordText WRITE setPasswordText NOTIFY passwordTextChanged)
    Q_PROPERTY(QString codeText READ codeText WRITE setCodeText NOTIFY codeTextChanged)
    Q_PROPERTY(bool twoFactorStep READ twoFactorStep NOTIFY twoFactorChanged)
    Q_PROPERTY(QString twoFaMethod READ twoFaMethodText NOTIFY twoFactorChanged)
    Q_PROPERTY(QString website READ website CONSTANT)
    Q_PROPERTY(QString addressWarning READ addressWarning NOTIFY serverTextChanged)

public:
    explicit LoginScreenState(QObject *parent = nullptr);
    ~LoginScreenState() override;

    QString serverText() const { return m_serverText; }
    void setServerText(const QString &text);
    QString loginText() const { return m_loginText; }
    void setLoginText(const QString &text);
    QString passwordText() const { return m_passwordText; }
    void setPasswordText(const QString &text);
    QString codeText() const { return m_codeText; }
    void setCodeText(const QString &text);

    bool twoFactorStep() const { return m_pendingToken.has_value(); }
    const std::optional<QString> &pendingToken() const { return m_pendingToken; }
    const std::optional<QString> &twoFaMethod() const { return m_twoFaMethod; }
    QString twoFaMethodText() const { return m_twoFaMethod.value_or(QString()); }
    static QString website();

    // Where a completed sign-in is stored (tests point it elsewhere).
    void setStoreOptions(LocalStoreOptions options) { m_storeOptions = std::move(options); }

    // The address of an attempt: the field without surrounding white space
    // and without any run of trailing slashes.
    static QString deriveServerAddress(const QString &fieldText);

    // The warning under the "Server" field: an http:// address whose host
    // is not this computer carries password and documents unencrypted. The
    // address is still used; empty when there is nothing to warn about.
    static QString addressWarningFor(const QString &fieldText);
    QString addressWarning() const { return addressWarningFor(m_serverText); }

    Q_INVOKABLE void login();
    Q_INVOKABLE void pasteQr();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void back();

signals:
    void serverTextChanged();
    void loginTextChanged();
    void passwordTextChanged();
    void codeTextChanged();
    void twoFactorChanged();
    // The sign-in is stored; the screen is to be replaced by the documents
    // screen, which takes the session over (it is this state's child until then).
    void signedIn(aktenhort::SignedInSession *session);

private:
    QCoro::Task<> runPasteQr();
    // One sign-in attempt: the busy frame around `call`, which sends the
    // request on the client and completes with the server's answer.
    template <typename Call>
    QCoro::Task<> attempt(std::shared_ptr<ApiClient> client, Call call, bool passwordSignIn);
    QCoro::Task<> runResendCode();
    // Stores the sign-in and, while still shown, announces it.
    QCoro::Task<> completeLogin(QString baseUrl, SignInResult result);

    QString m_serverText;
    QString m_loginText;
    QString m_passwordText;
    QString m_codeText;
    std::shared_ptr<ApiClient> m_client;
    std::optional<QString> m_pendingToken;
    std::optional<QString> m_twoFaMethod;
    QString m_signingInAs; // the login of a password sign-in under way
    LocalStoreOptions m_storeOptions;
};

} // namespace aktenhort
