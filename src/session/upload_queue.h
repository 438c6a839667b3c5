#pragma once

#include "api/records.h"
#include "session/upload_options.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace aktenhort {

class ApiClient;
class TransferControl;

// The largest document or version sent: 20 MiB; exactly that much is
// still accepted.
inline constexpr qint64 kUploadLimit = 20 * 1024 * 1024;

// A file on the local disk as the flows found it when it was chosen.
struct LocalFile {
    QString path;
    QString name; // the base name sent to the server
    qint64 size = 0;
};

// A file of a batch that the server did not take, and why.
struct FailedUpload {
    LocalFile file;
    std::exception_ptr failure;
};

struct DocumentUploadOutcome {
    int uploaded = 0;
    QList<FailedUpload> failed; // in upload order
    int cancelled = 0;

    QStringList failedNames() const;
};

// Everything a session sends to the server from the disk: documents, new
// versions and archives, one transfer at a time in the order asked for, with
// the progress of the one under way and a way to cancel all of it. It belongs
// to the session and keeps going when the screen that asked is gone; each
// file's contents are read only when its turn comes.
class UploadQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    // "Lade 2 von 5 hoch…" and the like; empty while idle.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // Files (documents, versions, archives) being sent or waiting their turn.
    Q_PROPERTY(int pendingFiles READ pendingFiles NOTIFY changed)
    // The share of the running transfer that has been sent, 0..1; -1 unknown.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit UploadQueue(std::shared_ptr<ApiClient> api, QObject *parent = nullptr);
    ~UploadQueue() override;

    bool active() const { return m_busy; }
    QString statusText() const;
    int pendingFiles() const;
    double progress() const { return m_progress; }

    // Each batch goes into the folder it was chosen in (none: the top level),
    // whatever is shown when its turn comes.
    QCoro::Task<DocumentUploadOutcome> uploadDocuments(QList<LocalFile> files,
                                                       UploadOptions options,
                                                       std::optional<qint64> folderId);
    // The number of the stored version.
    QCoro::Task<qint64> uploadVersion(LocalFile file, qint64 documentId, QString note);
    QCoro::Task<ArchiveImportResult> importArchive(LocalFile file, std::optional<qint64> folderId);

    // Stops the transfer under way and everything waiting; each fails (or
    // counts) as cancelled. What is asked for afterwards runs as usual.
    Q_INVOKABLE void cancel();
    // Completes once nothing runs or waits.
    QCoro::Task<> drained();

signals:
    void changed();
    void progressChanged();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
    };
    struct TurnAwaiter {
        UploadQueue *queue;
        bool await_ready() const noexcept { return !queue->m_busy; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() noexcept { queue->m_busy = true; }
    };

    // One transfer at a time: waits until the queue is free, then holds it.
    TurnAwaiter turn() { return TurnAwaiter{this}; }
    void endTurn();
    std::shared_ptr<TransferControl> newControl();
    // The control of a single transfer; throws when cancelled since epoch.
    std::shared_ptr<TransferControl> controlFor(quint64 epoch);
    void setStatus(QString text);
    void registerFiles(int count);

    std::shared_ptr<ApiClient> m_api;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
    std::deque<std::coroutine_handle<>> m_drainWaiters;
    quint64 m_cancelEpoch = 0;
    std::shared_ptr<TransferControl> m_running;
    QString m_status;
    double m_progress = -1;
    int m_total = 0;   // files asked for since the queue was last idle
    int m_started = 0; // of those, the ones whose turn has come
};

} // namespace aktenhort
