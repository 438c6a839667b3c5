#pragma once

#include "screens/busy_frame.h"
#include "session/signed_in_session.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace aktenhort {

// Decides once per program start between the sign-in screen and the
// documents screen, from the stored sign-in alone; it never asks the server.
// The read starts when the object is made.
class StartupGateState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY loadedChanged)
    // The stored sign-in as a session, while no screen has taken it over yet.
    Q_PROPERTY(aktenhort::SignedInSession *session READ session NOTIFY loadedChanged)

public:
    explicit StartupGateState(QObject *parent = nullptr);
    ~StartupGateState() override;

    bool loaded() const { return m_loaded; }
    bool signedIn() const { return m_signedIn; }
    SignedInSession *session() const { return m_session; }

signals:
    void loadedChanged();

private:
    QCoro::Task<> load();

    BusyFrame *m_frame = new BusyFrame(this);
    bool m_loaded = false;
    bool m_signedIn = false;
    QPointer<SignedInSession> m_session;
};

} // namespace aktenhort
