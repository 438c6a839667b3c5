#pragma once

#include "storage/local_store.h"
#include "session/upload_queue.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace aktenhort {

class ApiClient;
class UploadQueue;

// A signed-in session: the server address, the one ApiClient that carries its
// token, where the local store keeps its data, and the upload queue. The
// sign-in screen or the start-up gate makes it; the main screen takes it over
// (setParent). Its uploads and its sign-out outlive that screen: when the
// screen ends, the session lives on until both are done (endWhenDrained).
class SignedInSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
    Q_PROPERTY(aktenhort::UploadQueue *uploads READ uploadsObject CONSTANT)

public:
    SignedInSession(QString baseUrl, QString token, LocalStoreOptions storeOptions = {},
                    QObject *parent = nullptr);
    ~SignedInSession() override;

    QString baseUrl() const { return m_baseUrl; }
    const std::shared_ptr<ApiClient> &api() const { return m_api; }
    const LocalStoreOptions &storeOptions() const { return m_storeOptions; }
    LocalStore store() const { return LocalStore(m_storeOptions); }
    const std::shared_ptr<UploadQueue> &uploads() const { return m_uploads; }
    UploadQueue *uploadsObject() const { return m_uploads.get(); }

    // Forgets the stored sign-in first and only then tells the server, in
    // the background: a stored sign-in that cannot be removed (keyring out
    // of reach) fails the call with the session untouched and still usable,
    // and a server that does not answer never holds the user up. Uploads
    // still under way finish first: the server would refuse them once told.
    QCoro::Task<> signOut();
    // Forgets the stored sign-in without telling the server (it has already
    // refused the token).
    QCoro::Task<> forget();

    // Uploads under way or waiting, or a sign-out not yet told to the server.
    bool hasPendingWork() const;
    // Ends now when nothing is pending; otherwise leaves its owner and ends
    // itself once nothing runs or waits.
    void endWhenDrained();

signals:
    // Nothing left under way or waiting: no upload, no sign-out to tell.
    void drained();

private:
    QString m_baseUrl;
    std::shared_ptr<ApiClient> m_api;
    LocalStoreOptions m_storeOptions;
    std::shared_ptr<UploadQueue> m_uploads;
    bool m_telling = false; // signed out; the server has not yet been told
};

} // namespace aktenhort
