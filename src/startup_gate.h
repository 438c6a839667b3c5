#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace aktenhort {

// Decides once per program start between the sign-in screen and the
// documents screen, from the stored sign-in alone; it never asks the server.
// The read starts when the object is made.
class StartupGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY loadedChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY loadedChanged)
    Q_PROPERTY(QString token READ token NOTIFY loadedChanged)

public:
    explicit StartupGateState(QObject *parent = nullptr);

    bool loaded() const { return m_loaded; }
    bool signedIn() const { return m_signedIn; }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

signals:
    void loadedChanged();

private:
    QCoro::Task<> load();

    bool m_loaded = false;
    bool m_signedIn = false;
    QString m_baseUrl;
    QString m_token;
};

} // namespace aktenhort
