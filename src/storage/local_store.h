#pragma once

#include "storage/storage_exception.h"
#include "storage/store_options.h"
#include "util/byte_sink.h"
#include "api/records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QHash>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace aktenhort {

namespace storage {
class OfflineCopyFile;
}


// The stored sign-in.
struct Session {
    QString baseUrl;
    QString token;
    friend bool operator==(const Session &, const Session &) = default;
};

// A folder listing as the cache gives it back.
using CachedListing = FolderListing;


// A document's offline copy while a streamed download writes it (see
// LocalStore::beginOfflineCopy; hand it to ApiClient::downloadDocumentTo).
// The content goes into a temporary file in the offline folder; only
// commit() turns it into the document's copy, in one atomic rename.
// Whatever is not committed is removed, also when the object is dropped.
class OfflineCopy final : public ByteSink {
public:
    explicit OfflineCopy(std::shared_ptr<storage::OfflineCopyFile> file);
    ~OfflineCopy() override;
    OfflineCopy(const OfflineCopy &) = delete;
    OfflineCopy &operator=(const OfflineCopy &) = delete;

    // Called by the download (on the network thread). Throws StorageException.
    void write(const char *data, qint64 size) override;
    // Once the download has completed: syncs the file to the disk, renames it
    // to the copy's path (the path offlineFilePath gives, replacing an older
    // copy) and completes with that path. Fails with StorageException; the
    // temporary file is gone then as well.
    QCoro::Task<QString> commit();

private:
    std::shared_ptr<storage::OfflineCopyFile> m_file;
};

// The only local persistence. Holds no state: any number of instances are
// equivalent. Database and file work runs on one worker thread; every
// operation completes on the calling (UI) thread, which needs an event loop.
// Failures are StorageException (German text), also for a cached listing
// that cannot be read.
// A document found in the cached listings, with the folder it is in.
struct FoundDocument {
    SafeDocument document;
    std::optional<qint64> folderId; // none: the top level
};

class LocalStore {
public:
    LocalStore();
    explicit LocalStore(LocalStoreOptions options);

    QCoro::Task<std::optional<Session>> loadSession();
    // userInfo: the JSON text of the sign-in answer without its token.
    QCoro::Task<void> saveSession(QString baseUrl, QString token, QString userInfo);
    QCoro::Task<void> clearSession();

    QCoro::Task<bool> isBetaBannerDismissed();
    QCoro::Task<void> dismissBetaBanner();

    QCoro::Task<void> cacheFolderContents(std::optional<qint64> folderId, QList<SafeFolder> folders,
                                          QList<SafeDocument> documents);
    QCoro::Task<CachedListing> loadCachedFolderContents(std::optional<qint64> folderId);

    QCoro::Task<QString> offlineFilePath(SafeDocument document);
    QCoro::Task<bool> isDownloaded(SafeDocument document);
    // isDownloaded for each document, in list order, in one trip to the
    // storage thread.
    QCoro::Task<QList<bool>> areDownloaded(QList<SafeDocument> documents);
    QCoro::Task<QString> saveOfflineFile(SafeDocument document, QByteArray bytes);
    // A new offline copy of document, empty, to be written by a download.
    QCoro::Task<std::shared_ptr<OfflineCopy>> beginOfflineCopy(SafeDocument document);

    // Makes the store the account's: when it holds the listings and copies
    // of another server or account, they are removed first. True when
    // something was removed.
    QCoro::Task<bool> adoptAccount(QString baseUrl, QString account);
    // Removes the listing cache and every offline copy.
    QCoro::Task<void> clearLocalData();

    // Folders the user keeps offline: id -> with its sub-folders.
    QCoro::Task<QHash<qint64, bool>> foldersKeptOffline();
    QCoro::Task<void> keepFolderOffline(qint64 folderId, bool withSubfolders);
    // Forgets the choice; the copies stay until removeOfflineCopiesOf.
    QCoro::Task<void> stopKeepingFolderOffline(qint64 folderId);
    // The documents a kept folder held at its last sync, so that the copies
    // of documents removed since can go too.
    QCoro::Task<QList<SafeDocument>> keptDocuments(qint64 folderId);
    QCoro::Task<void> setKeptDocuments(qint64 folderId, QList<SafeDocument> documents);
    // The size of each document's offline copy; -1 where there is none.
    QCoro::Task<QList<qint64>> offlineCopySizes(QList<SafeDocument> documents);
    // Removes these documents' copies; a missing one is no failure.
    QCoro::Task<void> removeOfflineCopiesOf(QList<SafeDocument> documents);

    // Documents of every cached listing whose name or description holds
    // text (any case), at most `limit`, in the order found.
    QCoro::Task<QList<FoundDocument>> searchCachedListings(QString text, int limit);
    // The folders from the top level down to folderId (itself last), as far
    // as the cached listings tell; just the folder when no parent is cached.
    QCoro::Task<QList<SafeFolder>> cachedFolderPath(qint64 folderId);

    // "documents_cache_root" or "documents_cache_{id}".
    static QString cacheKey(std::optional<qint64> folderId);

private:
    QString keyringService() const;

    LocalStoreOptions m_options;
};

} // namespace aktenhort
