// Creating and deleting from the main screen: the dialog's answer, the
// request sent, the reload and the one notice.

#include "documents_test_util.h"
#include "scripted_server.h"

#include <QFileInfo>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Folders come before documents in the listing, so folder 17 is row 0 and document 10 is row 1.
// The row numbers and request paths in the tests below rest on this.
const QByteArray kRoot =
    listingJson({{17, QStringLiteral("Verträge")}}, {{10, QStringLiteral("Bericht.pdf")}});

// The screen at the root (or inside "Verträge"), its listing loaded.
void openAt(Screen &screen, ScriptedServer &server, bool inFolder)
{
    // Queued before the screen opens, because opening sends the request that takes this answer.
    server.enqueueOk(kRoot);
    screen.open(server.baseUrl());
    QVERIFY(screen.settle());
    if (inFolder) {
        // An empty folder is enough: what matters afterwards is that the screen stands in folder
        // 17, the id expected as parent_id in a new folder's request.
        server.enqueueOk(listingJson({}, {}));
        awaitTask(screen.state->openFolder(SafeFolder{17, QStringLiteral("Verträge")}));
    }
}

} // namespace

// Most tests follow one pattern: open the screen, note the number of requests so far, queue the
// dialog's and the server's answers, start the action, then compare the questions, requests and
// notices recorded. The answers must be queued first, since the flow takes them as it goes. Each
// test, and each row of a table, has its own server and screen.
class ChangesTest : public QObject {
    Q_OBJECT

private slots:
    void createFolder_data()
    {
        QTest::addColumn<QVariant>("answer"); // null: cancelled
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<QByteArray>("answerOfServer"); // "" for none expected
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");

        const QByteArray ok = R"({"ok":true,"data":{"id":99}})";
        QTest::newRow("cancelled") << QVariant() << false << QByteArray() << QByteArray() << "";
        // A name of nothing but spaces ends like a cancelled dialog: no request and no notice.
        QTest::newRow("blank name")
            << QVariant(QStringLiteral("   ")) << false << QByteArray() << QByteArray() << "";
        // The outer spaces go and the inner one stays. At the root the body has no parent_id key
        // at all, whereas the next row sends 17.
        QTest::newRow("at the root, trimmed") << QVariant(QStringLiteral("  Neu 2025 ")) << false
                                              << ok << QByteArray(R"({"name":"Neu 2025"})") << "";
        QTest::newRow("inside a folder") << QVariant(QStringLiteral("Mieter")) << true << ok
                                         << QByteArray(R"({"name":"Mieter","parent_id":17})") << "";
        // The refusal comes with HTTP status 200, so it is the "ok":false in the body that makes
        // it a failure, and the server's text follows the prefix in the notice.
        QTest::newRow("refused")
            << QVariant(QStringLiteral("Verträge")) << false
            << QByteArray(
                   R"({"ok":false,"error":"Ein Ordner mit diesem Namen existiert bereits."})")
            << QByteArray(R"({"name":"Verträge"})")
            << "Ordner anlegen fehlgeschlagen: Ein Ordner mit diesem Namen existiert bereits.";
    }

    void createFolder()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, inFolder);
        QFETCH(QByteArray, answerOfServer);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);

        ScriptedServer server;
        Screen screen;
        openAt(screen, server, inFolder);
        // Opening has used one request at the root and two inside the folder, so requests[before]
        // is the change itself and the one after it the reload.
        const int before = server.requests().size();
        // A null answer stands for a cancelled dialog, which is different from a blank text that
        // was confirmed.
        screen.port.textAnswers.append(answer.isNull() ? std::nullopt
                                                       : std::optional(answer.toString()));
        if (!answerOfServer.isEmpty()) {
            server.enqueue(200, answerOfServer);
            // Queued for the refused row too, where it stays unused; a wrongly sent reload would
            // show in the request count below.
            server.enqueueOk(listingJson({{99, QStringLiteral("Neu")}}, {}));
        }
        awaitTask(screen.state->createFolderFlow());

        QCOMPARE(screen.port.textQuestions.size(), 1);
        QCOMPARE(screen.port.textQuestions.first().title, QStringLiteral("Neuer Ordner"));
        QCOMPARE(screen.port.textQuestions.first().label, QStringLiteral("Name"));
        QCOMPARE(screen.port.textQuestions.first().confirmLabel, QStringLiteral("Anlegen"));
        const auto &requests = server.requests();
        if (answerOfServer.isEmpty()) {
            QCOMPARE(requests.size(), before);
        } else {
            QCOMPARE(requests[before].method, QByteArray("POST"));
            QCOMPARE(requests[before].target, QByteArray("/mobile/dokumente/ordner"));
            QCOMPARE(requests[before].body, body);
            // A success reloads the listing; a refusal does not.
            QCOMPARE(requests.size() - before, notice.isEmpty() ? 2 : 1);
        }
        QCOMPARE(screen.port.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    }

    // The change went through, but neither the server nor the cache gives a
    // listing afterwards: reported with the change's own prefix.
    void reloadFailsAfterChange()
    {
        ScriptedServer server;
        Screen screen;
        openAt(screen, server, false);
        // Spoils the cached root listing with text that is not JSON. It comes after openAt, so
        // that a listing stored by the opening load cannot stand in for the failed reload.
        putPreference(screen.options, LocalStore::cacheKey(std::nullopt), QStringLiteral("kaputt"));
        screen.port.textAnswers.append(QStringLiteral("Neu"));
        // Unlike the answers in createFolder_data, this one has no "ok" and "data" around it, and
        // it has to count as a success all the same.
        server.enqueueOk(R"({"id":99})");
        // Answers the reload. With the server's listing unusable the flow turns to the cache, and
        // it is the cache's failure, not the 502, that the notice reports.
        server.enqueue(502, "<html></html>", "text/html");
        awaitTask(screen.state->createFolderFlow());
        QCOMPARE(screen.port.notices.size(), 1);
        QVERIFY2(screen.port.notices.first().startsWith(QStringLiteral(
                     "Ordner anlegen fehlgeschlagen: Ungültige Daten im Offline-Speicher")),
                 qPrintable(screen.port.notices.first()));
    }

    void deletions_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QByteArray>("answerOfServer");
        QTest::addColumn<QString>("notice");
        const QByteArray ok = R"({"ok":true})";
        const QByteArray refused = R"({"ok":false,"error":"Keine Berechtigung."})";
        QTest::newRow("folder, cancelled") << true << false << QByteArray() << "";
        QTest::newRow("folder, deleted") << true << true << ok << "";
        QTest::newRow("folder, refused")
            << true << true << refused << "Löschen fehlgeschlagen: Keine Berechtigung.";
        QTest::newRow("document, cancelled") << false << false << QByteArray() << "";
        QTest::newRow("document, deleted") << false << true << ok << "";
        QTest::newRow("document, refused")
            << false << true << refused << "Löschen fehlgeschlagen: Keine Berechtigung.";
    }

    void deletions()
    {
        QFETCH(bool, folder);
        QFETCH(bool, yes);
        QFETCH(QByteArray, answerOfServer);
        QFETCH(QString, notice);

        ScriptedServer server;
        Screen screen;
        openAt(screen, server, false);
        // Taken as a copy, because a successful deletion reloads an empty listing while the
        // document is still needed for the last check.
        const SafeDocument report = *screen.state->listing()->documentAt(1);
        // Saved for the folder rows as well, so the check at the end covers both kinds of
        // deletion.
        awaitTask(screen.store().saveOfflineFile(report, "Kopie"));
        const int before = server.requests().size();
        screen.port.confirmAnswers.append(yes);
        if (!answerOfServer.isEmpty()) {
            server.enqueue(200, answerOfServer);
            server.enqueueOk(listingJson({}, {}));
        }
        // The card's gestures: a folder's long press, a document's "Löschen".
        if (folder)
            screen.state->longPress(0);
        else
            screen.state->deleteEntry(1);
        // These calls hand back nothing to await, so the test polls. A cancelled row is done once
        // the question was asked; otherwise the count must reach 2, deletion and reload, or 1 for
        // a refusal.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !screen.port.confirmations.isEmpty() &&
                       (answerOfServer.isEmpty() ||
                        server.requests().size() - before == (notice.isEmpty() ? 2 : 1));
            },
            kWait));
        QVERIFY(screen.settle());
        // Leaves a moment for a surplus request or a second notice to arrive, which the exact
        // comparisons below would then show.
        QTest::qWait(50);

        const ConfirmQuestion &asked = screen.port.confirmations.first();
        QCOMPARE(asked.title,
                 folder ? QStringLiteral("Ordner löschen?") : QStringLiteral("Dokument löschen?"));
        QCOMPARE(
            asked.text,
            folder ? QStringLiteral("Ordner \"Verträge\" löschen? Enthaltene Dokumente "
                                    "werden in die übergeordnete Ebene verschoben, nicht gelöscht.")
                   : QStringLiteral("\"Bericht.pdf\" wirklich unwiderruflich löschen?"));
        QCOMPARE(asked.confirmLabel, QStringLiteral("Löschen"));
        QVERIFY(asked.destructive);
        if (answerOfServer.isEmpty()) {
            QCOMPARE(server.requests().size(), before);
        } else {
            QCOMPARE(server.requests()[before].method, QByteArray("DELETE"));
            QCOMPARE(server.requests()[before].target,
                     folder ? QByteArray("/mobile/dokumente/ordner/17")
                            : QByteArray("/mobile/dokumente/10"));
        }
        QCOMPARE(screen.port.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        // A deleted document's offline copy stays on the disk.
        QVERIFY(awaitTask(screen.store().isDownloaded(report)));
    }

    // "Lokale Daten löschen": only after "Löschen", the copies and the cached
    // listings go, the server hears nothing but the reload.
    void clearLocalData_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }

    void clearLocalData()
    {
        QFETCH(bool, yes);
        ScriptedServer server;
        Screen screen;
        openAt(screen, server, false);
        const SafeDocument report = *screen.state->listing()->documentAt(1);
        awaitTask(screen.store().saveOfflineFile(report, "Kopie"));
        // Asked for while the copy exists, so that the file can be looked up on the disk later
        // without relying on what the store says.
        const QString copy = awaitTask(screen.store().offlineFilePath(report));
        const int before = server.requests().size();
        screen.port.confirmAnswers.append(yes);
        if (yes)
            server.enqueueOk(kRoot);

        screen.state->clearLocalData();
        QVERIFY(QTest::qWaitFor([&] { return !screen.port.confirmations.isEmpty(); }, kWait));
        QVERIFY(screen.settle());

        const ConfirmQuestion &asked = screen.port.confirmations.first();
        QCOMPARE(asked.title, QStringLiteral("Lokale Daten löschen?"));
        QVERIFY(asked.destructive);
        // The file and the store's answer are checked separately: either could be out of step with
        // the other.
        QCOMPARE(QFileInfo::exists(copy), !yes);
        QCOMPARE(awaitTask(screen.store().isDownloaded(report)), !yes);
        // Only the reload reaches the server; it writes the listing afresh.
        QCOMPARE(server.requests().size() - before, yes ? 1 : 0);
        QCOMPARE(screen.port.notices,
                 yes ? QStringList{QStringLiteral("Lokale Daten gelöscht.")} : QStringList());
        QCOMPARE(screen.state->listing()->documentAt(1)->id, report.id);
        // False in the cancelled row too, although the copy is still there: it was saved directly
        // through the store after the listing had loaded, and no reload follows.
        QVERIFY(!screen.state->listing()->index(1).data(ListingModel::DownloadedRole).toBool());
    }

    // Offline: a folder cannot be deleted (nor created), a document can be
    // tried, and the transport failure is what the notice says.
    // A screen that goes while its change is on the server: the change's end,
    // good or bad, touches nothing and shows nothing, and no reload follows.
    void screenGoneMidChange_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("done") << false;
        QTest::newRow("refused") << true;
    }

    void screenGoneMidChange()
    {
        QFETCH(bool, refused);
        ScriptedServer server;
        // Requests without a queued answer are held open until the test answers them by index.
        // That makes it possible to remove the screen while the deletion is under way.
        server.holdUnscripted();
        Screen screen;
        screen.open(server.baseUrl());
        QVERIFY(server.waitForRequests(1));
        server.answerOk(0, kRoot);
        QVERIFY(screen.settle());
        screen.port.confirmAnswers.append(true);
        screen.state->deleteEntry(1);
        QVERIFY(server.waitForRequests(2));
        QCOMPARE(server.requests()[1].target, QByteArray("/mobile/dokumente/10"));
        // Destroys the state between request and answer. The port belongs to Screen and lives on,
        // so a late notice would still be recorded.
        screen.state.reset();
        const QByteArray refusal = R"({"ok":false,"error":"Nicht erlaubt."})";
        // Written out as a raw response because the body has to say "ok":false. Content-Length is
        // taken from the body's size; a wrong figure would cut the answer short or leave the
        // client waiting.
        if (refused)
            server.answer(1, "HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                    QByteArray::number(refusal.size()) + "\r\n\r\n" + refusal);
        else
            server.answerOk(1, "{}");
        // There is no event to wait for when nothing should happen, so a fixed pause gives a late
        // reload or notice its chance. The two requests counted next are the opening and the
        // deletion.
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(screen.port.notices.isEmpty());
    }

    void offline()
    {
        ScriptedServer server;
        Screen screen;
        // Builds a cached root listing by hand, with the folder at row 0 and the document at row 1
        // as in kRoot. The document passes through fromJson and toCacheJson, so its entry has the
        // form the program itself writes. It must be there before the screen opens, since nothing
        // else can supply a listing.
        putPreference(
            screen.options, LocalStore::cacheKey(std::nullopt),
            QString::fromUtf8(
                R"({"ordner":[{"id":17,"name":"Verträge"}],"dokumente":[)" +
                QByteArray::fromStdString(SafeDocument::fromJson(documentJson({10, "Bericht.pdf"}))
                                              .toCacheJson()
                                              .dump()) +
                "]}"));
        screen.open(closedPortAddress());
        QVERIFY(screen.settle());
        QVERIFY(screen.state->offline());
        // Row 0 is the folder, so these three calls try to delete it in two ways and to create
        // another. None of them may even get as far as a question.
        screen.state->longPress(0);
        screen.state->deleteEntry(0);
        screen.state->createFolder();
        QTest::qWait(100);
        QVERIFY(screen.port.confirmations.isEmpty());
        QVERIFY(screen.port.textQuestions.isEmpty());

        // Row 1 is the document: here the question is asked and answered, and the request then
        // fails on the closed port.
        screen.port.confirmAnswers.append(true);
        screen.state->deleteEntry(1);
        QVERIFY(QTest::qWaitFor([&] { return !screen.port.notices.isEmpty(); }, kWait));
        // Compares the prefix alone, as the rest is the transport's own wording.
        QVERIFY2(screen.port.notices.first().startsWith(QStringLiteral("Löschen fehlgeschlagen: ")),
                 qPrintable(screen.port.notices.first()));
    }
};

// The screen's state and the scripted port need no window, so a QCoreApplication is enough and the
// test runs without a display.
QTEST_GUILESS_MAIN(ChangesTest)
#include "test_changes.moc"
