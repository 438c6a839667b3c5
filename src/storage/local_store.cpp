#include "storage/local_store.h"

#include "storage/app_data.h"
#include "storage/keyring_thread.h"
#include "storage/offline_files.h"
#include "storage/preference_store.h"
#include "storage/secret_store.h"
#include "storage/worker.h"
#include "util/off_thread.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QDeadlineTimer>

#include <algorithm>

namespace aktenhort {

using namespace storage;
using namespace std::chrono_literals;

// Every operation is a member that hands a copy of the options to a free
// coroutine: callers may start an operation on a temporary LocalStore and not
// wait for it, so nothing may touch `this` after the first suspension.
//
// Each awaited task is first given a name. GCC 12 destroys a prvalue argument
// (a lambda, a QString) twice when the call stands inside a co_await
// expression that suspends; naming the task keeps arguments out of it.
namespace {

const QString kBaseUrl = QStringLiteral("base_url");
const QString kUserInfo = QStringLiteral("user_info");
const QString kAuthToken = QStringLiteral("auth_token");
const QString kBetaBannerDismissed = QStringLiteral("beta_banner_dismissed");
// Whose listings and copies the store holds: server address and account.
const QString kLocalDataOwner = QStringLiteral("local_data_owner");
const QString kCachePrefix = QStringLiteral("documents_cache_");
// "12:1,15:0": folder ids kept offline, 1 with their sub-folders.
const QString kKeptFolders = QStringLiteral("offline_folders");
const QString kKeptDocumentsPrefix = QStringLiteral("offline_folder_docs_");

// How long loadSession pauses between two attempts to reach the keyring.
constexpr auto kKeyringRetryPause = 500ms;

// Runs on the calling thread, before the first suspension.
QString resolveDataDir(const LocalStoreOptions &options)
{
    return options.dataDir.isEmpty() ? appDataDir() : options.dataDir;
}

SecretStore secretStore(const LocalStoreOptions &options)
{
    return SecretStore(options.keyringService.isEmpty() ? QString::fromLatin1(kKeyringService)
                                                        : options.keyringService);
}

// Removes a token that an earlier version kept in the plain preferences,
// together with any trace of it in the write-ahead log.
void removePlainToken(PreferenceStore &preferences)
{
    if (preferences.remove(kAuthToken))
        preferences.flushLog();
}

// A cached listing that cannot be read is the local copy's fault, never the
// server's: the records already say "Offline-Speicher".
CachedListing decodeListing(const QString &text)
{
    try {
        return FolderListing::fromCacheText(text);
    } catch (const RecordException &error) {
        throw StorageException(error.what());
    }
}

struct StoredSignIn {
    std::optional<QString> baseUrl;
    bool userInfoIsObject = false;
    std::optional<QString> plainToken;
};

QCoro::Task<std::optional<Session>> loadSessionTask(LocalStoreOptions options)
{
    const QString dir = resolveDataDir(options);
    const SecretStore secrets = secretStore(options);
    auto readPreferences = onWorker([dir](WorkerContext &context) {
        PreferenceStore &preferences = context.preferences(dir);
        StoredSignIn result;
        result.baseUrl = preferences.readString(kBaseUrl);
        if (const auto userInfo = preferences.readString(kUserInfo)) {
            // Anything but an object counts as no stored sign-in, so the
            // start-up screen still gets an answer.
            result.userInfoIsObject = isJsonObjectText(*userInfo);
        }
        result.plainToken = preferences.readString(kAuthToken);
        return result;
    });
    const StoredSignIn stored = co_await readPreferences;
    if (!stored.baseUrl || !stored.userInfoIsObject)
        co_return std::nullopt;

    const QDeadlineTimer deadline(options.keyringWait);
    for (;;) {
        auto readToken = secrets.read(kAuthToken);
        const SecretRead token = co_await readToken;
        switch (token.status) {
        case SecretRead::Status::Found:
            co_return Session{*stored.baseUrl, token.value};
        case SecretRead::Status::Missing:
            if (stored.plainToken)
                co_return Session{*stored.baseUrl, *stored.plainToken};
            co_return std::nullopt;
        case SecretRead::Status::Unavailable:
            break;
        }
        // saveSession removes a plain token only after the keyring took the
        // new one, so the keyring holds nothing newer than a plain token.
        if (stored.plainToken)
            co_return Session{*stored.baseUrl, *stored.plainToken};
        // The keyring service may still be starting with the session.
        if (deadline.hasExpired())
            throw StorageException(keyringUnavailableMessage().toStdString());
        const auto pause = std::min<std::chrono::milliseconds>(
            kKeyringRetryPause,
            std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        auto wait = QCoro::sleepFor(pause);
        co_await wait;
    }
}

QCoro::Task<void> saveSessionTask(LocalStoreOptions options, QString baseUrl, QString token,
                                  QString userInfo)
{
    const QString dir = resolveDataDir(options);
    const SecretStore secrets = secretStore(options);
    auto writeBaseUrl = onWorker([dir, baseUrl](WorkerContext &context) {
        context.preferences(dir).writeString(kBaseUrl, baseUrl);
    });
    co_await writeBaseUrl;
    auto writeToken = secrets.write(kAuthToken, token);
    co_await writeToken;
    auto removeOldToken =
        onWorker([dir](WorkerContext &context) { removePlainToken(context.preferences(dir)); });
    co_await removeOldToken;
    // The token lives in the keyring only, never in the preferences.
    userInfo = jsonTextWithout(userInfo, "token");
    auto writeUserInfo = onWorker([dir, userInfo](WorkerContext &context) {
        context.preferences(dir).writeString(kUserInfo, userInfo);
    });
    co_await writeUserInfo;
}

QCoro::Task<void> clearSessionTask(LocalStoreOptions options)
{
    const QString dir = resolveDataDir(options);
    const SecretStore secrets = secretStore(options);
    auto removeToken = secrets.remove(kAuthToken);
    co_await removeToken;
    auto removeOldToken =
        onWorker([dir](WorkerContext &context) { removePlainToken(context.preferences(dir)); });
    co_await removeOldToken;
    auto removeUserInfo = onWorker([dir](WorkerContext &context) {
        PreferenceStore &preferences = context.preferences(dir);
        if (preferences.remove(kUserInfo))
            preferences.flushLog();
    });
    co_await removeUserInfo;
}

// The listing cache and every offline copy.
void removeLocalData(const QString &dir, PreferenceStore &preferences)
{
    preferences.removeWithPrefix(kCachePrefix);
    preferences.removeWithPrefix(kKeptDocumentsPrefix);
    preferences.remove(kKeptFolders);
    preferences.flushLog();
    removeOfflineCopies(dir);
}

QCoro::Task<bool> adoptAccountTask(LocalStoreOptions options, QString owner)
{
    const QString dir = resolveDataDir(options);
    auto adopt = onWorker([dir, owner](WorkerContext &context) {
        PreferenceStore &preferences = context.preferences(dir);
        const std::optional<QString> previous = preferences.readString(kLocalDataOwner);
        // Data from before owners were recorded stays: it can only be the
        // one account the program was used with.
        const bool other = previous && *previous != owner;
        if (other)
            removeLocalData(dir, preferences);
        preferences.writeString(kLocalDataOwner, owner);
        return other;
    });
    co_return co_await adopt;
}

QCoro::Task<void> clearLocalDataTask(LocalStoreOptions options)
{
    const QString dir = resolveDataDir(options);
    auto clear = onWorker(
        [dir](WorkerContext &context) { removeLocalData(dir, context.preferences(dir)); });
    co_await clear;
}

QCoro::Task<bool> isBetaBannerDismissedTask(LocalStoreOptions options)
{
    const QString dir = resolveDataDir(options);
    auto read = onWorker([dir](WorkerContext &context) {
        return context.preferences(dir).readBool(kBetaBannerDismissed).value_or(false);
    });
    co_return co_await read;
}

QCoro::Task<void> dismissBetaBannerTask(LocalStoreOptions options)
{
    const QString dir = resolveDataDir(options);
    auto write = onWorker([dir](WorkerContext &context) {
        context.preferences(dir).writeBool(kBetaBannerDismissed, true);
    });
    co_await write;
}

QCoro::Task<void> cacheFolderContentsTask(LocalStoreOptions options, QString key,
                                          QList<SafeFolder> folders, QList<SafeDocument> documents)
{
    const QString dir = resolveDataDir(options);
    auto write = onWorker([dir, key, folders, documents](WorkerContext &context) {
        const FolderListing listing{folders, documents};
        context.preferences(dir).writeString(key, listing.toCacheText());
    });
    co_await write;
}

QCoro::Task<CachedListing> loadCachedFolderContentsTask(LocalStoreOptions options, QString key)
{
    const QString dir = resolveDataDir(options);
    auto read = onWorker([dir, key](WorkerContext &context) {
        const std::optional<QString> text = context.preferences(dir).readString(key);
        return text ? decodeListing(*text) : CachedListing{};
    });
    co_return co_await read;
}

// Where a new copy of document goes.
QString offlinePath(const QString &dataDir, const SafeDocument &document)
{
    return ensureOfflineFolder(dataDir) + u'/' +
           offlineFileName(document.id, document.originalFilename);
}

// Document's copy in the offline folder: under the current name, or under
// the name an older version of the program gave it; none when neither is
// there.
std::optional<QString> findCopy(const QString &folder, const SafeDocument &document)
{
    const QString current = folder + u'/' + offlineFileName(document.id, document.originalFilename);
    if (isRegularFile(current))
        return current;
    const QString older = folder + u'/' +
                          offlineFileName(document.id, document.originalFilename,
                                          FileNameRule::KeepingHiddenCharacters);
    if (older != current && isRegularFile(older))
        return older;
    return std::nullopt;
}

QCoro::Task<QString> offlineFilePathTask(LocalStoreOptions options, SafeDocument document)
{
    const QString dir = resolveDataDir(options);
    auto find = onWorker([dir, document](WorkerContext &) {
        const QString folder = ensureOfflineFolder(dir);
        return findCopy(folder, document)
            .value_or(folder + u'/' + offlineFileName(document.id, document.originalFilename));
    });
    co_return co_await find;
}

QCoro::Task<bool> isDownloadedTask(LocalStoreOptions options, SafeDocument document)
{
    const QString dir = resolveDataDir(options);
    auto check = onWorker([dir, document](WorkerContext &) {
        return findCopy(ensureOfflineFolder(dir), document).has_value();
    });
    co_return co_await check;
}

QCoro::Task<QList<bool>> areDownloadedTask(LocalStoreOptions options, QList<SafeDocument> documents)
{
    const QString dir = resolveDataDir(options);
    auto check = onWorker([dir, documents](WorkerContext &) {
        // The folder is checked once for the whole listing.
        const QString folder = ensureOfflineFolder(dir);
        QList<bool> flags;
        flags.reserve(documents.size());
        for (const SafeDocument &document : documents)
            flags.append(findCopy(folder, document).has_value());
        return flags;
    });
    co_return co_await check;
}

QCoro::Task<QString> saveOfflineFileTask(LocalStoreOptions options, SafeDocument document,
                                         QByteArray bytes)
{
    const QString dir = resolveDataDir(options);
    auto save = onWorker([dir, document, bytes](WorkerContext &) {
        const QString path = offlinePath(dir, document);
        writeFileAtomically(path, bytes);
        return path;
    });
    co_return co_await save;
}

QCoro::Task<std::shared_ptr<OfflineCopy>> beginOfflineCopyTask(LocalStoreOptions options,
                                                               SafeDocument document)
{
    const QString dir = resolveDataDir(options);
    auto begin = onWorker([dir, document](WorkerContext &) {
        return std::make_shared<OfflineCopyFile>(offlinePath(dir, document));
    });
    std::shared_ptr<OfflineCopyFile> file = co_await begin;
    co_return std::make_shared<OfflineCopy>(std::move(file));
}

QCoro::Task<QString> commitOfflineCopyTask(std::shared_ptr<OfflineCopyFile> file)
{
    // The sync waits for the disk, so it runs on a pool of its own: the
    // storage thread meanwhile starts and renames other copies, and the syncs
    // of copies committed at the same time overlap (the file system joins
    // them in one journal commit). The rename that makes the copy comes only
    // after the sync, on the storage thread like every other change of the
    // offline folder, so an older copy is only ever replaced by a whole one.
    auto sync = waitingOffThread([file] { file->sync(); });
    co_await sync;
    auto commit = onWorker([file](WorkerContext &) { return file->commit(); });
    co_return co_await commit;
}

} // namespace

LocalStore::LocalStore() = default;

LocalStore::LocalStore(LocalStoreOptions options) : m_options(std::move(options)) {}

QCoro::Task<std::optional<Session>> LocalStore::loadSession()
{
    // All of it on the keyring thread: from the preferences on to the keyring
    // without a turn of the calling thread, which may be busy meanwhile (at
    // start it loads the window).
    LocalStoreOptions options = m_options;
    options.dataDir = resolveDataDir(options);
    return onKeyringThread([options] { return loadSessionTask(options); });
}

QCoro::Task<void> LocalStore::saveSession(QString baseUrl, QString token, QString userInfo)
{
    return saveSessionTask(m_options, std::move(baseUrl), std::move(token), std::move(userInfo));
}

QCoro::Task<void> LocalStore::clearSession()
{
    return clearSessionTask(m_options);
}

QCoro::Task<bool> LocalStore::isBetaBannerDismissed()
{
    return isBetaBannerDismissedTask(m_options);
}

QCoro::Task<void> LocalStore::dismissBetaBanner()
{
    return dismissBetaBannerTask(m_options);
}

QCoro::Task<void> LocalStore::cacheFolderContents(std::optional<qint64> folderId,
                                                  QList<SafeFolder> folders,
                                                  QList<SafeDocument> documents)
{
    return cacheFolderContentsTask(m_options, cacheKey(folderId), std::move(folders),
                                   std::move(documents));
}

QCoro::Task<CachedListing> LocalStore::loadCachedFolderContents(std::optional<qint64> folderId)
{
    return loadCachedFolderContentsTask(m_options, cacheKey(folderId));
}

QCoro::Task<bool> LocalStore::adoptAccount(QString baseUrl, QString account)
{
    return adoptAccountTask(m_options, baseUrl + u'\n' + account);
}

QCoro::Task<void> LocalStore::clearLocalData()
{
    return clearLocalDataTask(m_options);
}

QCoro::Task<QString> LocalStore::offlineFilePath(SafeDocument document)
{
    return offlineFilePathTask(m_options, std::move(document));
}

QCoro::Task<bool> LocalStore::isDownloaded(SafeDocument document)
{
    return isDownloadedTask(m_options, std::move(document));
}

QCoro::Task<QList<bool>> LocalStore::areDownloaded(QList<SafeDocument> documents)
{
    return areDownloadedTask(m_options, std::move(documents));
}

QCoro::Task<QString> LocalStore::saveOfflineFile(SafeDocument document, QByteArray bytes)
{
    return saveOfflineFileTask(m_options, std::move(document), std::move(bytes));
}

QCoro::Task<std::shared_ptr<OfflineCopy>> LocalStore::beginOfflineCopy(SafeDocument document)
{
    return beginOfflineCopyTask(m_options, std::move(document));
}

namespace {

QHash<qint64, bool> readKeptFolders(PreferenceStore &preferences)
{
    QHash<qint64, bool> kept;
    const QString text = preferences.readString(kKeptFolders).value_or(QString());
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        bool ok = false;
        const qint64 id = item.left(colon).toLongLong(&ok);
        if (ok)
            kept.insert(id, colon > 0 && item.mid(colon + 1) == u"1");
    }
    return kept;
}

void writeKeptFolders(PreferenceStore &preferences, const QHash<qint64, bool> &kept)
{
    QStringList items;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        items.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value() ? 1 : 0));
    items.sort();
    preferences.writeString(kKeptFolders, items.join(u','));
}

QString keptDocumentsKey(qint64 folderId)
{
    return kKeptDocumentsPrefix + QString::number(folderId);
}

} // namespace

QCoro::Task<QHash<qint64, bool>> LocalStore::foldersKeptOffline()
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir](WorkerContext &context) {
        return readKeptFolders(context.preferences(dir));
    });
}

QCoro::Task<void> LocalStore::keepFolderOffline(qint64 folderId, bool withSubfolders)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, folderId, withSubfolders](WorkerContext &context) {
        PreferenceStore &preferences = context.preferences(dir);
        QHash<qint64, bool> kept = readKeptFolders(preferences);
        kept.insert(folderId, withSubfolders);
        writeKeptFolders(preferences, kept);
    });
}

QCoro::Task<void> LocalStore::stopKeepingFolderOffline(qint64 folderId)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, folderId](WorkerContext &context) {
        PreferenceStore &preferences = context.preferences(dir);
        QHash<qint64, bool> kept = readKeptFolders(preferences);
        kept.remove(folderId);
        writeKeptFolders(preferences, kept);
        preferences.remove(keptDocumentsKey(folderId));
    });
}

QCoro::Task<QList<SafeDocument>> LocalStore::keptDocuments(qint64 folderId)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, folderId](WorkerContext &context) {
        const std::optional<QString> text =
            context.preferences(dir).readString(keptDocumentsKey(folderId));
        return text ? decodeListing(*text).docs : QList<SafeDocument>();
    });
}

QCoro::Task<void> LocalStore::setKeptDocuments(qint64 folderId, QList<SafeDocument> documents)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, folderId, documents](WorkerContext &context) {
        context.preferences(dir).writeString(keptDocumentsKey(folderId),
                                             FolderListing{{}, documents}.toCacheText());
    });
}

QCoro::Task<QList<qint64>> LocalStore::offlineCopySizes(QList<SafeDocument> documents)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, documents](WorkerContext &) {
        const QString folder = ensureOfflineFolder(dir);
        QList<qint64> sizes;
        sizes.reserve(documents.size());
        for (const SafeDocument &document : documents) {
            const std::optional<QString> path = findCopy(folder, document);
            sizes.append(path ? QFileInfo(*path).size() : -1);
        }
        return sizes;
    });
}

QCoro::Task<void> LocalStore::removeOfflineCopiesOf(QList<SafeDocument> documents)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, documents](WorkerContext &) {
        const QString folder = ensureOfflineFolder(dir);
        QStringList left;
        for (const SafeDocument &document : documents) {
            const std::optional<QString> path = findCopy(folder, document);
            if (path && !QFile::remove(*path))
                left.append(document.originalFilename);
        }
        if (!left.isEmpty())
            throw StorageException(
                QStringLiteral("%1 Offline-Kopien konnten nicht gelöscht werden. Prüfe die Rechte "
                               "des Offline-Ordners.")
                    .arg(left.size())
                    .toStdString());
    });
}

namespace {

// What SQLite can look for before a listing is decoded: the longest run of
// ASCII letters and digits, in lower case (SQLite's lower() folds only
// those); without one, the longest run of other letters in its lower, upper
// and capitalised forms. Nothing for text without letters: every listing.
QStringList needles(const QString &text)
{
    QString ascii;
    QString other;
    QString asciiRun;
    QString otherRun;
    for (const QChar c : text + u' ') {
        const bool isAscii = c.unicode() < 128 && c.isLetterOrNumber();
        const bool isOther = c.unicode() >= 128 && c.isLetter();
        if (isAscii)
            asciiRun += c.toLower();
        else if (asciiRun.size() > ascii.size())
            ascii = asciiRun;
        if (!isAscii)
            asciiRun.clear();
        if (isOther)
            otherRun += c;
        else if (otherRun.size() > other.size())
            other = otherRun;
        if (!isOther)
            otherRun.clear();
    }
    if (!ascii.isEmpty())
        return {ascii};
    if (other.isEmpty())
        return {};
    QStringList forms{other.toLower(), other.toUpper(),
                      other.left(1).toUpper() + other.mid(1).toLower()};
    forms.removeDuplicates();
    return forms;
}

std::optional<qint64> folderOfKey(const QString &key)
{
    const QString rest = key.mid(kCachePrefix.size());
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

QCoro::Task<QList<FoundDocument>> LocalStore::searchCachedListings(QString text, int limit)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, text = text.trimmed(), limit](WorkerContext &context) {
        QList<FoundDocument> found;
        if (text.isEmpty())
            return found;
        context.preferences(dir).forStringsContaining(
            kCachePrefix, needles(text), [&](const QString &key, const QString &value) {
                CachedListing listing;
                try {
                    listing = decodeListing(value);
                } catch (const StorageException &) {
                    return true; // a damaged listing hides nothing else
                }
                for (const SafeDocument &document : std::as_const(listing.docs)) {
                    if (document.originalFilename.contains(text, Qt::CaseInsensitive) ||
                        document.description.value_or(QString()).contains(text,
                                                                          Qt::CaseInsensitive)) {
                        found.append({document, folderOfKey(key)});
                        if (found.size() >= limit)
                            return false;
                    }
                }
                return true;
            });
        return found;
    });
}

QCoro::Task<QList<SafeFolder>> LocalStore::cachedFolderPath(qint64 folderId)
{
    const QString dir = resolveDataDir(m_options);
    return onWorker([dir, folderId](WorkerContext &context) {
        PreferenceStore &preferences = context.preferences(dir);
        QList<SafeFolder> path;
        QSet<qint64> seen;
        std::optional<qint64> id = folderId;
        // Up from the folder through the listings that hold it, until the top
        // level (or a listing that is not cached).
        while (id && !seen.contains(*id)) {
            seen.insert(*id);
            // SQLite finds the listings that name the id; only those are read.
            const QString needle = QStringLiteral("\"id\":%1,").arg(*id);
            std::optional<SafeFolder> self;
            std::optional<qint64> parent;
            preferences.forStringsContaining(
                kCachePrefix, {needle}, [&](const QString &key, const QString &value) {
                    CachedListing listing;
                    try {
                        listing = decodeListing(value);
                    } catch (const StorageException &) {
                        return true;
                    }
                    for (const SafeFolder &folder : std::as_const(listing.folders)) {
                        if (folder.id == *id) {
                            self = folder;
                            parent = folderOfKey(key);
                        }
                    }
                    return !self;
                });
            if (!self) {
                if (path.isEmpty())
                    path.prepend(SafeFolder{*id, QString()});
                break;
            }
            path.prepend(*self);
            id = parent;
        }
        return path;
    });
}

OfflineCopy::OfflineCopy(std::shared_ptr<OfflineCopyFile> file) : m_file(std::move(file)) {}

OfflineCopy::~OfflineCopy()
{
    // Removing a large file takes a moment: the storage thread does it while
    // it runs, otherwise it happens right here.
    storage::detail::tryPost([file = std::move(m_file)](WorkerContext &) mutable { file.reset(); });
}

void OfflineCopy::write(const char *data, qint64 size)
{
    m_file->write(data, size);
}

QCoro::Task<QString> OfflineCopy::commit()
{
    return commitOfflineCopyTask(m_file);
}

QString LocalStore::cacheKey(std::optional<qint64> folderId)
{
    return QStringLiteral("documents_cache_") +
           (folderId ? QString::number(*folderId) : QStringLiteral("root"));
}

} // namespace aktenhort
