// Cached folder listings in the preference database.
#include "store_test_util.h"

#include <QCoreApplication>
#include <QtTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

} // namespace

// Checks how folder listings are turned into JSON text in the preference database and read back.
// Some tests store through cacheFolderContents and compare the raw preference or the reloaded
// listing, while others plant raw text with putPreference and look at what
// loadCachedFolderContents makes of it. LocalStore::cacheKey ties the two sides together, since
// planted text is found only under the key the load uses. The tests that touch the database take
// their own freshOptions() and so share no stored state through this class.
class ListingCacheTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    // A missing id and id 0 are different folders: the first gives the "root" key, the second a
    // key ending in 0. Treating 0 as "no folder" would make the two overwrite each other's
    // listing.
    void cacheKeys_data()
    {
        QTest::addColumn<std::optional<qint64>>("folderId");
        QTest::addColumn<QString>("key");
        QTest::newRow("top level")
            << std::optional<qint64>() << QStringLiteral("documents_cache_root");
        QTest::newRow("folder 42")
            << std::optional<qint64>(42) << QStringLiteral("documents_cache_42");
        QTest::newRow("folder 0") << std::optional<qint64>(0)
                                  << QStringLiteral("documents_cache_0");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. An id that passed through a
        // double on its way to the key would come out ending in 992 and fail this row.
        QTest::newRow("large id") << std::optional<qint64>(9007199254740993)
                                  << QStringLiteral("documents_cache_9007199254740993");
    }

    void cacheKeys()
    {
        QFETCH(std::optional<qint64>, folderId);
        QFETCH(QString, key);
        QCOMPARE(LocalStore::cacheKey(folderId), key);

        // The listing really lands under that key.
        const LocalStoreOptions options = freshOptions();
        // The temporary LocalStore lives until the end of the full expression, so it is still
        // there while awaitTask waits for the write.
        awaitTask(
            LocalStore(options).cacheFolderContents(folderId, {{5, QStringLiteral("A")}}, {}));
        // An empty document list is written as [], not left out or set to null.
        QCOMPARE(preference(options, key),
                 QStringLiteral(R"({"ordner":[{"id":5,"name":"A"}],"dokumente":[]})"));
    }

    void storedTextOfAListing()
    {
        const LocalStoreOptions options = freshOptions();
        SafeDocument report = document(7, QStringLiteral("Bericht.pdf"));
        report.fileSize = 1536;
        report.mimeType = QStringLiteral("application/pdf");
        SafeDocument scan = document(8, QStringLiteral("Scan „Ä“.png"));
        // The time is kept in two parts, a QDateTime down to milliseconds and the microseconds
        // beyond them: 250 ms and 125 µs become ".250125" in the stored text. Being UTC, it also
        // gets a "Z", which the other document's time lacks.
        scan.createdAt = {QDateTime(QDate(2024, 3, 5), QTime(13, 7, 0, 250), Qt::UTC), 125};
        scan.folderId = 3;
        scan.description = QStringLiteral("Zeile 1\nZeile 2");
        scan.visibility = QStringLiteral("selected");
        scan.hasPassword = true;

        awaitTask(LocalStore(options).cacheFolderContents(
            3, {{11, QStringLiteral("Verträge")}, {10, QStringLiteral("Alt")}}, {report, scan}));

        // The comparison is on exact text, so member order, spacing and number format are all
        // fixed here; changing any of them breaks this test even if loading still works. Unset
        // values appear as null, folder 11 stays ahead of 10, and umlauts and quotation marks are
        // stored unescaped. In the raw string \n is a backslash and an n, the JSON escape for the
        // real line break set in the description above.
        QCOMPARE(
            preference(options, QStringLiteral("documents_cache_3")),
            QStringLiteral(
                R"({"ordner":[{"id":11,"name":"Verträge"},{"id":10,"name":"Alt"}],)"
                R"("dokumente":[{"id":7,"name":"Bericht.pdf","size":1536,)"
                R"("mime_type":"application/pdf","description":null,)"
                R"("created_at":"2024-03-05T14:07:00.000","folder_id":null,)"
                R"("visibility":"all","has_password":false},)"
                R"({"id":8,"name":"Scan „Ä“.png","size":0,"mime_type":null,)"
                R"("description":"Zeile 1\nZeile 2","created_at":"2024-03-05T13:07:00.250125Z",)"
                R"("folder_id":3,"visibility":"selected","has_password":true}]})"));
    }

    void listingComesBackEqualAndInOrder()
    {
        LocalStore store(freshOptions());
        // Neither the ids (3, 1, 2) nor the names are in sorted order, so a load that sorted would
        // be noticed.
        const QList<SafeFolder> folders = {
            {3, QStringLiteral("Zeugnisse")}, {1, QStringLiteral("Ärztliches")}, {2, QString()}};
        SafeDocument utc = document(20, QStringLiteral("b.txt"));
        // One microsecond before the new year: rounding up at any place would move the time into
        // 2024.
        utc.createdAt = {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), 999};
        // Larger than 32 bits can hold, so a size narrowed to int on the way would come back
        // changed.
        utc.fileSize = 7'000'000'000;
        utc.mimeType = QStringLiteral("text/plain");
        utc.description = QString();
        utc.folderId = 9;
        utc.visibility = QStringLiteral("admin");
        utc.hasPassword = true;
        const QList<SafeDocument> documents = {utc, document(4, QStringLiteral("a.txt")),
                                               document(-1, QStringLiteral("😀.pdf"))};

        awaitTask(store.cacheFolderContents(9, folders, documents));
        const CachedListing listing = awaitTask(store.loadCachedFolderContents(9));

        QCOMPARE(listing.folders, folders);
        QCOMPARE(listing.docs, documents);
    }

    void laterListingReplacesTheEarlierOne()
    {
        LocalStore store(freshOptions());
        awaitTask(store.cacheFolderContents(std::nullopt, {{1, QStringLiteral("A")}},
                                            {document(2, QStringLiteral("x"))}));
        // Storing two empty lists is a real write that replaces the listing; merging with the
        // earlier one would leave folder 1 and document 2 behind.
        awaitTask(store.cacheFolderContents(std::nullopt, {}, {}));

        const CachedListing listing = awaitTask(store.loadCachedFolderContents(std::nullopt));
        QVERIFY(listing.folders.isEmpty());
        QVERIFY(listing.docs.isEmpty());
    }

    void folderWithoutListingLoadsEmpty()
    {
        LocalStore store(freshOptions());
        // Folder 2 is an entry in folder 1's listing but has no listing of its own. Loading it
        // gives empty lists and no exception.
        awaitTask(store.cacheFolderContents(1, {{2, QStringLiteral("B")}}, {}));
        const CachedListing listing = awaitTask(store.loadCachedFolderContents(2));
        QVERIFY(listing.folders.isEmpty());
        QVERIFY(listing.docs.isEmpty());
    }

    void storedListings_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("failure"); // kind of failure, "" for none
        // The counts are compared only in rows that expect no failure; the zeros in failing rows
        // are placeholders.
        QTest::addColumn<int>("folderCount");
        QTest::addColumn<int>("documentCount");

        QTest::newRow("members in other order")
            << R"({"dokumente":[{"id":1,"name":"a"}],"ordner":[{"id":2,"name":"b"}]})"
            << "" << 1 << 1;
        QTest::newRow("members null") << R"({"ordner":null,"dokumente":null})"
                                      << "" << 0 << 0;
        QTest::newRow("members absent") << R"({})"
                                        << "" << 0 << 0;
        QTest::newRow("unknown members ignored")
            << R"({"ordner":[{"id":2,"name":"b","farbe":"rot"}],"mehr":1})"
            << "" << 1 << 0;

        QTest::newRow("not JSON") << R"({"ordner":[)"
                                  << "storage" << 0 << 0;
        QTest::newRow("empty text") << ""
                                    << "storage" << 0 << 0;
        QTest::newRow("array") << R"([])"
                               << "storage" << 0 << 0;
        QTest::newRow("text") << R"("ordner")"
                              << "storage" << 0 << 0;
        QTest::newRow("ordner an object") << R"({"ordner":{}})"
                                          << "storage" << 0 << 0;
        // "ordner" is absent here, which the rows above accept, so the failure comes from
        // "dokumente" alone.
        QTest::newRow("dokumente a number") << R"({"dokumente":3})"
                                            << "storage" << 0 << 0;
        QTest::newRow("folder not an object") << R"({"ordner":[[1,"a"]]})"
                                              << "storage" << 0 << 0;
        QTest::newRow("document not an object") << R"({"dokumente":[null]})"
                                                << "storage" << 0 << 0;
        // A number written as text is refused, not converted.
        QTest::newRow("folder id as text") << R"({"ordner":[{"id":"2","name":"b"}]})"
                                           << "storage" << 0 << 0;
        QTest::newRow("folder without name") << R"({"ordner":[{"id":2}]})"
                                             << "storage" << 0 << 0;
        QTest::newRow("document without id") << R"({"dokumente":[{"name":"a"}]})"
                                             << "storage" << 0 << 0;
        // One bad entry fails the whole load: the valid folder and document before it do not come
        // back as a partial listing.
        QTest::newRow("bad document after good ones")
            << R"({"ordner":[{"id":2,"name":"b"}],"dokumente":[{"id":1,"name":"a"},{"id":3,"name":4}]})"
            << "storage" << 0 << 0;
    }

    void storedListings()
    {
        QFETCH(QString, stored);
        QFETCH(QString, failure);
        QFETCH(int, folderCount);
        QFETCH(int, documentCount);
        const LocalStoreOptions options = freshOptions();
        // Writes the text straight into the preferences, past cacheFolderContents, to get content
        // the store would not produce itself.
        putPreference(options, LocalStore::cacheKey(5), stored);
        LocalStore store(options);

        const Failure outcome = failureOf(store.loadCachedFolderContents(5));
        QCOMPARE(outcome.kind, failure);
        // Damage to the local copy is never blamed on the server.
        if (!failure.isEmpty())
            QVERIFY2(outcome.text.startsWith(u"Ungültige Daten im Offline-Speicher: "),
                     qPrintable(outcome.text));
        if (failure.isEmpty()) {
            // failureOf hands back only the failure, so the listing has to be loaded a second time
            // to count its entries.
            const CachedListing listing = awaitTask(store.loadCachedFolderContents(5));
            QCOMPARE(listing.folders.size(), folderCount);
            QCOMPARE(listing.docs.size(), documentCount);
        }
    }

    void storedListingFailureIsReadable()
    {
        const LocalStoreOptions options = freshOptions();
        putPreference(options, LocalStore::cacheKey(std::nullopt),
                      QStringLiteral(R"({"ordner":7})"));
        const Failure failure =
            failureOf(LocalStore(options).loadCachedFolderContents(std::nullopt));
        // Pins the whole message, including the name of the damaged member, where the table above
        // checks just its beginning.
        QCOMPARE(failure.text,
                 QStringLiteral("Ungültige Daten im Offline-Speicher: \"ordner\" ist keine Liste."));
    }
};

// Supplies a main with a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(ListingCacheTest)
#include "test_listing_cache.moc"
