#pragma once

#include "storage/local_store.h"
#include "storage/app_data.h"
#include "storage/preference_store.h"
#include "test_env.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>
#include <QTest>

#include <algorithm>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace aktenhort {

// Readable comparisons in QCOMPARE.
inline char *toString(const Session &session)
{
    return QTest::toString(QStringLiteral("Session(%1, %2)").arg(session.baseUrl, session.token));
}

inline char *toString(const std::optional<Session> &session)
{
    return session ? toString(*session) : qstrdup("none");
}

} // namespace aktenhort

namespace aktenhort::test {

namespace detail {

template <typename T>
using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>>;

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> &task, Slot<T> &value, std::exception_ptr &error,
                         QEventLoop &loop, bool &done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T result = co_await task;
            value.emplace(std::move(result));
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs the event loop until the task ends and gives its result or throws its
// exception. (QCoro::waitFor never returns when the task fails after its
// first suspension: the exception is lost and its loop keeps running.)
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    detail::Slot<T> value;
    auto settling = detail::settle(task, value, error, loop, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// How an operation ended: "" when it completed, else the exception's kind
// and text.
struct Failure {
    QString kind; // "", "storage", "record" or "other"
    QString text;
    bool failed() const { return !kind.isEmpty(); }
};

template <typename T> Failure failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const StorageException &e) {
        return {QStringLiteral("storage"), QString::fromUtf8(e.what())};
    } catch (const RecordException &e) {
        return {QStringLiteral("record"), QString::fromUtf8(e.what())};
    } catch (const std::exception &e) {
        return {QStringLiteral("other"), QString::fromUtf8(e.what())};
    }
    return {};
}

// A store with a data folder (below the test's private root, so file scans
// see it) and a keyring entry of its own.
// A document with a fixed local creation time, so cache round trips compare exactly.
inline SafeDocument document(qint64 id, const QString &name)
{
    SafeDocument d;
    d.id = id;
    d.originalFilename = name;
    d.createdAt = {QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime), 0};
    return d;
}

inline LocalStoreOptions freshOptions()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    LocalStoreOptions options;
    options.dataDir = testRoot() + QStringLiteral("/stores/") + id;
    options.keyringService = QStringLiteral("Aktenhort-test-") + id;
    return options;
}

// The forms in which a secret could be written without being encrypted.
inline QList<QByteArray> plainForms(const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    return {
        utf8,
        QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2),
        utf8.toBase64(),
        utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
        utf8.toHex(),
        utf8.toHex().toUpper(),
        QUrl::toPercentEncoding(secret),
    };
}

// Every file below the test's private root (HOME, XDG folders, stores) that
// holds one of the forms of the secret.
inline QStringList filesContaining(const QString &secret)
{
    const QList<QByteArray> forms = plainForms(secret);
    QStringList hits;
    QDirIterator it(testRoot(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &form : forms) {
            if (bytes.contains(form)) {
                hits << path;
                break;
            }
        }
    }
    return hits;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Reads and writes the preference database the way a second running
// instance (or an earlier version) would: over a connection of its own.
inline void putPreference(const LocalStoreOptions &options, const QString &key,
                          const QString &value)
{
    storage::PreferenceStore preferences(storage::PreferenceStore::databasePath(options.dataDir));
    preferences.open();
    preferences.writeString(key, value);
}

inline std::optional<QString> preference(const LocalStoreOptions &options, const QString &key)
{
    storage::PreferenceStore preferences(storage::PreferenceStore::databasePath(options.dataDir));
    preferences.open();
    return preferences.readString(key);
}

// Every cached listing in the store's database, by key, read over a
// connection of its own (so nothing of the store's counts or fails).
inline QMap<QString, QString> cachedListings(const LocalStoreOptions &options)
{
    QMap<QString, QString> listings;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(storage::PreferenceStore::databasePath(options.dataDir));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT key, value FROM preferences "
                                      "WHERE substr(key, 1, 16) = 'documents_cache_'"));
            while (query.next())
                listings.insert(query.value(0).toString(), query.value(1).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return listings;
}

// Every file in the store's offline folder (temporary ones included), by
// name, with its content.
inline QMap<QString, QByteArray> offlineFiles(const LocalStoreOptions &options)
{
    QMap<QString, QByteArray> files;
    const QDir folder(options.dataDir + QStringLiteral("/aktenhort_offline"));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, readFile(folder.filePath(name)));
    return files;
}

// offlineFiles once no temporary file is left: a copy given up is removed
// by the storage thread a moment after its failure has been reported.
inline QMap<QString, QByteArray> settledOfflineFiles(const LocalStoreOptions &options)
{
    const auto temporary = [&options] {
        const QStringList names = offlineFiles(options).keys();
        return std::any_of(names.cbegin(), names.cend(),
                           [](const QString &name) { return name.endsWith(u".part"); });
    };
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return !temporary(); }, 5000);
    return offlineFiles(options);
}

} // namespace aktenhort::test
