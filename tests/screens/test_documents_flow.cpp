// The main screen's listing flows, headless: the state object against local
// servers, the real LocalStore and a scripted UI port.

#include "documents_test_util.h"
#include "scripted_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// One folder and no documents, so a screen that shows it counts "1 Eintrag".
const QByteArray kVertraege = listingJson({{1, QStringLiteral("Verträge")}}, {});
// Two folders and one document, three entries in all. The filter test counts on the three and on
// two of the names containing "vertr" in different case.
const QByteArray kMixed =
    listingJson({{1, QStringLiteral("Verträge")}, {2, QStringLiteral("Rechnungen")}},
                {{10, QStringLiteral("vertrag_alt.pdf")}});

// Wraps listing data as a successful answer for the rows that go through enqueue, where status and
// body are given separately. The data is pasted in unescaped, so it has to be valid JSON already.
QByteArray envelope(const QByteArray &data)
{
    return R"({"ok":true,"data":)" + data + "}";
}

} // namespace

// Each test builds its own server and Screen, so no cache or queued answer carries over from one
// row to the next. Answers are queued before the action that asks for them, and settle() or a
// bounded wait comes before the checks.
class DocumentsFlowTest : public QObject {
    Q_OBJECT

private slots:
    // The first load of the root level: the server's listing, or the cached
    // one with the offline mark, or the failure under the crossed-out cloud.
    void firstLoad_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("cached"); // stored listing text, "" for none
        QTest::addColumn<QString>("listState");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("error"); // "*" for any non-empty text
        QTest::addColumn<QStringList>("names");

        const QByteArray json = "application/json";
        const QString offline = QStringLiteral("Offline · zuletzt bekannter Stand");
        // The cache text is the bare listing, without the ok/data envelope the server puts around
        // it. Its single folder "Alt" appears in no server answer, so seeing that name proves the
        // cache was used.
        const QString cachedOne =
            QStringLiteral(R"({"ordner":[{"id":3,"name":"Alt"}],"dokumente":[]})");

        QTest::newRow("server listing")
            << 200 << envelope(kVertraege) << json << QString() << "list"
            << "1 Eintrag"
            << "" << QStringList{"Verträge"};
        // Data without either list counts as an empty folder, not as malformed. The cached "Alt"
        // must not show up here: a successful answer replaces the cache even when it holds
        // nothing.
        QTest::newRow("empty folder") << 200 << envelope("{}") << json << cachedOne << "empty"
                                      << "0 Einträge"
                                      << "" << QStringList{};
        // With no folders the documents alone make up the count, and two of them need the plural
        // "Einträge".
        QTest::newRow("documents only")
            << 200 << envelope(listingJson({}, {{7, "a.pdf"}, {8, "b.pdf"}})) << json << QString()
            << "list"
            << "2 Einträge"
            << "" << QStringList{"a.pdf", "b.pdf"};
        // The "ok" in the body decides, not the HTTP status: a 500 around a good envelope still
        // shows the listing.
        QTest::newRow("success despite status 500")
            << 500 << envelope(kVertraege) << json << QString() << "list"
            << "1 Eintrag"
            << "" << QStringList{"Verträge"};
        // The text for a failed connection is not pinned down, so the row asks only that there is
        // one.
        QTest::newRow("unreachable, nothing cached")
            << 0 << QByteArray() << json << QString() << "error" << offline << "*" << QStringList{};
        QTest::newRow("unreachable, cached") << 0 << QByteArray() << json << cachedOne << "list"
                                             << offline << "" << QStringList{"Alt"};
        // A body that is not the JSON envelope gives a generic text with the status in it, here
        // 502.
        QTest::newRow("proxy page, nothing cached")
            << 502 << QByteArray("<html>Bad Gateway</html>") << QByteArray("text/html") << QString()
            << "error" << offline << "Ungueltige Antwort vom Server (502)." << QStringList{};
        // With an envelope that says no, the server's own sentence is shown instead of the generic
        // one.
        QTest::newRow("refusal, nothing cached")
            << 403 << QByteArray(R"({"ok":false,"error":"Kein Zugriff auf diesen Ordner."})")
            << json << QString() << "error" << offline << "Kein Zugriff auf diesen Ordner."
            << QStringList{};
        // A 401 also falls back to the cached listing, but the subtitle names the expired sign-in
        // instead of the offline mark, and the error stays empty because there is something to
        // show.
        QTest::newRow("sign-in refused, cached")
            << 401 << QByteArray(R"({"ok":false,"error":"Nicht angemeldet."})") << json << cachedOne
            << "list"
            << "Anmeldung abgelaufen"
            << "" << QStringList{"Alt"};
        // The id arrives as the string "7". It is not converted to a number: one bad record fails
        // the whole listing, and the message names the field.
        QTest::newRow("malformed record, nothing cached")
            << 200 << envelope(R"({"dokumente":[{"id":"7","original_filename":"a"}]})") << json
            << QString() << "error" << offline
            << "Ungültige Serverdaten: \"id\" fehlt oder ist keine ganze Zahl." << QStringList{};
        // A cached listing without entries gives the user nothing to see, so the state is "error"
        // and not "empty", though the subtitle still carries the offline mark.
        QTest::newRow("cached empty listing shows the failure")
            << 0 << QByteArray() << json << QStringLiteral(R"({"ordner":[],"dokumente":[]})")
            << "error" << offline << "*" << QStringList{};
        // The cached id is a string, so the fallback fails as well. The message is then about the
        // offline storage, not the connection, and the subtitle is a plain count since no known
        // state is being shown.
        QTest::newRow("damaged cache, unreachable")
            << 0 << QByteArray() << json << QStringLiteral(R"({"ordner":[{"id":"x"}]})") << "error"
            << "0 Einträge"
            << "Ungültige Daten im Offline-Speicher: \"id\" fehlt oder ist keine ganze Zahl."
            << QStringList{};
    }

    void firstLoad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, cached);
        QFETCH(QString, listState);
        QFETCH(QString, subtitle);
        QFETCH(QString, error);
        QFETCH(QStringList, names);

        ScriptedServer server;
        Screen screen;
        // The text goes into the preferences before the screen opens, because the first load may
        // turn to the cache as soon as the server fails. The root level's key is the one made from
        // nullopt.
        if (!cached.isEmpty())
            putPreference(screen.options, LocalStore::cacheKey(std::nullopt), cached);
        if (status)
            server.enqueue(status, body, contentType);
        // Status 0 uses an address with a closed port, so the connection itself fails; the
        // scripted server is then left without a request.
        screen.open(status ? server.baseUrl() : closedPortAddress());
        // Checked before settle() lets the load finish: the screen has to say "loading" from the
        // start.
        QCOMPARE(screen.state->listState(), QStringLiteral("loading"));
        QVERIFY(screen.settle());

        QCOMPARE(screen.state->listState(), listState);
        QCOMPARE(screen.state->subtitle(), subtitle);
        if (error == u"*")
            QVERIFY(!screen.state->error().isEmpty());
        else
            QCOMPARE(screen.state->error(), error);
        QCOMPARE(screen.shownNames(), names);
        QCOMPARE(screen.state->title(), QStringLiteral("Dokumente"));
        // A failed load is told in the listing's place or its subtitle, never as a notice on top.
        QVERIFY(screen.port.notices.isEmpty());
        // In the unreachable rows the request list is empty and first() would have nothing to
        // return.
        if (status)
            QCOMPARE(server.requests().first().target,
                     QByteArray("/mobile/dokumente?limit=200&offset=0"));

        // A listing from the server is what the cache holds afterwards.
        const bool fromServer = subtitle.endsWith(u"Eintrag") || subtitle.endsWith(u"Einträge");
        // A subtitle that ends in a count comes from a server answer, except in the damaged cache
        // row, which also reads "0 Einträge"; the list state rules that one out.
        if (fromServer && listState != u"error") {
            const CachedListing stored =
                awaitTask(screen.store().loadCachedFolderContents(std::nullopt));
            // Only the number of entries is compared. For the empty folder it is 0, which shows
            // that the earlier cached entry was overwritten.
            QCOMPARE(stored.size(), qsizetype(names.size()));
        }
    }

    // A folder of more than one page is asked for page by page and shown
    // whole; folders that come again on every page are shown once.
    void largeFolder_data()
    {
        QTest::addColumn<QList<QByteArray>>("pages"); // "" for a failure
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("notice");

        // Three folders and 197 documents make exactly 200 entries, the page limit, so the first
        // page looks full and a second one is needed.
        const QList<FolderFixture> folders = {{1, "A"}, {2, "B"}, {3, "C"}};
        const QByteArray first = listingJson(folders, documents(100, 197));
        // The ids continue where the first page ended: 100 to 296, then 297 to 349. Together that
        // is 3 + 197 + 53 = 253 entries, with the repeated folders counted once.
        const QByteArray second = listingJson(folders, documents(297, 53));
        QTest::newRow("two pages") << QList<QByteArray>{first, second} << 2 << 253 << true << "";
        // Without a total, a full page cannot be told from the last one, so a second request is
        // made and brings nothing.
        QTest::newRow("exactly one full page")
            << QList<QByteArray>{listingJson({}, documents(1, 200)), listingJson({}, {})} << 2
            << 200 << true << "";
        // The second answer repeats the first. As it adds no new entry, the load has to stop after
        // two requests with 200 shown, and neither ask forever nor show entries twice.
        QTest::newRow("server ignores the offset")
            << QList<QByteArray>{first, first} << 2 << 200 << true << "";
        // The count the server gives saves asking for a page it knows is empty.
        const auto withTotal = [](const QByteArray &listing, int total) {
            // Adds the field to a finished listing, leaving the folders and documents as they
            // were.
            Json data = Json::parse(listing.toStdString());
            data["total"] = total;
            return QByteArray::fromStdString(data.dump());
        };
        // The total counts documents only. The page holds 200 entries but its 197 documents
        // already reach the total, so one request is enough.
        QTest::newRow("total: all on the first page")
            << QList<QByteArray>{withTotal(listingJson(folders, documents(1, 197)), 197)} << 1
            << 200 << true << "";
        QTest::newRow("total: exactly one full page")
            << QList<QByteArray>{withTotal(listingJson({}, documents(1, 200)), 200)} << 1 << 200
            << true << "";
        // 197 of 250 documents are there after the first page, so the second is fetched; its 53
        // complete the total and no third is asked for.
        QTest::newRow("total: more to come")
            << QList<QByteArray>{withTotal(first, 250), withTotal(second, 250)} << 2 << 253 << true
            << "";
        // The first page stays on screen, but an incomplete listing must not replace the cached
        // one, and a notice says that entries are missing.
        QTest::newRow("second page fails")
            << QList<QByteArray>{first, QByteArray()} << 2 << 200 << false
            << "Nicht alle Einträge konnten geladen werden: Ungueltige Antwort vom Server (500).";
    }

    void largeFolder()
    {
        QFETCH(QList<QByteArray>, pages);
        QFETCH(int, requests);
        QFETCH(int, shown);
        QFETCH(bool, cached);
        QFETCH(QString, notice);

        ScriptedServer server;
        // This empty answer is for the root level that open() loads. The folder's pages are queued
        // only after that load has settled, or the root would take the first of them.
        server.enqueueOk(listingJson({}, {}));
        Screen screen;
        // One entry stored beforehand for folder 17. At the end a size of 1 means it was kept, and
        // the shown number means it was replaced.
        const QString earlier =
            QStringLiteral(R"({"ordner":[{"id":9,"name":"Vorher"}],"dokumente":[]})");
        putPreference(screen.options, LocalStore::cacheKey(17), earlier);
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (pages[i].isEmpty())
                server.enqueue(500, "<html>Fehler</html>", "text/html");
            else
                server.enqueueOk(pages[i]);
        }
        // The root load has already been recorded, so the folder's requests are counted and
        // indexed from here.
        const int before = server.requests().size();
        auto open = screen.state->openFolder(SafeFolder{17, QStringLiteral("Belege")});
        awaitTask(std::move(open));
        QVERIFY(screen.settle());

        QCOMPARE(server.requests().size() - before, requests);
        QCOMPARE(server.requests()[before].target,
                 QByteArray("/mobile/dokumente?limit=200&offset=0&folder_id=17"));
        // The offset moves on by the page limit, not by the documents received: it is 200 even
        // after a page with 197 documents and three folders.
        if (requests > 1)
            QCOMPARE(server.requests()[before + 1].target,
                     QByteArray("/mobile/dokumente?limit=200&offset=200&folder_id=17"));
        QCOMPARE(screen.state->listing()->totalCount(), shown);
        // A failed later page does not turn the listing into an offline one, since what is shown
        // did come from the server.
        QVERIFY(!screen.state->offline());
        QCOMPARE(screen.port.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        const CachedListing stored = awaitTask(screen.store().loadCachedFolderContents(17));
        QCOMPARE(stored.size(), cached ? qsizetype(shown) : qsizetype(1));
    }

    // Loads overtaken by later ones, or of a folder that is no longer
    // current, refresh the cache but never what is shown; the loading flag
    // ends with the newest load.
    void staleLoads_data()
    {
        // The two orders in which the answers to the overtaken and the newest load can arrive;
        // both have to end with the same screen.
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("answers in order") << false;
        QTest::newRow("newest answer first") << true;
    }

    void staleLoads()
    {
        QFETCH(bool, newestFirst);
        ScriptedServer server;
        // Requests without a queued answer are held open, so the test picks by index which one is
        // answered and when.
        server.holdUnscripted();
        Screen screen;
        screen.open(server.baseUrl());
        QVERIFY(server.waitForRequests(1));
        server.answerOk(0, kMixed);
        QVERIFY(screen.settle());

        // Into "Verträge", then straight back up before its answer came.
        screen.state->activate(0);
        // The title changes at once, ahead of the folder's answer.
        QCOMPARE(screen.state->title(), QStringLiteral("Verträge"));
        QCOMPARE(screen.shownNames().size(), 3); // the old level stays until an answer
        QVERIFY(server.waitForRequests(2));
        // Going up works once and reports true; at the root there is nowhere to go, so the second
        // call returns false and must not send a request.
        QVERIFY(screen.state->goUp());
        QVERIFY(!screen.state->goUp());
        QVERIFY(server.waitForRequests(3));
        // Fixes which index is which for the answers below: 1 is the folder that was left, 2 the
        // newest load of the root level.
        QCOMPARE(server.requests()[1].target, QByteArray("/mobile/dokumente?limit=200&offset=0&folder_id=1"));
        QCOMPARE(server.requests()[2].target, QByteArray("/mobile/dokumente?limit=200&offset=0"));

        // An overtaken load still runs (busy) until its cache write, but the
        // listing is done with the newest.
        const auto listed = [&] {
            // Waits for the loading flag only. settle() would not do here, as the overtaken
            // request is still held.
            return QTest::qWaitFor([&] { return !screen.state->loading(); }, kWait);
        };
        const QByteArray insideVertraege =
            listingJson({}, {{20, QStringLiteral("Mietvertrag.pdf")}});
        const QByteArray rootNow = listingJson({{1, QStringLiteral("Verträge")}}, {});
        // With the newest answered first, loading ends while the folder's request is still open,
        // and busy shows that it is still running.
        if (newestFirst) {
            server.answerOk(2, rootNow);
            QVERIFY(listed());
            QVERIFY(screen.state->busy());
            server.answerOk(1, insideVertraege);
        } else {
            server.answerOk(1, insideVertraege);
            // Nothing observable tells that an overtaken answer was dropped, so a fixed pause
            // gives it time to arrive before loading is checked to be still on.
            QTest::qWait(200);
            QVERIFY(screen.state->loading());
            server.answerOk(2, rootNow);
            QVERIFY(listed());
        }
        // Let the late answer arrive and be dropped.
        QVERIFY(QTest::qWaitFor(
            [&] { return awaitTask(screen.store().loadCachedFolderContents(1)).size() == 1; },
            kWait));
        // The folder's cache now holds its one document, so its answer has been handled, yet the
        // title and names are still those of the root level.
        QCOMPARE(screen.state->title(), QStringLiteral("Dokumente"));
        QCOMPARE(screen.shownNames(), QStringList{"Verträge"});
        // Nothing may be left running, so that the next two refreshes are requests 3 and 4.
        QVERIFY(screen.settle());

        // Two refreshes of the same folder: the later one wins.
        screen.state->refresh();
        QVERIFY(server.waitForRequests(4));
        screen.state->refresh();
        QVERIFY(server.waitForRequests(5));
        // The later refresh is answered first and the earlier one after it, so a screen that
        // simply took the last answer to arrive would end up with "alt.pdf".
        server.answerOk(4, listingJson({}, {{30, QStringLiteral("neu.pdf")}}));
        QVERIFY(listed());
        server.answerOk(3, listingJson({}, {{31, QStringLiteral("alt.pdf")}}));
        QTest::qWait(300);
        QCOMPARE(screen.shownNames(), QStringList{"neu.pdf"});
    }

    // The filter narrows the cards to names containing the text, ignoring
    // case; the count says how many of how many; a folder change clears it.
    void filter()
    {
        ScriptedServer server;
        server.enqueueOk(kMixed);
        Screen screen;
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        QCOMPARE(screen.state->subtitle(), QStringLiteral("3 Einträge"));

        screen.state->setFilterText(QStringLiteral("VERTR"));
        // "VERTR" finds the folder and the document, whatever the case; "Rechnungen" drops out,
        // which gives 2 of 3.
        QCOMPARE(screen.shownNames(), (QStringList{"Verträge", "vertrag_alt.pdf"}));
        QCOMPARE(screen.state->subtitle(), QStringLiteral("2 von 3 Einträgen"));
        screen.state->setFilterText(QStringLiteral("xyz"));
        QCOMPARE(screen.state->subtitle(), QStringLiteral("0 von 3 Einträgen"));
        // A filter without a match leaves the state at "list"; "empty" is for a folder that has no
        // entries.
        QCOMPARE(screen.state->listState(), QStringLiteral("list"));

        // Queued before activate(), which sends the request for the folder.
        server.enqueueOk(listingJson({}, {}));
        // The index given to activate() counts the filtered cards. With "rech" only "Rechnungen"
        // is left at 0; without the filter, 0 would be "Verträge".
        screen.state->setFilterText(QStringLiteral("rech"));
        screen.state->activate(0); // "Rechnungen"
        QCOMPARE(screen.state->title(), QStringLiteral("Rechnungen"));
        // The filter is gone as soon as the folder changes, before its answer has come.
        QCOMPARE(screen.state->filterText(), QString());
        QVERIFY(screen.settle());
        QCOMPARE(screen.state->subtitle(), QStringLiteral("0 Einträge"));
    }

    // The chosen order is kept per server address: a new state for the same
    // server (the next start) sorts the same way, one for another server as
    // the server sends it.
    void sortRememberedPerServer()
    {
        const QByteArray listing =
            listingJson({{1, QStringLiteral("Verträge")}}, {{10, QStringLiteral("b.pdf")},
                                                            {11, QStringLiteral("c.pdf")},
                                                            {12, QStringLiteral("a.pdf")}});
        // The documents come as b, c, a, which is sorted in neither direction, so an order applied
        // by mistake would show.
        const QStringList serverOrder{"Verträge", "b.pdf", "c.pdf", "a.pdf"};
        const QStringList byNameDown{"Verträge", "c.pdf", "b.pdf", "a.pdf"};
        ScriptedServer first;
        // Both servers run at the same time, so their addresses differ and each has its own
        // remembered order.
        ScriptedServer other;
        Screen screen;
        first.enqueueOk(listing);
        screen.open(first.baseUrl());
        QVERIFY(screen.settle());
        QCOMPARE(screen.state->sortKey(), QStringLiteral("server"));
        QCOMPARE(screen.shownNames(), serverOrder);

        QSignalSpy changed(screen.state.get(), &DocumentsScreenState::sortChanged);
        screen.state->setSort(QStringLiteral("name"), true);
        // Key and direction change together but are announced by a single signal.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(screen.shownNames(), byNameDown);

        // Stands in for a restart: the old state is destroyed first, and the new one finds only
        // what the Screen's storage options lead to. The listing is queued before the open that
        // asks for it.
        const auto reopen = [&](ScriptedServer &server) {
            screen.state.reset();
            server.enqueueOk(listing);
            screen.open(server.baseUrl());
            return screen.settle();
        };
        QVERIFY(reopen(first));
        // The remembered order may be read after the listing has settled, so this retries instead
        // of comparing once.
        QTRY_COMPARE(screen.state->sortKey(), QStringLiteral("name"));
        QVERIFY(screen.state->sortDescending());
        QCOMPARE(screen.shownNames(), byNameDown);

        QVERIFY(reopen(other));
        // Gives an order wrongly carried over from the first server time to be applied before the
        // check that it was not.
        QTest::qWait(100);
        QCOMPARE(screen.state->sortKey(), QStringLiteral("server"));
        QCOMPARE(screen.shownNames(), serverOrder);
        // An unknown order is the server's.
        screen.state->setSort(QStringLiteral("farbe"), false);
        QCOMPARE(screen.state->sortKey(), QStringLiteral("server"));
    }
};

// Runs on a core application without a window system. The .moc include after it is needed because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(DocumentsFlowTest)
#include "test_documents_flow.moc"
