#pragma once

#include "models.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace aktenhort {

// A failure of the preference database, the system keyring or the offline
// folder. The text is German and says what the user can do about it.
class StorageException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored sign-in.
struct Session {
    QString baseUrl;
    QString token;
    friend bool operator==(const Session &, const Session &) = default;
};

// A folder listing as the cache gives it back.
using CachedListing = FolderListing;

// Where a LocalStore keeps its data. The defaults are the product's; tests
// and benchmarks point a store at a folder and a keyring entry of their own.
struct LocalStoreOptions {
    QString dataDir;        // empty: storage::appDataDir() at each operation
    QString keyringService; // empty: "Aktenhort"
    // How long loadSession keeps trying a keyring that does not answer yet
    // (its service may still be starting with the desktop session).
    std::chrono::milliseconds keyringWait{10000};
};

// The only local persistence. Holds no state: any number of instances are
// equivalent. Database and file work runs on one worker thread; every
// operation completes on the calling (UI) thread, which needs an event loop.
// Failures are StorageException (German text), also for a cached listing
// that cannot be read.
class LocalStore {
public:
    LocalStore();
    explicit LocalStore(LocalStoreOptions options);

    QCoro::Task<std::optional<Session>> loadSession();
    QCoro::Task<void> saveSession(QString baseUrl, QString token, Json user);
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

    // "documents_cache_root" or "documents_cache_{id}".
    static QString cacheKey(std::optional<qint64> folderId);

private:
    QString dataDir() const;
    QString keyringService() const;

    LocalStoreOptions m_options;
};

} // namespace aktenhort
