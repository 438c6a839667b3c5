// Opening a document from its card: the offline copy first, otherwise the
// download (with the document password where the record asks for one), the
// copy written, then the picture viewer or the desktop.

#include "documents_test_util.h"
#include "scripted_server.h"

#include "storage/fault_injection.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// The body of the successful PDF downloads. At 15 bytes it is shorter than kListedSize, so the
// tests that expect isDownloaded() after a download also pin that a fresh copy counts although its
// size differs from the listing's.
const QByteArray kContent = "%PDF-1.4 Inhalt";
// The size every listed document of the fixtures has.
constexpr int kListedSize = 2048;

// Builds the document through fromJson rather than by setting fields, so type and password flag
// take the same parsing path as a record read from JSON.
SafeDocument record(const DocumentFixture &fixture)
{
    return SafeDocument::fromJson(documentJson(fixture));
}

} // namespace

// Every test drives a Screen against a ScriptedServer and then compares three traces: the requests
// the server saw, what the screen's port recorded (dialogs, notices, files and pictures handed
// over) and what the store holds on disk. Order matters in the setup: the answer to the listing is
// arranged before or during the load, settle() waits that load out, and the number of requests so
// far is noted before the action, so that a later difference counts only what the action sent.
class OpeningTest : public QObject {
    Q_OBJECT

private slots:
    void open_data()
    {
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QVariant>("password"); // null: dialog cancelled
        QTest::addColumn<int>("status");        // 0: no request expected; -1: nothing listens
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("notice");  // "Fehler: *" for any text after the prefix
        QTest::addColumn<QString>("outcome"); // "file", "picture" or "" (nothing opened)

        const QString pdf = QStringLiteral("application/pdf");
        // The target is compared byte for byte, so a row without a query also proves that no empty
        // doc_password parameter is sent.
        const QByteArray plain = "/mobile/dokumente/10/download";
        QTest::newRow("downloaded and handed to the desktop")
            << false << pdf << QVariant() << 200 << plain << ""
            << "file";
        // The type is matched without regard to case. The name still ends in .pdf, so the viewer
        // can only have been chosen by the type.
        QTest::newRow("picture type in capitals")
            << false << "IMAGE/PNG" << QVariant() << 200 << plain << ""
            << "picture";
        QTest::newRow("no type is never a picture")
            << false << "" << QVariant() << 200 << plain << ""
            << "file";
        // The blank becomes "+" and the ampersand "%26". Left as it is, the "&" would end the
        // value after "geheim wort" and start a second parameter named "1".
        QTest::newRow("password with blank and ampersand")
            << true << pdf << QVariant(QStringLiteral("geheim wort&1")) << 200
            << QByteArray(plain + "?doc_password=geheim+wort%261") << ""
            << "file";
        // The null QVariant becomes std::nullopt in the port's answers. Status 0 queues no
        // response, and the request count must stay as it was.
        QTest::newRow("password dialog cancelled")
            << true << pdf << QVariant() << 0 << QByteArray() << ""
            << "";
        // In Qt 6 a QVariant that holds a null QString is not null itself, so open() passes on an
        // empty password and not a cancelled dialog. The request goes out without the parameter
        // and the 401 is reported.
        QTest::newRow("empty password asks without one")
            << true << pdf << QVariant(QString()) << 401 << plain << "Passwort erforderlich."
            << "";
        // A 403 gets the "Fehler: " prefix, while the 401 in the neighbouring rows gives its
        // sentence alone. The comparison is exact, so the two paths must stay distinct.
        QTest::newRow("wrong password")
            << true << pdf << QVariant(QStringLiteral("falsch")) << 403
            << QByteArray(plain + "?doc_password=falsch") << "Fehler: Falsches Dokument-Passwort."
            << "";
        // The record decides whether the dialog comes. A 401 for a record without the flag leads
        // to the notice and does not bring up the dialog afterwards.
        QTest::newRow("refused without a password in the record")
            << false << pdf << QVariant() << 401 << plain << "Passwort erforderlich."
            << "";
        QTest::newRow("server failure") << false << pdf << QVariant() << 500 << plain
                                        << "Fehler: Download fehlgeschlagen (500)."
                                        << "";
        // The text after the prefix comes from the failed connection and can differ between
        // systems, hence the star.
        QTest::newRow("server unreachable")
            << false << pdf << QVariant() << -1 << QByteArray() << "Fehler: *"
            << "";
    }

    void open()
    {
        QFETCH(bool, hasPassword);
        QFETCH(QString, mimeType);
        QFETCH(QVariant, password);
        QFETCH(int, status);
        QFETCH(QByteArray, target);
        QFETCH(QString, notice);
        QFETCH(QString, outcome);

        // Held by pointer so that the server can be destroyed in the middle of the test, after the
        // listing has been loaded from it.
        auto server = std::make_unique<ScriptedServer>();
        server->enqueueOk(listingJson({}, {}));
        Screen screen;
        screen.open(server->baseUrl());
        QVERIFY(screen.settle());
        // The failure body carries no message, so the expected notices have to be derived from the
        // status code.
        if (status > 0)
            server->enqueue(status, status == 200 ? kContent : QByteArray(R"({"ok":false})"),
                            status == 200 ? QByteArray("application/pdf")
                                          : QByteArray("application/json"));
        if (hasPassword)
            screen.port.passwordAnswers.append(
                password.isNull() ? std::nullopt : std::optional(password.toString()));

        const SafeDocument document =
            record({10, QStringLiteral("Bericht.pdf"), mimeType, hasPassword});
        // The listing has already cost a request. Counting from here leaves the download alone in
        // the difference.
        const int before = server->requests().size();
        if (status == -1)
            server.reset(); // the server went away after the listing
        awaitTask(screen.state->openOrDownload(document));

        // One dialog is the limit even where the server refuses the password: the 401 and 403 rows
        // end in a notice and do not ask again.
        QCOMPARE(screen.port.passwordDialogs, hasPassword ? 1 : 0);
        // After the reset there is no server left to question, so the unreachable row is judged by
        // its notice and the missing copy.
        if (server)
            QCOMPARE(server->requests().size() - before, status > 0 ? 1 : 0);
        if (status > 0) {
            const auto &request = server->requests().last();
            QCOMPARE(request.target, target);
            // The download carries the bearer token and nothing else of ours.
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
            QVERIFY(request.header("Content-Type").isEmpty());
            QVERIFY(request.header("Accept").isEmpty());
        }
        // chopped(1) takes off the star: "Fehler: *" is compared as the prefix "Fehler: ". Exactly
        // one notice is still required.
        if (notice.endsWith(u'*')) {
            QCOMPARE(screen.port.notices.size(), 1);
            QVERIFY(screen.port.notices.first().startsWith(notice.chopped(1)));
        } else {
            QCOMPARE(screen.port.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        }
        // A document password never reaches a notice.
        if (password.isValid() && !password.toString().isEmpty())
            QVERIFY(!screen.port.notices.join(u'\n').contains(password.toString()));

        // The path is requested for failed rows too, so that the next check can show that nothing
        // was left at the very place where a copy would lie.
        const QString copy = awaitTask(screen.store().offlineFilePath(document));
        QCOMPARE(QFileInfo::exists(copy), status == 200);
        QCOMPARE(awaitTask(screen.store().isDownloaded(document)), status == 200);
        if (status == 200)
            QCOMPARE(readFile(copy), kContent);
        // The desktop gets the path of the offline copy itself, not of a second, temporary file.
        QCOMPARE(screen.port.filesOpened, outcome == u"file" ? QStringList{copy} : QStringList());
        QCOMPARE(screen.port.picturesShown.size(), outcome == u"picture" ? 1 : 0);
        // The viewer receives the path together with the document's name.
        if (outcome == u"picture") {
            QCOMPARE(screen.port.picturesShown.first().first, copy);
            QCOMPARE(screen.port.picturesShown.first().second, QStringLiteral("Bericht.pdf"));
        }
    }

    // A copy that can run commands reaches the desktop only after the user
    // said so; the own picture viewer runs nothing and never asks.
    void runnableAsksFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("answer"); // the user's answer, if asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("outcome"); // "file", "picture" or ""

        const QString pdf = QStringLiteral("application/pdf");
        // The literal is split after \x7f because E and F are hexadecimal digits and would
        // otherwise be read as part of the escape. The zeros bring the content to 127 bytes.
        const QByteArray elf = QByteArray("\x7f"
                                          "ELF\x02\x01\x01",
                                          7) +
                               QByteArray(120, '\0');
        // The length has to be given: without it the literal would end at its first zero byte,
        // after three of the eight bytes.
        const QByteArray windows = QByteArray("MZ\x90\0\x03\0\0\0", 8) + QByteArray(120, '\0');
        // The answer here is a refusal. If the question came up by mistake, the file would stay
        // closed and the row would fail twice.
        QTest::newRow("pdf") << "Bericht.pdf" << pdf << kContent << false << false << "file";
        // Name and type both claim a PDF; only the content gives the program away, so the check
        // has to look at the bytes of the copy.
        QTest::newRow("program named pdf, declined")
            << "Bericht.pdf" << pdf << elf << false << true << "";
        // U+202E makes the text after it run from right to left, so "fdp.exe" appears as "exe.pdf"
        // and the name seems to end in .pdf.
        QTest::newRow("windows program behind a reversed name, declined")
            << QStringLiteral("Rechnung\u202Efdp.exe") << pdf << windows << false << true << "";
        QTest::newRow("script, accepted")
            << "start.sh"
            << "text/plain" << QByteArray("#!/bin/sh\necho hallo\n") << true << true << "file";
        // Plain text by its type, yet a desktop entry with an Exec line starts a command when it
        // is opened.
        QTest::newRow("desktop entry")
            << "Notiz.desktop"
            << "text/plain" << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") << false
            << true << "";
        QTest::newRow("plain text")
            << "Notiz.txt"
            << "text/plain" << QByteArray("Hallo\n") << false << false << "file";
        // The bytes are those of the Windows row above. What differs is the record's type, which
        // leads to the viewer and therefore to no question.
        QTest::newRow("picture viewer") << "Bild.png"
                                        << "image/png" << windows << false << false << "picture";
    }

    void runnableAsksFirst()
    {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(QByteArray, content);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QString, outcome);

        ScriptedServer server;
        server.enqueueOk(listingJson({}, {}));
        Screen screen;
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        // The Content-Type sent here matches none of the records. The picture row still reaches
        // the viewer, so the header does not decide the way a document is opened.
        server.enqueue(200, content, "application/octet-stream");
        // Queued for every row, also where no question is expected. Whether one was put is read
        // from confirmations, not from an answer being left over.
        screen.port.confirmAnswers.append(answer);

        const SafeDocument document = record({10, name, mimeType, false});
        awaitTask(screen.state->openOrDownload(document));

        QCOMPARE(screen.port.confirmations.size(), asked ? 1 : 0);
        if (asked) {
            const ConfirmQuestion &question = screen.port.confirmations.first();
            QCOMPARE(question.confirmLabel, QStringLiteral("Öffnen"));
            // The name as shown: a character that hides text is marked, not obeyed.
            const QString shown = QString(name).replace(QChar(0x202E), QChar(0xFFFD));
            QCOMPARE(question.text,
                     QStringLiteral("„%1“ ist ein Programm oder Skript und kann beim Öffnen "
                                    "Befehle ausführen. Trotzdem öffnen?")
                         .arg(shown));
        }
        // With a question the outcome follows the answer: accepted gives one file, declined gives
        // none.
        QCOMPARE(screen.port.filesOpened.size(), outcome == u"file" ? 1 : 0);
        QCOMPARE(screen.port.picturesShown.size(), outcome == u"picture" ? 1 : 0);
        // Declined or not, the copy is kept: it is the user's to open later.
        QVERIFY(awaitTask(screen.store().isDownloaded(document)));
        QVERIFY(screen.port.notices.isEmpty());
    }

    // An offline copy opens without asking the server, online or not;
    // offline without a copy there is only the notice, never the password
    // dialog. Online, a copy of another size than listed is out of date and
    // fetched again first; offline it is all there is and opens as it is.
    void offlineFirst_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("copySize"); // -1: no copy
        QTest::addColumn<bool>("fetched");
        QTest::newRow("online, copy") << true << kListedSize << false;
        // 12 bytes against the 2048 listed: the sizes differ, so the copy is replaced before
        // anything is opened.
        QTest::newRow("online, copy of another size") << true << 12 << true;
        // An empty file is still a copy, unlike -1. Its size 0 differs from 2048, and so it is
        // fetched again.
        QTest::newRow("online, empty copy") << true << 0 << true;
        QTest::newRow("offline, copy") << false << kListedSize << false;
        QTest::newRow("offline, copy of another size") << false << 12 << false;
        QTest::newRow("offline, no copy") << false << -1 << false;
    }

    void offlineFirst()
    {
        QFETCH(bool, online);
        QFETCH(int, copySize);
        QFETCH(bool, fetched);
        ScriptedServer server;
        // A gateway error with an HTML body is enough to put the screen offline, as the check of
        // offline() below confirms; the server itself keeps listening and can count requests that
        // should not come.
        if (online)
            server.enqueueOk(listingJson({}, {{10, "Bericht.pdf"}}));
        else
            server.enqueue(502, "<html>Bad Gateway</html>", "text/html");
        Screen screen;
        // Written before the screen opens, so that a cached root listing is already there when
        // loading from the server fails.
        putPreference(screen.options, LocalStore::cacheKey(std::nullopt),
                      QStringLiteral(R"({"ordner":[],"dokumente":[]})"));
        const SafeDocument document =
            record({10, QStringLiteral("Bericht.pdf"), "application/pdf", false});
        // Guards the fixtures: if their size changed, the row with a copy of kListedSize bytes
        // would silently turn into an outdated copy.
        QCOMPARE(document.fileSize, qint64(kListedSize));
        // qMax turns the -1 of "no copy" into a valid length. The filling of 'o' differs from
        // kContent, which lets the last check tell the old copy from the fetched one.
        const QByteArray old(qMax(copySize, 0), 'o');
        if (copySize >= 0)
            awaitTask(screen.store().saveOfflineFile(document, old));
        // The copy is saved before this call, so it is already on disk when the listing appears.
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        QCOMPARE(screen.state->offline(), !online);
        const int before = server.requests().size();
        // An answer is queued only where a download is expected; the exact request count below
        // catches one that was not.
        if (fetched)
            server.enqueue(200, kContent, "application/pdf");

        awaitTask(screen.state->openOrDownload(document));
        QCOMPARE(server.requests().size() - before, fetched ? 1 : 0);
        if (fetched)
            QCOMPARE(server.requests().last().target, QByteArray("/mobile/dokumente/10/download"));
        QCOMPARE(screen.port.filesOpened.size(), copySize >= 0 ? 1 : 0);
        QCOMPARE(screen.port.notices,
                 copySize >= 0 ? QStringList()
                               : QStringList{"Offline: Datei ist noch nicht lokal gespeichert."});
        // Reads the file that was actually handed over: a fetched row must show the new content,
        // so the replacement has to be finished before opening.
        if (copySize >= 0)
            QCOMPARE(readFile(screen.port.filesOpened.first()), fetched ? kContent : old);
    }

    // "Speichern unter …": a copy at the chosen place, from the offline copy
    // or after a download that becomes the offline copy. Whatever goes
    // wrong, the chosen folder holds neither the file nor a temporary one.
    void saveAs_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<bool>("chosen"); // false: the dialog was cancelled
        QTest::addColumn<int>("status");  // of the download; 0: none expected
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("saved");

        const QString done = QStringLiteral("„Kopie.pdf“ gespeichert.");
        QTest::newRow("from the offline copy")
            << true << true << false << true << 0 << false << done << true;
        QTest::newRow("from the offline copy while offline")
            << false << true << false << true << 0 << false << done << true;
        QTest::newRow("after downloading")
            << true << false << false << true << 200 << false << done << true;
        QTest::newRow("after downloading with the document password")
            << true << false << true << true << 200 << false << done << true;
        // The record has a password, yet no password dialog and no request are expected. This
        // fixes the order: first the place, then the password, then the download.
        QTest::newRow("dialog cancelled")
            << true << false << true << false << 0 << false << "" << false;
        QTest::newRow("download refused")
            << true << false << false << true << 500 << false
            << "Speichern fehlgeschlagen: Download fehlgeschlagen (500)." << false;
        QTest::newRow("document password refused")
            << true << false << true << true << 401 << false << "Passwort erforderlich." << false;
        // The offline copy exists, so the full disk hits the writing of the chosen file and not a
        // download.
        QTest::newRow("disk full while writing")
            << true << true << false << true << 0 << true
            << "Speichern fehlgeschlagen: Kein Platz mehr auf dem Datenträger. Gib "
               "Speicherplatz frei und versuche es erneut."
            << false;
        QTest::newRow("offline without a copy")
            << false << false << false << true << 0 << false
            << "Offline: Datei ist noch nicht lokal gespeichert." << false;
    }

    void saveAs()
    {
        QFETCH(bool, online);
        QFETCH(bool, copy);
        QFETCH(bool, hasPassword);
        QFETCH(bool, chosen);
        QFETCH(int, status);
        QFETCH(bool, diskFull);
        QFETCH(QString, notice);
        QFETCH(bool, saved);

        ScriptedServer server;
        if (online)
            server.enqueueOk(listingJson({}, {{10, "Bericht.pdf"}}));
        else
            server.enqueue(502, "<html>Bad Gateway</html>", "text/html");
        Screen screen;
        const SafeDocument document =
            record({10, QStringLiteral("Bericht.pdf"), "application/pdf", hasPassword});
        // The cached listing holds the document itself, so the offline rows have a card as well;
        // the checks on row 0 at the end need it.
        putPreference(screen.options, LocalStore::cacheKey(std::nullopt),
                      QString::fromUtf8(FolderListing{{}, {document}}.toCacheJson().dump()));
        // Exactly the listed size, so that the copy counts as current and the online rows with a
        // copy need no request.
        const QByteArray kept(kListedSize, 'k');
        if (copy)
            awaitTask(screen.store().saveOfflineFile(document, kept));
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        const int before = server.requests().size();
        if (status > 0)
            server.enqueue(status, status == 200 ? kContent : QByteArray(R"({"ok":false})"),
                           status == 200 ? QByteArray("application/pdf")
                                         : QByteArray("application/json"));
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString target = place.filePath(QStringLiteral("Kopie.pdf"));
        // Without an answer in the port the save dialog counts as cancelled.
        if (chosen)
            screen.port.saveTargetAnswers.append(target);
        // Queued for every row. The count of password dialogs below tells whether it was asked
        // for.
        screen.port.passwordAnswers.append(QStringLiteral("geheim"));
        // Switched on only now, after the offline copy has been stored and the listing loaded, so
        // that nothing but the saving meets the full disk.
        if (diskFull)
            storage::faults::setDiskFull(true);

        awaitTask(screen.state->saveDocumentAs(document));
        // Must come before the first check: a failing QCOMPARE returns from the function, and the
        // fault would then stay on for the rows that follow.
        storage::faults::reset();

        // The dialog comes only when there is something to save; it
        // suggests the document's name.
        const bool asked = copy || online;
        QCOMPARE(screen.port.saveTargetNames, asked ? QStringList{"Bericht.pdf"} : QStringList());
        // The password is needed only for a download, and that takes place only once a target is
        // chosen and no copy exists.
        QCOMPARE(screen.port.passwordDialogs, hasPassword && chosen && !copy ? 1 : 0);
        QCOMPARE(server.requests().size() - before, status > 0 ? 1 : 0);
        QCOMPARE(screen.port.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        // Hidden and system entries are listed too; a temporary file with a leading dot would
        // otherwise go unnoticed.
        QCOMPARE(
            QDir(place.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            saved ? QStringList{"Kopie.pdf"} : QStringList());
        if (saved)
            QCOMPARE(readFile(target), copy ? kept : kContent);
        // A download on the way is the offline copy as well, as when opening.
        QCOMPARE(awaitTask(screen.store().isDownloaded(document)), copy || status == 200);
        QCOMPARE(screen.state->listing()->isDownloaded(10), copy || status == 200);
        // Holds for every outcome, failures and the cancelled dialog included: a card left busy
        // could not be used again.
        QVERIFY(!screen.state->listing()->index(0).data(ListingModel::BusyRole).toBool());
    }

    // After the first download the card turns to "downloaded"; a desktop
    // that refuses the file is reported, and the copy stays.
    void cardAfterDownload()
    {
        ScriptedServer server;
        // Requests without a scripted answer stay open until the test answers them by number: 0 is
        // the listing, 1 the download. This gives time to look at the card in between.
        server.holdUnscripted();
        Screen screen;
        screen.open(server.baseUrl());
        QVERIFY(server.waitForRequests(1));
        server.answerOk(0, listingJson({}, {{10, "Bericht.pdf"}, {11, "Anhang.pdf"}}));
        QVERIFY(screen.settle());
        ListingModel *model = screen.state->listing();
        // Both indexes are taken after settle(), when the rows are in place, and are read again
        // while the download runs and after it.
        const QModelIndex card = model->index(0);
        const QModelIndex other = model->index(1);
        QVERIFY(!card.data(ListingModel::DownloadedRole).toBool());

        screen.port.refuseOpenFile = true;
        // The task is kept and not awaited yet, because the busy state can be seen only while the
        // request is unanswered.
        auto open = screen.state->openOrDownload(*model->documentAt(0));
        QVERIFY(server.waitForRequests(2));
        // While it runs the card offers nothing but its progress; the others stay usable.
        QVERIFY(card.data(ListingModel::BusyRole).toBool());
        QVERIFY(!card.data(ListingModel::TapEnabledRole).toBool());
        QVERIFY(!card.data(ListingModel::HistoryAvailableRole).toBool());
        QVERIFY(!card.data(ListingModel::DeleteAvailableRole).toBool());
        QVERIFY(other.data(ListingModel::TapEnabledRole).toBool());
        server.answer(1, "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " +
                             QByteArray::number(kContent.size()) + "\r\nConnection: close\r\n\r\n" +
                             kContent);
        // Safe to wait for only after the answer above; before it, the held request would keep the
        // task from ending.
        awaitTask(std::move(open));
        QVERIFY(!card.data(ListingModel::BusyRole).toBool());
        QVERIFY(card.data(ListingModel::DownloadedRole).toBool());
        QCOMPARE(screen.port.notices,
                 QStringList{"Fehler: Die Datei konnte nicht an den Desktop übergeben werden."});
        QVERIFY(awaitTask(screen.store().isDownloaded(*model->documentAt(0))));
    }

    // The card follows the bytes as they arrive; a body cut off halfway
    // leaves neither a copy nor a stray file in the offline folder.
    void streamedDownload()
    {
        ScriptedServer server;
        Screen screen;
        server.enqueueOk(listingJson({}, {{10, "Bericht.pdf"}}));
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        ListingModel *model = screen.state->listing();
        const QModelIndex card = model->index(0);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                                "Content-Length: 1000\r\nConnection: close\r\n\r\n";

        // 400 of the announced 1000 bytes are sent and the connection is then held, so progress
        // stops at 400 / 1000 = 0.4.
        server.enqueueHold(head + QByteArray(400, 'a'));
        // Never awaited, since the rest of the body does not come. As a later local it is
        // destroyed before the screen and the server it works with.
        auto held = screen.state->openOrDownload(*model->documentAt(0));
        QVERIFY(QTest::qWaitFor(
            [&] { return card.data(ListingModel::ProgressRole).toDouble() > 0; }, kWait));
        QCOMPARE(card.data(ListingModel::ProgressRole).toDouble(), 0.4);
        QVERIFY(card.data(ListingModel::BusyRole).toBool());

        // The cut transfer gets its own screen and server, so that the download still held above
        // does not interfere with it.
        Screen second;
        ScriptedServer cutting;
        cutting.enqueueOk(listingJson({}, {{10, "Bericht.pdf"}}));
        second.open(cutting.baseUrl());
        QVERIFY(second.settle());
        // Again 400 of 1000 bytes, but now the connection breaks. The announced length is what
        // shows that the body is incomplete.
        cutting.enqueueReset(head + QByteArray(400, 'a'));
        awaitTask(second.state->openOrDownload(*second.state->listing()->documentAt(0)));
        QCOMPARE(second.port.notices.size(), 1);
        QVERIFY(second.port.notices.first().startsWith(u"Fehler: "));
        QVERIFY(!second.state->listing()->index(0).data(ListingModel::BusyRole).toBool());
        QVERIFY(!awaitTask(second.store().isDownloaded(*second.state->listing()->documentAt(0))));
        // The unfinished file goes once the transfer has let go of it (the
        // storage thread removes it).
        const auto leftOver = [&] {
            // Searches the whole data directory, hidden files included, and keeps the paths with
            // "offline" in them, so a partial file is found under whatever name it was written.
            QDirIterator files(second.options.dataDir, QDir::Files | QDir::Hidden | QDir::System,
                               QDirIterator::Subdirectories);
            QStringList left;
            while (files.hasNext()) {
                const QString path = files.next();
                if (path.contains(u"offline"))
                    left << path;
            }
            return left;
        };
        // Repeats the search for up to two seconds while events are processed. A single look could
        // come before the other thread has removed the file.
        QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), 2000);
    }
};

// Runs on a QCoreApplication without a GUI. The viewer, the desktop and the dialogs are therefore
// observed through the port.
QTEST_GUILESS_MAIN(OpeningTest)
#include "test_opening.moc"
