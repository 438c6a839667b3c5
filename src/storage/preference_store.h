#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace aktenhort::storage {

// Named strings and booleans in one SQLite database. One object is one
// connection and must stay on the thread that opened it (in the product the
// storage thread). Every failure throws StorageException with a German text.
class PreferenceStore {
public:
    explicit PreferenceStore(QString databasePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    static QString databasePath(const QString &dataDir);

    // Opens the database, creating it (and its folder) when missing, and
    // brings its schema up to date. Safe to call again after a failure.
    void open();

    std::optional<QString> readString(const QString &key);
    std::optional<bool> readBool(const QString &key);
    void writeString(const QString &key, const QString &value);
    void writeBool(const QString &key, bool value);
    // Returns whether there was an entry.
    bool remove(const QString &key);
    // Removes every entry whose key starts with prefix; returns how many.
    int removeWithPrefix(const QString &prefix);
    // Hands key and text of each string entry whose key starts with prefix
    // and whose text holds one of `anyOf` (no '%' or '_' in them; ASCII
    // letters in any case) to `take`, until it returns false; every entry
    // when anyOf is empty. Lets SQLite skip most texts without decoding them.
    void forStringsContaining(const QString &prefix, const QStringList &anyOf,
                              const std::function<bool(const QString &, const QString &)> &take);

    // Moves everything from the write-ahead log into the database file and
    // empties the log, so removed values linger in no file. Best effort.
    void flushLog();

    // Runs fn inside one transaction (used to fill large stores quickly).
    template <typename Fn> void inTransaction(Fn fn)
    {
        begin();
        try {
            fn();
        } catch (...) {
            rollback();
            throw;
        }
        commit();
    }

private:
    enum class Kind { String, Bool };
    void write(const QString &key, Kind kind, const QVariant &value);
    std::optional<QVariant> read(const QString &key, Kind kind);
    // Counts the operation for the fault injection; throws an injected fault.
    void enter(bool writing);
    void configure();
    void migrate();
    void begin();
    void commit();
    void rollback();
    void close();
    QSqlQuery &prepared(std::optional<QSqlQuery> &slot, const char *sql);

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_select;
    std::optional<QSqlQuery> m_upsert;
    std::optional<QSqlQuery> m_delete;
};

} // namespace aktenhort::storage
