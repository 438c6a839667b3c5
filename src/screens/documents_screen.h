#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

namespace aktenhort {

class ApiClient;
class UiPort;

// The main screen's state for the signed-in session given by baseUrl and token.
class DocumentsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY baseUrlChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    // A QObject that implements UiPort (QmlUiPort in the app).
    Q_PROPERTY(QObject *uiPort READ uiPort WRITE setUiPort NOTIFY uiPortChanged)

public:
    explicit DocumentsScreenState(QObject *parent = nullptr);
    ~DocumentsScreenState() override;

    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &baseUrl);
    QString token() const { return m_token; }
    void setToken(const QString &token);
    QObject *uiPort() const { return m_uiPortObject; }
    void setUiPort(QObject *port);

    // Signs out on the server (never fails), forgets the stored sign-in and,
    // while still shown, asks for the sign-in screen. If the stored sign-in
    // cannot be removed the screen stays and says so, since the next start
    // would otherwise come back signed in.
    Q_INVOKABLE void logout();

signals:
    void baseUrlChanged();
    void tokenChanged();
    void uiPortChanged();
    void signedOut();

private:
    QCoro::Task<> runLogout();
    // Made on first use for baseUrl and token, then kept.
    std::shared_ptr<ApiClient> api();

    QString m_baseUrl;
    QString m_token;
    std::shared_ptr<ApiClient> m_api;
    QPointer<QObject> m_uiPortObject;
};

} // namespace aktenhort
