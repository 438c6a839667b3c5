// The preference database itself: flags, damaged files, a second instance.
#include "store_test_util.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Asks the store's own helper, so these tests open the same file as the store.
QString databasePath(const LocalStoreOptions &options)
{
    return storage::PreferenceStore::databasePath(options.dataDir);
}

// Runs statements on a database file over a plain connection of the test.
void runSql(const QString &path, const QStringList &statements)
{
    {
        // The inner block destroys the connection object and its queries before removeDatabase()
        // is called. Otherwise Qt would warn that the connection is still in use, and the next
        // helper call reuses the name "raw".
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(statement));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

// Returns the first column of the first row as text, or a null string when opening, running or
// reading fails. The callers compare with a non-empty text, so such a failure shows up as a
// mismatch.
QString queryText(const QString &path, const QString &statement)
{
    QString result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                result = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return result;
}

} // namespace

// The tests reach the same database file in three ways: through LocalStore, through a
// PreferenceStore of their own and through a plain SQLite connection. This shows what is really in
// the file and not just what one object remembers.
class PreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    void betaBannerFlag()
    {
        const LocalStoreOptions options = freshOptions();
        // Each call uses a new LocalStore, so the flag can pass from one to the next through the
        // file alone.
        QVERIFY(!awaitTask(LocalStore(options).isBetaBannerDismissed()));
        awaitTask(LocalStore(options).dismissBetaBanner());
        QVERIFY(awaitTask(LocalStore(options).isBetaBannerDismissed()));

        // Signing out leaves it alone.
        awaitTask(LocalStore(options).clearSession());
        QVERIFY(awaitTask(LocalStore(options).isBetaBannerDismissed()));
    }

    void betaBannerFlagStoredFalse()
    {
        const LocalStoreOptions options = freshOptions();
        {
            // A stored false is a different case from a missing entry: the key exists, so its
            // value has to be read and not just its presence. The block ends this connection
            // before the store opens its own.
            storage::PreferenceStore preferences(databasePath(options));
            preferences.open();
            preferences.writeBool(QStringLiteral("beta_banner_dismissed"), false);
        }
        QVERIFY(!awaitTask(LocalStore(options).isBetaBannerDismissed()));
    }

    void secondInstanceSeesTheWrites()
    {
        // Two running programs use the same file, each over its own connection.
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        awaitTask(store.cacheFolderContents(1, {{2, QStringLiteral("B")}}, {}));
        storage::PreferenceStore other(databasePath(options));
        other.open();
        // The listing was written through the store's connection and is read here through another
        // one.
        QVERIFY(other.readString(LocalStore::cacheKey(1)).has_value());
        other.writeBool(QStringLiteral("beta_banner_dismissed"), true);
        // The flag was written by the other connection after the store had already used the file,
        // so the store must read the current state.
        QVERIFY(awaitTask(store.isBetaBannerDismissed()));

        // Journal mode WAL and user_version are both kept in the database file, so a plain
        // connection can read back what the store set.
        QCOMPARE(queryText(databasePath(options), QStringLiteral("PRAGMA journal_mode")),
                 QStringLiteral("wal"));
        QCOMPARE(queryText(databasePath(options), QStringLiteral("PRAGMA user_version")),
                 QStringLiteral("1"));
    }

    void unusableDatabase_data()
    {
        QTest::addColumn<QByteArray>("garbage"); // empty: a database of a newer version
        QTest::addColumn<QString>("message");
        // The line of 26 bytes is repeated 200 times, which gives a file of 5200 bytes without any
        // SQLite header.
        QTest::newRow("not a database") << QByteArray("Dies ist keine Datenbank.\n").repeated(200)
                                        << QStringLiteral("beschädigt");
        // The text has 15 bytes, and 4081 more make 4096. A real header has a zero byte after the
        // text; here 0xff follows.
        QTest::newRow("damaged header")
            << QByteArray("SQLite format 3").append(4081, '\xff') << QStringLiteral("beschädigt");
        QTest::newRow("newer version") << QByteArray() << QStringLiteral("neueren Version");
    }

    void unusableDatabase()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(QString, message);
        const LocalStoreOptions options = freshOptions();
        const QString path = databasePath(options);
        if (garbage.isEmpty()) {
            QVERIFY(QDir().mkpath(options.dataDir));
            // Builds a valid database whose user_version, 99, lies above the 1 that the store
            // writes, so the version is the reason for the refusal.
            runSql(path, {QStringLiteral("CREATE TABLE later (x)"),
                          QStringLiteral("PRAGMA user_version = 99")});
        } else {
            QVERIFY(writeFile(path, garbage));
        }
        LocalStore store(options);

        // One store object is asked three times, so later calls must fail with the same clear
        // message as the first one.
        for (const Failure &failure :
             {failureOf(store.loadSession()), failureOf(store.isBetaBannerDismissed()),
              failureOf(store.loadCachedFolderContents(std::nullopt))}) {
            QCOMPARE(failure.kind, QStringLiteral("storage"));
            QVERIFY2(failure.text.contains(message), qPrintable(failure.text));
            // The message must name the file, so the user knows which one to keep or remove.
            QVERIFY2(failure.text.contains(QDir::toNativeSeparators(path)),
                     qPrintable(failure.text));
        }
        // The file is left as it was, for the user to keep or remove.
        if (!garbage.isEmpty())
            QCOMPARE(readFile(path), garbage);

        // Once the file is gone, the store works again without a restart.
        QVERIFY(QFile::remove(path));
        // This is the object that failed before, so it must try to open the file again and not
        // hold on to the earlier error. The new database has no session yet.
        QCOMPARE(awaitTask(store.loadSession()), std::nullopt);
        awaitTask(store.dismissBetaBanner());
        QVERIFY(awaitTask(store.isBetaBannerDismissed()));
    }

    void databaseIsForTheUserOnly()
    {
        const LocalStoreOptions options = freshOptions();
        awaitTask(LocalStore(options).dismissBetaBanner());
        const auto permissions = QFile::permissions(databasePath(options));
        // Tests the group and other bits for reading and writing; a single one that is set fails
        // the check.
        QVERIFY(!(permissions &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "test_preferences.moc"
