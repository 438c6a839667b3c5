#pragma once

#include "api/records.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <QList>

#include <exception>
#include <memory>
#include <optional>

namespace aktenhort {

class DocumentsScreenState;
class OfflineCopy;
class TransferControl;

// Keeping whole folders offline: every document of a folder (and of its
// sub-folders on request) becomes an offline copy, and the choice holds: each
// later visit online fetches new documents and those whose size changed and
// removes the copies of documents gone. Runs beside the screen's other flows
// (the user keeps browsing) and ends with the screen. Password-protected
// documents are skipped: nobody is there to type their passwords.
class OfflineFolderFlow : public QObject {
    Q_OBJECT
    // The transfer bar: shown while a folder is made available.
    Q_PROPERTY(bool active READ active NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit OfflineFolderFlow(DocumentsScreenState &screen);
    ~OfflineFolderFlow() override;

    bool active() const { return m_active; }
    QString statusText() const;
    double progress() const;

    // The folders kept offline (id -> with sub-folders), as last read.
    const QHash<qint64, bool> &kept() const { return m_kept; }
    bool isKept(qint64 folderId) const { return m_kept.contains(folderId); }
    QCoro::Task<> readKept();

    QCoro::Task<> makeAvailable(SafeFolder folder, bool withSubfolders);
    // Forgets the choice and frees the copies of the folder's documents.
    QCoro::Task<> removeCopies(SafeFolder folder);
    // After an online load of a folder: in step with what the server shows,
    // when the folder (or a parent kept with its sub-folders) is kept.
    QCoro::Task<> keepInStep(qint64 folderId, QList<SafeFolder> parents,
                             QList<SafeDocument> documents);

    // "Abbrechen" in the transfer bar.
    Q_INVOKABLE void cancel();

signals:
    void progressChanged();
    void keptChanged();

private:
    struct Tally;
    struct Fetches;
    // Starts a run: counters at 0, the documents given counted as to come,
    // the bar shown. False when a run is under way or nobody is signed in.
    bool beginRun(const QList<SafeDocument> &documents = {});
    void plan(const QList<SafeDocument> &documents);
    // Ends a run with what it threw (null: nothing): the bar hidden, every
    // transfer let go, failure set unless it ended by "Abbrechen". False
    // when the screen was closed meanwhile.
    bool finishRun(std::exception_ptr error, std::optional<QString> &failure);
    // Copies of documents (new or of another size), removal of those gone.
    QCoro::Task<> bringInStep(qint64 folderId, QList<SafeDocument> documents, Tally &tally);
    // Fetches the next document of fetches until none is left; several run
    // side by side.
    QCoro::Task<> fetchInTurn(std::shared_ptr<Fetches> fetches);
    // Makes a fetched copy the offline copy (the disk sync takes a while,
    // the next fetch meanwhile goes on) and counts it; shownBytes is what
    // its transfer added to the bar.
    QCoro::Task<> commitFetched(std::shared_ptr<Fetches> fetches, SafeDocument document,
                                std::shared_ptr<OfflineCopy> copy, qint64 shownBytes);
    void count(qint64 bytes);

    DocumentsScreenState &m_screen;
    QHash<qint64, bool> m_kept;
    bool m_active = false;
    bool m_cancelled = false;
    int m_done = 0;
    int m_total = 0;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    QList<std::shared_ptr<TransferControl>> m_controls; // the transfers under way
};

} // namespace aktenhort
