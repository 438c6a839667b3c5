#pragma once

#include "app/qml_ui_port.h"
#include "session/signed_in_session.h"
#include "session/upload_queue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

namespace aktenhort {

// The window's sessions and the work they do past their screen: the one the
// documents screen shows, and those signed out whose uploads or sign-out
// still run, each kept until it is done. Closing the window while files are
// still being sent asks first; quitting cancels them and gives a sign-out
// still to be sent a short while to reach the server.
class SessionHolder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Where the close question is asked.
    Q_PROPERTY(aktenhort::QmlUiPort *uiPort READ uiPort WRITE setUiPort NOTIFY uiPortChanged)
    // The session the documents screen shows; null while none is shown. The
    // one it replaces is kept while it has work left.
    Q_PROPERTY(aktenhort::SignedInSession *current READ current WRITE setCurrent NOTIFY changed)
    // Files being sent or waiting, over every session.
    Q_PROPERTY(int pendingFiles READ pendingFiles NOTIFY changed)
    // The uploads of a signed-out session still under way; null when none.
    Q_PROPERTY(aktenhort::UploadQueue *leftUploads READ leftUploads NOTIFY changed)

public:
    // How long quitting waits for sign-outs to reach the server.
    static constexpr std::chrono::milliseconds kSignOutWait{2000};

    explicit SessionHolder(QObject *parent = nullptr);
    ~SessionHolder() override;

    QmlUiPort *uiPort() const { return m_port; }
    void setUiPort(QmlUiPort *port);
    SignedInSession *current() const { return m_current; }
    void setCurrent(SignedInSession *session);
    int pendingFiles() const;
    UploadQueue *leftUploads() const;

    // Whether the window may close now: nothing runs, or quitting is done.
    Q_INVOKABLE bool mayClose() const;
    // The window was asked to close: asks when files are still being sent,
    // then cancels every upload, waits for the sign-outs (at most
    // kSignOutWait) and emits closeAllowed().
    Q_INVOKABLE void requestClose();

signals:
    void uiPortChanged();
    void changed();
    void closeAllowed();

private:
    QCoro::Task<> close();
    // Cancels every upload and allows the close once nothing is left or
    // kSignOutWait has passed.
    void quit();
    void allowClose();
    QList<SignedInSession *> sessions() const;
    bool hasWork() const;
    void watch(SignedInSession *session);

    QPointer<QmlUiPort> m_port;
    QPointer<SignedInSession> m_current;
    QList<QPointer<SignedInSession>> m_left;
    bool m_closing = false; // asking or quitting
    bool m_closeAllowed = false;
};

} // namespace aktenhort
