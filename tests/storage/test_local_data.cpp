// Whose data the store holds: the listings and copies of one account only.
#include "store_test_util.h"

#include <QCoreApplication>
#include <QtTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Account ids repeat between servers. The rows below use id "7" on both, so the owner has to be
// the pair of server and id.
const QString kServerA = QStringLiteral("https://a.example");
const QString kServerB = QStringLiteral("https://b.example");

// A cached root listing and an offline copy, as a browsing session leaves them.
void browse(LocalStore &store, qint64 id, const QString &name)
{
    const SafeDocument doc = document(id, name);
    awaitTask(store.cacheFolderContents(std::nullopt, {}, {doc}));
    awaitTask(store.saveOfflineFile(doc, "inhalt"));
}

// True when the cached root listing starts with this document and its offline copy exists. A false
// result doesn't tell which of the two is gone, because the copy isn't looked up once the listing
// fails.
bool holds(LocalStore &store, qint64 id, const QString &name)
{
    const CachedListing cached = awaitTask(store.loadCachedFolderContents(std::nullopt));
    // The emptiness check has to come first, since first() must not be called on an empty list.
    const bool listed = !cached.docs.isEmpty() && cached.docs.first().id == id;
    return listed && awaitTask(store.isDownloaded(document(id, name)));
}

} // namespace

class LocalDataTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    void signInElsewhereRemovesTheOtherAccountsData_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same account") << kServerA << QStringLiteral("7") << true;
        QTest::newRow("other account, same server") << kServerA << QStringLiteral("8") << false;
        QTest::newRow("same id, other server") << kServerB << QStringLiteral("7") << false;
    }

    void signInElsewhereRemovesTheOtherAccountsData()
    {
        QFETCH(QString, server);
        QFETCH(QString, account);
        QFETCH(bool, kept);
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        // adoptAccount answers whether it removed another owner's data. Nothing is stored yet, so
        // the first adoption must answer false.
        QVERIFY(!awaitTask(store.adoptAccount(kServerA, QStringLiteral("7"))));
        browse(store, 41, QStringLiteral("Vertrag.pdf"));
        awaitTask(store.dismissBetaBanner());

        // Adopting 7 on server A again gives false and keeps the data; 8 on A, or 7 on B, gives
        // true and removes it.
        QCOMPARE(awaitTask(store.adoptAccount(server, account)), !kept);
        QCOMPARE(holds(store, 41, QStringLiteral("Vertrag.pdf")), kept);
        // Settings that are no account's data stay.
        QVERIFY(awaitTask(store.isBetaBannerDismissed()));
        if (!kept) {
            // Hidden entries are listed too, so a leftover temporary file, whose name starts with
            // a dot, would also fail this check.
            QCOMPARE(QDir(options.dataDir + QStringLiteral("/aktenhort_offline"))
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }
    }

    // A store filled before owners were recorded belongs to the first account.
    void dataWithoutOwnerIsKept()
    {
        LocalStore store(freshOptions());
        browse(store, 5, QStringLiteral("a.txt"));
        // No account was adopted before the browsing, so the data has no recorded owner. The first
        // adoption takes it over and reports no removal.
        QVERIFY(!awaitTask(store.adoptAccount(kServerB, QStringLiteral("1"))));
        QVERIFY(holds(store, 5, QStringLiteral("a.txt")));
    }

    void clearLocalDataLeavesNoCopy()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        browse(store, 3, QStringLiteral("geheim.pdf"));
        browse(store, 4, QStringLiteral("👍 notiz.txt"));
        // A key that only looks like a cache entry in a LIKE pattern stays.
        putPreference(options, QStringLiteral("documentsXcache_1"), QStringLiteral("x"));

        awaitTask(store.clearLocalData());
        QVERIFY(awaitTask(store.loadCachedFolderContents(std::nullopt)).docs.isEmpty());
        QVERIFY(!awaitTask(store.isDownloaded(document(3, QStringLiteral("geheim.pdf")))));
        // The word searched for comes from the document's name, as browse() writes "inhalt" as the
        // content.
        QVERIFY(filesContaining(QStringLiteral("geheim")).isEmpty());
        // An unescaped underscore in LIKE matches any one character, so it would also match the X
        // in this key and delete the entry.
        QCOMPARE(preference(options, QStringLiteral("documentsXcache_1")), QStringLiteral("x"));
        // The store works on afterwards.
        browse(store, 3, QStringLiteral("geheim.pdf"));
        QVERIFY(holds(store, 3, QStringLiteral("geheim.pdf")));
    }
};

QTEST_MAIN(LocalDataTest)
#include "test_local_data.moc"
