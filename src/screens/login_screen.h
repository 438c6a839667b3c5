#pragma once

#include "api_client.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

class UiPort;

// The sign-in screen's state: the credentials step, the QR sign-in and the
// two-factor step. Every attempt uses a new ApiClient for the address in the
// "Server" field; a completed sign-in is stored and announced by signedIn().
class LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverText READ serverText WRITE setServerText NOTIFY serverTextChanged)
    Q_PROPERTY(QString loginText READ loginText WRITE setLoginText NOTIFY loginTextChanged)
    Q_PROPERTY(QString passwordText READ passwordText WRITE setPasswordText
                   NOTIFY passwordTextChanged)
    Q_PROPERTY(QString codeText READ codeText WRITE setCodeText NOTIFY codeTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool twoFactorStep READ twoFactorStep NOTIFY twoFactorChanged)
    Q_PROPERTY(QString twoFaMethod READ twoFaMethodText NOTIFY twoFactorChanged)
    Q_PROPERTY(QString website READ website CONSTANT)
    // A QObject that implements UiPort (QmlUiPort in the app).
    Q_PROPERTY(QObject *uiPort READ uiPort WRITE setUiPort NOTIFY uiPortChanged)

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

    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool twoFactorStep() const { return m_pendingToken.has_value(); }
    const std::optional<QString> &pendingToken() const { return m_pendingToken; }
    const std::optional<QString> &twoFaMethod() const { return m_twoFaMethod; }
    QString twoFaMethodText() const { return m_twoFaMethod.value_or(QString()); }
    static QString website();

    QObject *uiPort() const { return m_uiPortObject; }
    void setUiPort(QObject *port);

    // The address of an attempt: the field without surrounding white space
    // and without any run of trailing slashes.
    static QString deriveServerAddress(const QString &fieldText);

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
    void busyChanged();
    void errorChanged();
    void twoFactorChanged();
    void uiPortChanged();
    // The sign-in is stored; the screen is to be replaced by the documents screen.
    void signedIn(const QString &baseUrl, const QString &token);

private:
    QCoro::Task<> runLogin();
    QCoro::Task<> runPasteQr();
    QCoro::Task<> runLoginWithQrPayload(QString payload);
    QCoro::Task<> runVerifyCode();
    QCoro::Task<> runResendCode();
    // Stores the sign-in and, while still shown, announces it.
    QCoro::Task<> completeLogin(QString baseUrl, Json result);

    UiPort *port() const;
    void setBusy(bool busy);
    void setError(std::optional<QString> error);

    QString m_serverText;
    QString m_loginText;
    QString m_passwordText;
    QString m_codeText;
    std::shared_ptr<ApiClient> m_client;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_pendingToken;
    std::optional<QString> m_twoFaMethod;
    QPointer<QObject> m_uiPortObject;
};

} // namespace aktenhort
