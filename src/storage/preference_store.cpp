#include "storage/preference_store.h"

#include "storage/app_data.h"
#include "storage/fault_injection.h"
#include "storage/storage_exception.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

#include <iterator>

namespace aktenhort::storage {

namespace {

// Each entry upgrades the schema by one version; entry i takes a database
// from user_version i to i + 1. Never edit a shipped entry, append a new one.
const char *const kMigrations[] = {
    "CREATE TABLE preferences ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('string', 'bool')),"
    " value NOT NULL)",
};
// The number of entries is the target version: with one entry, version 1 is current, and appending
// a second makes a database at version 1 run just entry 1.
constexpr int kSchemaVersion = int(std::size(kMigrations));

// Another running instance may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;

// Qt registers connections by name for the whole process, so two stores need different names.
// Atomic, so that stores may be constructed on different threads.
QAtomicInteger<quint64> g_connectionCounter;

// SQLite's primary result code (extended codes keep it in the low byte), or
// -1 when the error carries none.
int primaryCode(const QSqlError &error)
{
    // Qt hands the code over as text. 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11, which isCorrupt()
    // recognises; text that is no number gives -1, which matches none of the tests below.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

bool isCorrupt(const QSqlError &error)
{
    // SQLITE_CORRUPT and SQLITE_NOTADB.
    const int code = primaryCode(error);
    return code == 11 || code == 26;
}

bool isFull(const QSqlError &error)
{
    return primaryCode(error) == 13; // SQLITE_FULL
}

// What SQLite reports for the injected fault.
QSqlError injectedError(faults::Fault fault)
{
    // The code is text here too, so injected and real errors are sorted alike: "13" ends as
    // DiskFullException, while "10" is neither full nor corrupt and gets the general read or write
    // message.
    return fault == faults::Fault::DiskFull
               ? QSqlError(QStringLiteral("database or disk is full"),
                           QStringLiteral("database or disk is full"),
                           QSqlError::StatementError, QStringLiteral("13"))
               : QSqlError(QStringLiteral("disk I/O error"), QStringLiteral("disk I/O error"),
                           QSqlError::StatementError, QStringLiteral("10"));
}

// These words must match the CHECK constraint of the table, or inserts fail; read() compares
// stored kinds with them as well.
QString kindName(bool isBool)
{
    return isBool ? QStringLiteral("bool") : QStringLiteral("string");
}

} // namespace

PreferenceStore::PreferenceStore(QString databasePath)
    : m_path(std::move(databasePath)),
      m_connectionName(QStringLiteral("aktenhort-preferences-%1").arg(++g_connectionCounter))
{}

PreferenceStore::~PreferenceStore()
{
    close();
}

QString PreferenceStore::databasePath(const QString &dataDir)
{
    return dataDir + QStringLiteral("/preferences.sqlite");
}

[[noreturn]] static void failOpening(const QString &path, const QSqlError &error)
{
    if (isFull(error))
        throw DiskFullException();
    if (isCorrupt(error))
        throw StorageException(
            QStringLiteral("Die Einstellungsdatenbank von Aktenhort ist beschädigt (%1). "
                           "Verschiebe oder lösche die Datei, dann legt Aktenhort eine neue an; "
                           "die gespeicherte Anmeldung und die gespeicherten Ordneransichten "
                           "gehen dabei verloren.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    throw StorageException(
        QStringLiteral(
            "Die Einstellungsdatenbank von Aktenhort kann nicht geöffnet werden (%1): %2")
            .arg(QDir::toNativeSeparators(path), error.databaseText())
            .toStdString());
}

void PreferenceStore::open()
{
    // Makes repeated calls cheap, so methods can call open() before each use.
    if (m_db.isOpen())
        return;

    const QFileInfo file(m_path);
    ensureDataDir(file.absolutePath());
    if (!file.exists()) {
        // SQLite gives its -wal and -shm files the permissions of the database.
        QFile create(m_path);
        // NewOnly fails if another instance created the file since the exists() test, so that file
        // is not truncated; SQLite then opens what is there.
        create.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    QFile::ReadOwner | QFile::WriteOwner);
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        // Copied first, because close() replaces m_db and the error goes with it.
        const QSqlError error = m_db.lastError();
        close();
        failOpening(m_path, error);
    }
    // Without the close(), isOpen() would let the next open() return early on a database whose
    // schema may be unfinished.
    try {
        configure();
        migrate();
    } catch (...) {
        close();
        throw;
    }
}

void PreferenceStore::close()
{
    // The order matters: QSqlDatabase::removeDatabase() expects no query or handle to use the
    // connection any more, so the statements go first, then m_db is replaced by an empty handle. A
    // store that was never opened has nothing to remove.
    m_select.reset();
    m_upsert.reset();
    m_delete.reset();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void PreferenceStore::configure()
{
    // busy_timeout comes first, so that the switch to WAL, which needs a lock, waits for another
    // instance instead of failing at once. Apart from the journal mode these settings belong to
    // the connection, not the file, and must be set at every opening.
    const QString pragmas[] = {
        QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs),
        QStringLiteral("PRAGMA journal_mode = WAL"),
        QStringLiteral("PRAGMA synchronous = NORMAL"),
        QStringLiteral("PRAGMA foreign_keys = ON"),
        // Removed entries (the user information at sign-out, a token left by
        // an earlier version) are overwritten, not just unlinked.
        QStringLiteral("PRAGMA secure_delete = ON"),
    };
    for (const QString &pragma : pragmas) {
        QSqlQuery query(m_db);
        if (!query.exec(pragma))
            failOpening(m_path, query.lastError());
    }
}

void PreferenceStore::migrate()
{
    auto userVersion = [this] {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            failOpening(m_path, query.lastError());
        return query.value(0).toInt();
    };

    // A new database reports 0. With one migration the loop then takes the lock, reads 0 again,
    // runs entry 0, stores version 1, commits and ends.
    int version = userVersion();
    while (version < kSchemaVersion) {
        // IMMEDIATE takes the write lock at once: a second instance starting
        // at the same moment waits here and then sees the upgraded version.
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            failOpening(m_path, query.lastError());
        // Read again under the lock, as the first value may be outdated. If another instance has
        // raised 0 to 1 meanwhile, the else branch closes the empty transaction and the loop ends.
        version = userVersion();
        if (version < kSchemaVersion) {
            // The schema change and its version number share one transaction, so a crash leaves
            // both or neither; otherwise the next start could run the same entry twice.
            const bool done =
                query.exec(QString::fromLatin1(kMigrations[version]))
                // A pragma takes no bound parameters; the number is our own.
                && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1)) &&
                query.exec(QStringLiteral("COMMIT"));
            if (!done) {
                // The chain stops at the first failing statement with the transaction possibly
                // still open, hence the ROLLBACK. It runs in a query of its own, and the user gets
                // the first error.
                const QSqlError error = query.lastError();
                QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
                failOpening(m_path, error);
            }
            ++version;
        } else if (!query.exec(QStringLiteral("COMMIT"))) {
            failOpening(m_path, query.lastError());
        }
    }
    // A higher version skips the loop, so no migration has touched the newer schema when this
    // refuses it.
    if (version > kSchemaVersion)
        throw StorageException(
            QStringLiteral("Die Einstellungsdatenbank (%1) stammt von einer neueren Version von "
                           "Aktenhort. Bitte aktualisiere Aktenhort.")
                .arg(QDir::toNativeSeparators(m_path))
                .toStdString());
}

QSqlQuery &PreferenceStore::prepared(std::optional<QSqlQuery> &slot, const char *sql)
{
    // A filled slot implies an open connection, since close() empties the slots. The SQL text
    // counts on the first call alone, so a slot must stay with one statement. If preparing fails,
    // the slot stays empty and the next call tries again.
    if (!slot) {
        open();
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromLatin1(sql)))
            failOpening(m_path, query.lastError());
        slot.emplace(std::move(query));
    }
    return *slot;
}

[[noreturn]] static void failAccess(const QString &path, const QSqlError &error, bool writing)
{
    if (isFull(error))
        throw DiskFullException();
    // Damage found during use gets the same text as at opening, which names the file.
    if (isCorrupt(error))
        failOpening(path, error);
    const QString text =
        writing
            ? QStringLiteral("Die Einstellungen von Aktenhort konnten nicht gespeichert werden: %1")
            : QStringLiteral("Die Einstellungen von Aktenhort konnten nicht gelesen werden: %1");
    throw StorageException(text.arg(error.databaseText()).toStdString());
}

void PreferenceStore::enter(bool writing)
{
    // Runs before the database is touched, so an injected fault leaves entries and cached
    // statements as they were.
    if (const auto fault = faults::enter(writing ? faults::Access::Write : faults::Access::Read))
        failAccess(m_path, injectedError(*fault), writing);
}

std::optional<QVariant> PreferenceStore::read(const QString &key, Kind kind)
{
    enter(false);
    QSqlQuery &query = prepared(m_select, "SELECT kind, value FROM preferences WHERE key = ?");
    query.bindValue(0, key);
    if (!query.exec())
        failAccess(m_path, query.lastError(), false);
    // Stays empty when no row has the key, which sets a missing entry apart from an empty text or
    // false.
    std::optional<QVariant> result;
    if (query.next()) {
        // A value is never converted between kinds: readString() on a key written by writeBool()
        // throws. The cached statement outlives the exception, so it must be finished first or its
        // read transaction would stay open.
        if (query.value(0).toString() != kindName(kind == Kind::Bool)) {
            query.finish();
            throw StorageException(
                QStringLiteral("Der gespeicherte Eintrag „%1“ hat einen unerwarteten Typ.")
                    .arg(key)
                    .toStdString());
        }
        result = query.value(1);
    }
    // Ends the read transaction, so the log can be checkpointed.
    query.finish();
    return result;
}

void PreferenceStore::write(const QString &key, Kind kind, const QVariant &value)
{
    enter(true);
    // Writing an existing key replaces its kind too, so a boolean entry can become a string while
    // the key keeps its single row.
    QSqlQuery &query =
        prepared(m_upsert, "INSERT INTO preferences (key, kind, value) VALUES (?, ?, ?)"
                           " ON CONFLICT (key) DO UPDATE SET"
                           " kind = excluded.kind, value = excluded.value");
    query.bindValue(0, key);
    query.bindValue(1, kindName(kind == Kind::Bool));
    query.bindValue(2, value);
    if (!query.exec())
        failAccess(m_path, query.lastError(), true);
    query.finish();
}

std::optional<QString> PreferenceStore::readString(const QString &key)
{
    if (auto value = read(key, Kind::String))
        return value->toString();
    return std::nullopt;
}

std::optional<bool> PreferenceStore::readBool(const QString &key)
{
    if (auto value = read(key, Kind::Bool))
        return value->toLongLong() != 0;
    return std::nullopt;
}

void PreferenceStore::writeString(const QString &key, const QString &value)
{
    // A null QString would be bound as SQL NULL; an empty text is a value.
    write(key, Kind::String, value.isNull() ? QStringLiteral("") : value);
}

void PreferenceStore::writeBool(const QString &key, bool value)
{
    // Stored as the integer 1 or 0; readBool() compares with 0.
    write(key, Kind::Bool, value ? 1 : 0);
}

bool PreferenceStore::remove(const QString &key)
{
    enter(true);
    QSqlQuery &query = prepared(m_delete, "DELETE FROM preferences WHERE key = ?");
    query.bindValue(0, key);
    if (!query.exec())
        failAccess(m_path, query.lastError(), true);
    // The key is the primary key, so the count is 0 or 1.
    const bool removed = query.numRowsAffected() > 0;
    query.finish();
    return removed;
}

int PreferenceStore::removeWithPrefix(const QString &prefix)
{
    enter(true);
    open();
    // substr rather than LIKE: '_' and '%' in the prefix are plain characters.
    QSqlQuery query(m_db);
    // With the prefix "ab_" this tests substr(key, 1, 3) = 'ab_', which takes "ab_x" but leaves
    // "abcx"; LIKE 'ab_%' would take both.
    query.prepare(QStringLiteral("DELETE FROM preferences WHERE substr(key, 1, ?) = ?"));
    query.bindValue(0, prefix.size());
    query.bindValue(1, prefix);
    if (!query.exec())
        failAccess(m_path, query.lastError(), true);
    return query.numRowsAffected();
}

void PreferenceStore::forStringsContaining(
    const QString &prefix, const QStringList &anyOf,
    const std::function<bool(const QString &, const QString &)> &take)
{
    open();
    // LIKE folds ASCII letters without making a lower-case copy of each
    // text; the needles hold no '%' or '_'.
    QStringList tests;
    // One placeholder per needle: two give "AND (value LIKE ? OR value LIKE ?)".
    for (qsizetype i = 0; i < anyOf.size(); ++i)
        tests << QStringLiteral("value LIKE ?");
    QString sql = QStringLiteral(
        "SELECT key, value FROM preferences WHERE kind = 'string' AND substr(key, 1, ?) = ?");
    if (!tests.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(tests.join(QStringLiteral(" OR ")));
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(sql);
    query.bindValue(0, prefix.size());
    query.bindValue(1, prefix);
    // Positions 0 and 1 belong to the prefix, so needle i is bound at i + 2.
    for (qsizetype i = 0; i < anyOf.size(); ++i)
        query.bindValue(int(i) + 2, u'%' + anyOf[i] + u'%');
    if (!query.exec())
        failAccess(m_path, query.lastError(), false);
    // Rows are fetched one by one, so stopping early leaves the rest unread. The read stays open
    // while take runs and ends when query goes out of scope.
    while (query.next()) {
        if (!take(query.value(0).toString(), query.value(1).toString()))
            break;
    }
}

void PreferenceStore::flushLog()
{
    open();
    QSqlQuery query(m_db);
    // The outcome is not reported: while other connections still use the log, it may keep its
    // content.
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void PreferenceStore::begin()
{
    open();
    QSqlQuery query(m_db);
    // Taking the write lock before fn runs means that waiting for another instance, or giving up,
    // happens here and not halfway through. inTransaction() calls this outside its try block, so a
    // failed begin leads to no rollback.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        failAccess(m_path, query.lastError(), true);
}

void PreferenceStore::commit()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("COMMIT")))
        failAccess(m_path, query.lastError(), true);
}

void PreferenceStore::rollback()
{
    // The result is ignored, because inTransaction() calls this while it passes on the exception
    // from fn.
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

} // namespace aktenhort::storage
