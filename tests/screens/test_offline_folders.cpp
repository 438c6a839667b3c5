// Keeping a folder offline: every document fetched as a copy (sub-folders on
// request, password-protected ones skipped and counted), the choice kept, each
// later visit online brought in step with the server, "Abbrechen" and
// "Offline-Kopien entfernen".

#include "documents_test_util.h"
#include "scripted_server.h"

#include "screens/documents/offline_folder_flow.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <map>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// One document on the server. The length of content is reported as its size, and the bytes are
// served as the download.
struct Doc {
    qint64 id;
    QString name;
    QByteArray content;
    bool password = false;
};

// A small server of folders and documents that the test changes between
// visits. Root holds folder 5 ("Akten"); 5 holds folder 6 ("Alt").
struct Tree {
    std::map<qint64, QList<Doc>> docs;           // folder id -> documents
    std::map<qint64, QList<FolderFixture>> sub;  // folder id (0: root) -> folders
    // Downloads are recorded but get no answer, which keeps them running until the test cancels.
    bool holdDownloads = false;
    qint64 broken = 0; // this document's download breaks off halfway

    // Builds the answer for one folder from the current maps. A folder missing from either map
    // gets an empty list and not an error, so "Alt" needs no entry in sub.
    QByteArray listing(qint64 folder) const
    {
        Json ordner = Json::array();
        if (const auto it = sub.find(folder); it != sub.end())
            for (const FolderFixture &f : it->second)
                ordner.push_back(Json{{"id", f.id}, {"name", f.name.toStdString()}});
        Json dokumente = Json::array();
        if (const auto it = docs.find(folder); it != docs.end())
            for (const Doc &d : it->second) {
                Json object = documentJson({d.id, d.name, QStringLiteral("application/pdf"), d.password});
                // The size follows the content, so a test announces a changed document simply by
                // giving it content of another length.
                object["file_size"] = d.content.size();
                dokumente.push_back(object);
            }
        const Json data{{"ordner", ordner}, {"dokumente", dokumente}};
        return QByteArray::fromStdString(Json{{"ok", true}, {"data", data}}.dump());
    }

    // Searches all folders, since a download names only the document. The pointer refers into the
    // lists and holds until they are changed; nullptr leads to a 404.
    const Doc *find(qint64 id) const
    {
        for (const auto &[folder, list] : docs)
            for (const Doc &d : list)
                if (d.id == id)
                    return &d;
        return nullptr;
    }

    // Answers a request from the tree as it is at that moment: downloads first, then listings, and
    // 500 for any other path, so that an unexpected call shows as an error and not as an empty
    // folder.
    QByteArray answer(const RecordedRequest &request) const
    {
        const QUrl url(QString::fromUtf8(request.target));
        static const QRegularExpression download(QStringLiteral("^/mobile/dokumente/(\\d+)/download$"));
        if (const auto match = download.match(url.path()); match.hasMatch()) {
            const Doc *doc = find(match.captured(1).toLongLong());
            if (!doc)
                return ScriptedServer::rawResponse(404, R"({"ok":false})", "application/json");
            if (holdDownloads)
                return QByteArray(); // never answered: the test cancels
            if (doc->id == broken) {
                // The complete response is built first and then cut at the end. With 2000 bytes of
                // content the last 1000 are missing, while the head still describes the whole.
                QByteArray head = ScriptedServer::rawResponse(200, doc->content, "application/pdf");
                return head.left(head.size() - doc->content.size() / 2);
            }
            return ScriptedServer::rawResponse(200, doc->content, "application/pdf");
        }
        if (url.path() == u"/mobile/dokumente") {
            // A missing folder_id gives an empty text, which converts to 0, the key of the root
            // folder.
            const QString folder = QUrlQuery(url).queryItemValue(QStringLiteral("folder_id"));
            return ScriptedServer::rawResponse(200, listing(folder.toLongLong()), "application/json");
        }
        return ScriptedServer::rawResponse(500, "{}", "application/json");
    }
};

// Counts downloads that were asked for, answered or not, because it reads the recorded requests.
// cancelStopsEveryFetch() relies on that while answers are held back.
int downloadsAsked(const ScriptedServer &server)
{
    int n = 0;
    for (const RecordedRequest &request : server.requests())
        n += request.target.endsWith("/download");
    return n;
}

// Compares the whole target, so the count for one id does not include others that merely contain
// its digits.
int downloadsOf(const ScriptedServer &server, qint64 id)
{
    const QByteArray target = "/mobile/dokumente/" + QByteArray::number(id) + "/download";
    int n = 0;
    for (const RecordedRequest &request : server.requests())
        n += request.target == target;
    return n;
}

} // namespace

// The screen opens at the root, where "Akten" (folder 5) is the only card. The 0 passed to
// keepOffline() and removeOfflineCopies() is therefore its row in the listing, not a folder id.
class OfflineFoldersTest : public QObject {
    Q_OBJECT

private:
    // The server's handler reads this at each request, so a change made between visits is visible
    // from the next request on.
    Tree tree;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<Screen> screen;

    // Builds the record from the same fields that listing() sends, so that the store is asked
    // about the document just as the screen got to know it.
    SafeDocument record(const Doc &doc) const
    {
        Json object = documentJson({doc.id, doc.name, QStringLiteral("application/pdf"), doc.password});
        object["file_size"] = doc.content.size();
        return SafeDocument::fromJson(object);
    }
    bool hasCopy(const Doc &doc) { return awaitTask(screen->store().isDownloaded(record(doc))); }
    QByteArray copyOf(const Doc &doc)
    {
        return readFile(awaitTask(screen->store().offlineFilePath(record(doc))));
    }
    // Waits for the listing and for the offline run, since the screen can be idle while copies are
    // still being fetched. It returns at once when neither is active.
    bool settled()
    {
        return QTest::qWaitFor(
            [&] { return !screen->state->busy() && !screen->state->offlineFolders()->active(); },
            kWait);
    }

private slots:
    void init()
    {
        // Resets the whole tree, including holdDownloads and broken, so that no test inherits them
        // from the one before.
        tree = {};
        tree.sub[0] = {{5, QStringLiteral("Akten")}};
        tree.sub[5] = {{6, QStringLiteral("Alt")}};
        tree.docs[5] = {{51, QStringLiteral("a.pdf"), "AAAA"},
                        {52, QStringLiteral("b.pdf"), "BBBBBB"},
                        {53, QStringLiteral("geheim.pdf"), "SSS", true}};
        tree.docs[6] = {{61, QStringLiteral("alt.pdf"), "OLD"}};
        server = std::make_unique<ScriptedServer>();
        // The handler has to be in place before the screen opens, as opening already asks for the
        // root listing.
        server->setHandler([this](const RecordedRequest &request) { return tree.answer(request); });
        screen = std::make_unique<Screen>();
        screen->open(server->baseUrl());
        QVERIFY(screen->settle());
    }

    void cleanup()
    {
        // The screen goes first: it may still have requests open to the server.
        screen.reset();
        server.reset();
    }

    void makeAvailable_data()
    {
        QTest::addColumn<bool>("withSubfolders");
        QTest::newRow("folder alone") << false;
        QTest::newRow("with its sub-folders") << true;
    }

    void makeAvailable()
    {
        QFETCH(bool, withSubfolders);
        screen->state->keepOffline(0, withSubfolders);
        QVERIFY(settled());

        QCOMPARE(copyOf(tree.docs[5][0]), QByteArray("AAAA"));
        QCOMPARE(copyOf(tree.docs[5][1]), QByteArray("BBBBBB"));
        QVERIFY(!hasCopy(tree.docs[5][2]));
        // The protected document is not even asked for; it is skipped on the strength of the
        // listing alone.
        QCOMPARE(downloadsOf(*server, 53), 0);
        QCOMPARE(hasCopy(tree.docs[6][0]), withSubfolders);
        // Documents 51 and 52 make 2, and 61 in the sub-folder makes 3. The protected 53 is
        // counted apart in both rows.
        QCOMPARE(screen->port.notices,
                 QStringList{QStringLiteral("„Akten“ ist offline verfügbar: %1 Dokumente, 1 "
                                            "passwortgeschützt übersprungen.")
                                 .arg(withSubfolders ? 3 : 2)});
        // The card says so, to the eye and to screen readers.
        const QModelIndex card = screen->state->listing()->index(0);
        QVERIFY(card.data(ListingModel::KeptOfflineRole).toBool());
        QCOMPARE(card.data(ListingModel::AccessibleNameRole).toString(),
                 QStringLiteral("Akten, Ordner, offline verfügbar"));
        // The listings are kept too: the folder can be walked offline.
        QCOMPARE(awaitTask(screen->store().loadCachedFolderContents(5)).docs.size(), 3);
        const QHash<qint64, bool> kept = awaitTask(screen->store().foldersKeptOffline());
        // The choice is stored once, for folder 5, with the flag for its sub-folders. Folder 6
        // gets no entry of its own.
        QCOMPARE(kept, (QHash<qint64, bool>{{5, withSubfolders}}));
    }

    // A later visit online: a removed document's copy goes, a new one and one
    // of another size are fetched, an unchanged one is not asked for again.
    void oneDocumentIsCountedInTheSingular()
    {
        // Leaves a single unprotected document, so the notice has the singular and no part about
        // skipped ones.
        tree.docs[5] = {{51, QStringLiteral("a.pdf"), "AAAA"}};
        screen->state->keepOffline(0, false);
        QVERIFY(settled());
        QCOMPARE(screen->port.notices,
                 QStringList{QStringLiteral("„Akten“ ist offline verfügbar: 1 Dokument.")});
    }

    void laterVisitKeepsInStep()
    {
        screen->state->keepOffline(0, true);
        QVERIFY(settled());
        // Copied before the list changes, because the record is still needed to ask for the copy
        // of a document the server no longer has.
        const Doc removed = tree.docs[5][0];
        tree.docs[5].removeFirst();
        // After removeFirst(), index 0 is b.pdf (52). Its size goes from 6 to 8 bytes, which marks
        // it as changed; with the new document the list is 52, 53, 54.
        tree.docs[5][0].content = "BBBBBBBB"; // b.pdf, new size
        tree.docs[5].append({54, QStringLiteral("neu.pdf"), "NEU"});
        tree.docs[6][0].content = "OLD"; // the same

        screen->port.notices.clear();
        awaitTask(screen->state->openFolder(SafeFolder{5, QStringLiteral("Akten")}));
        QVERIFY(settled());
        QVERIFY(!hasCopy(removed));
        QCOMPARE(copyOf(tree.docs[5][0]), QByteArray("BBBBBBBB"));
        QCOMPARE(copyOf(tree.docs[5][2]), QByteArray("NEU"));
        // Once for the first run and once for the new size.
        QCOMPARE(downloadsOf(*server, 52), 2);
        QCOMPARE(downloadsOf(*server, 54), 1);
        // A visit that went well says nothing.
        QVERIFY(screen->port.notices.isEmpty());

        // The sub-folder is kept with its parent.
        tree.docs[6].append({62, QStringLiteral("alt2.pdf"), "O2"});
        awaitTask(screen->state->openFolder(SafeFolder{6, QStringLiteral("Alt")}));
        QVERIFY(settled());
        QCOMPARE(copyOf(tree.docs[6][1]), QByteArray("O2"));
        // Still one download after two visits that covered folder 6, because the size of 61 did
        // not change.
        QCOMPARE(downloadsOf(*server, 61), 1);
    }

    void cancelLeavesNoPartialCopy()
    {
        tree.holdDownloads = true;
        screen->state->keepOffline(0, false);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return screen->state->offlineFolders()->statusText().contains(u"von 2 Dokumenten");
            },
            kWait));
        QVERIFY(server->waitForRequests(server->requests().size() + 1));
        screen->state->offlineFolders()->cancel();
        QVERIFY(settled());
        QCOMPARE(screen->port.notices,
                 QStringList{QStringLiteral("Offline verfügbar machen abgebrochen.")});
        QVERIFY(!hasCopy(tree.docs[5][0]));
        QVERIFY(!hasCopy(tree.docs[5][1]));
        // The folder is taken from the path the store would use for the copy, so the test need not
        // know where copies are kept.
        const QString folder = QFileInfo(awaitTask(
                                             screen->store().offlineFilePath(record(tree.docs[5][0]))))
                                   .absolutePath();
        QTest::qWait(200); // the storage thread removes the unfinished file
        // Hidden files are listed too, so that an unfinished file with a leading dot would be
        // found.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Several documents are fetched at once: "Abbrechen" stops every one of
    // them, leaves no unfinished file, and an older copy stays as it was.
    void cancelStopsEveryFetch()
    {
        // A first complete run leaves copies of 51 and 52, which the cancelled second run must not
        // damage.
        screen->state->keepOffline(0, false);
        QVERIFY(settled());
        // A copy by value keeps the old size of 4 bytes, since the entry in the tree is changed
        // below.
        const Doc older = tree.docs[5][0];
        for (qint64 id = 54; id <= 58; ++id)
            tree.docs[5].append({id, QStringLiteral("d%1.pdf").arg(id), QByteArray(1000, 'x')});
        // The new size, 8 instead of 4, makes this document due for fetching again, so its
        // existing copy is at stake when the run is cancelled.
        tree.docs[5][0].content = "AAAAAAAA"; // a.pdf, new size
        tree.holdDownloads = true;
        screen->port.notices.clear();

        const int before = downloadsAsked(*server);
        screen->state->keepOffline(0, false);
        // No download is answered, so fetching one after the other would stop at the first
        // request. Two open requests show that several run at once.
        QVERIFY(QTest::qWaitFor([&] { return downloadsAsked(*server) >= before + 2; }, kWait));
        screen->state->offlineFolders()->cancel();
        QVERIFY(settled());
        QCOMPARE(screen->port.notices,
                 QStringList{QStringLiteral("Offline verfügbar machen abgebrochen.")});
        // The old bytes are still there: a new download may replace a copy only once it is
        // complete.
        QCOMPARE(copyOf(older), QByteArray("AAAA"));
        // Starts at 3 to pass over 51 and 52, which have older copies, and the protected 53.
        for (qsizetype i = 3; i < tree.docs[5].size(); ++i)
            QVERIFY(!hasCopy(tree.docs[5][i]));
        const QString folder =
            QFileInfo(awaitTask(screen->store().offlineFilePath(record(older)))).absolutePath();
        // The storage thread removes the unfinished files: only the two
        // older copies stay.
        const QStringList kept{QStringLiteral("51_a.pdf"), QStringLiteral("52_b.pdf")};
        QVERIFY(QTest::qWaitFor(
            [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden) == kept; }, kWait));
    }

    // One download among those running at the same time breaks off: it is
    // counted, leaves no copy, and the others still become copies.
    void oneFailureAmongSeveral()
    {
        // Each document is filled with a letter of its own (54 % 26 is 2, so 54 gets 'c', 55 'd'
        // and so on). If downloads running side by side mixed up their data, the comparison at the
        // end would show it.
        for (qint64 id = 54; id <= 57; ++id)
            tree.docs[5].append(
                {id, QStringLiteral("d%1.pdf").arg(id), QByteArray(2000, char('a' + id % 26))});
        tree.broken = 55;
        screen->state->keepOffline(0, false);
        QVERIFY(settled());
        // Copied are 51, 52, 54, 56 and 57, which makes 5; 53 is skipped and 55 fails. The failure
        // does not stop the run or turn the notice into an error.
        QCOMPARE(screen->port.notices,
                 QStringList{QStringLiteral("„Akten“ ist offline verfügbar: 5 Dokumente, 1 "
                                            "passwortgeschützt übersprungen, 1 fehlgeschlagen.")});
        for (const Doc &doc : std::as_const(tree.docs[5])) {
            if (doc.password || doc.id == tree.broken)
                QVERIFY(!hasCopy(doc));
            else
                QCOMPARE(copyOf(doc), doc.content);
        }
    }

    void removeCopies()
    {
        screen->state->keepOffline(0, true);
        QVERIFY(settled());
        screen->port.notices.clear();
        screen->state->removeOfflineCopies(0);
        // The notice marks the end of the removal, so the test waits for it before it looks at the
        // copies.
        QVERIFY(QTest::qWaitFor([&] { return !screen->port.notices.isEmpty(); }, kWait));
        QCOMPARE(screen->port.notices,
                 QStringList{QStringLiteral("Offline-Kopien von „Akten“ entfernt.")});
        QVERIFY(!hasCopy(tree.docs[5][0]));
        QVERIFY(!hasCopy(tree.docs[6][0]));
        // The choice has to go along with the files; if it stayed, the next visit online would
        // fetch the copies again.
        QVERIFY(awaitTask(screen->store().foldersKeptOffline()).isEmpty());
        QVERIFY(!screen->state->listing()->index(0).data(ListingModel::KeptOfflineRole).toBool());
    }
};

QTEST_GUILESS_MAIN(OfflineFoldersTest)
#include "test_offline_folders.moc"
