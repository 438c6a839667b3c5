// Putting files on the server from the main screen: the file checks, the
// options dialog, the strictly sequential uploads and their one summary,
// the member picker, archive import and new versions.

#include "documents_test_util.h"
#include "scripted_server.h"

#include "api/api_client.h"
#include "session/upload_queue.h"

#include <QCoro/QCoroTimer>

#include <QTemporaryDir>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// 20 MiB, that is 20971520 bytes. The limit itself is still allowed: the rows below expect a file
// of exactly this size to be sent and one of kLimit + 1 to be turned away.
constexpr qint64 kLimit = 20 * 1024 * 1024;

// A file to create for a test. Size 0 makes an empty file, which is acceptable for upload; a
// negative size makes none, though its path is still handed out.
struct FileFixture {
    QString name;
    qint64 size; // -1: the file is gone by the time it is looked at
};

// Files with recognisable contents in a folder of the test's own.
QStringList makeFiles(const QTemporaryDir &dir, const QList<FileFixture> &fixtures)
{
    QStringList paths;
    for (const FileFixture &fixture : fixtures) {
        const QString path = dir.filePath(fixture.name);
        if (fixture.size >= 0) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // Setting the length first gives the exact size without writing 20 MB of data from the
            // test.
            file.resize(fixture.size);
            // Small files get their name as content, padded with dots or cut so that the length
            // stays as set: "a.pdf" with size 3 holds "a.p", with size 10 "a.pdf.....". Empty and
            // large files keep what resize() gave them.
            if (fixture.size > 0 && fixture.size < 100)
                file.write(fixture.name.toUtf8().leftJustified(fixture.size, '.', true));
        }
        // The path is added even when no file was made. That is how a test hands over a file that
        // has vanished since it was chosen.
        paths << path;
    }
    return paths;
}

Json bodyOf(const RecordedRequest &request)
{
    return Json::parse(request.body.toStdString());
}

// Accepts the dialog without touching it, so the batch goes out with the default options.
QCoro::Task<bool> confirmAll(UploadOptionsState *)
{
    co_return true;
}

// Waits until a loading state has its answer.
template <typename State> QCoro::Task<> loaded(State *state)
{
    // Looks again every 10 ms and has no time limit of its own. The state must stay alive until
    // the task is done, since it is held by plain pointer.
    while (state->loading()) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
    }
}

// Three entries that lead to two rows: the one whose user_id is null is left out, and the one
// without a name is shown by its e-mail address. Row 0 is user 5 and row 1 is user 9, which the
// toggles further down rely on.
const QByteArray kMembers =
    R"({"members":[{"user_id":5,"firstname":"Anna","lastname":"Schmidt"},)"
    R"({"user_id":null,"firstname":"Ohne"},{"user_id":9,"email":"j@x.example"}]})";

} // namespace

class UploadsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    // The screen at the root with an empty listing.
    void openEmpty(Screen &screen, ScriptedServer &server)
    {
        // Queued before the screen opens, because opening it already asks for the listing.
        server.enqueueOk(listingJson({}, {}));
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
    }

    // The screen at the root on a held server, showing listing.
    void openHeld(Screen &screen, ScriptedServer &server, const QByteArray &listing)
    {
        // Meant for servers set to holdUnscripted(). The listing is request 0 there, so a test's
        // first upload is request 1; the fixed positions in the tests using this helper build on
        // that.
        screen.open(server.baseUrl());
        QVERIFY(server.waitForRequests(1));
        server.answerOk(0, listing);
        QVERIFY(screen.settle());
    }

private slots:
    void chosenFiles_data()
    {
        QTest::addColumn<QList<FileFixture>>("files");
        // Files that fail the size or readability check have no entry here, as they never reach
        // the server.
        QTest::addColumn<QList<bool>>("answers"); // per accepted file: the server takes it
        QTest::addColumn<QString>("title");       // "" when no dialog opens
        QTest::addColumn<QString>("notice");

        // Four files chosen, three accepted: gross.bin is one byte over the limit, so the title
        // says three. Of those, b.pdf is refused, which leaves two uploaded, one failed and one
        // skipped.
        QTest::newRow("the summary's example")
            << QList<FileFixture>{{"a.pdf", 10},
                               {"b.pdf", 10},
                               {"gross.bin", kLimit + 1},
                               {"c.pdf", 10}}
            << QList<bool>{true, false, true} << "3 Dateien"
            << "2 hochgeladen, 1 fehlgeschlagen (b.pdf), 1 übersprungen (zu groß)";
        // Both ends of the allowed range: the largest size still accepted and a file of 0 bytes.
        QTest::newRow("exactly the limit, and an empty file")
            << QList<FileFixture>{{"grenze.bin", kLimit}, {"leer.txt", 0}} << QList<bool>{true, true}
            << "2 Dateien"
            << "2 hochgeladen";
        // With no file left, the options dialog does not open and nothing is sent; a single notice
        // covers both causes.
        QTest::newRow("nothing acceptable")
            << QList<FileFixture>{{"gross.bin", kLimit + 1}, {"weg.pdf", -1}} << QList<bool>{} << ""
            << "Keine Datei konnte gelesen werden (leer oder größer als 20 MB).";
        // When one file remains, the dialog's title is its name instead of a count. The two large
        // files are still reported, although the dialog did not mention them.
        QTest::newRow("one left of three")
            << QList<FileFixture>{{"g1.bin", kLimit + 1}, {"brief.pdf", 5}, {"g2.bin", kLimit + 1}}
            << QList<bool>{true} << "brief.pdf"
            << "1 hochgeladen, 2 übersprungen (zu groß)";
        // Counts of zero are left out, so the notice begins with the failures when nothing was
        // uploaded. Several failed names are listed in sending order.
        QTest::newRow("all refused") << QList<FileFixture>{{"a.pdf", 3}, {"b.pdf", 3}}
                                     << QList<bool>{false, false} << "2 Dateien"
                                     << "2 fehlgeschlagen (a.pdf, b.pdf)";
        // A missing file is skipped as unreadable, not counted as failed: it drops out at the
        // check, before the batch starts.
        QTest::newRow("unreadable one")
            << QList<FileFixture>{{"weg.pdf", -1}, {"a.pdf", 3}} << QList<bool>{true} << "a.pdf"
            << "1 hochgeladen, 1 übersprungen (nicht lesbar)";
    }

    void chosenFiles()
    {
        QFETCH(QList<FileFixture>, files);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, title);
        QFETCH(QString, notice);

        ScriptedServer server;
        Screen screen;
        openEmpty(screen, server);
        QTemporaryDir folder;
        screen.port.uploadChoices.append(UploadChoice::Files);
        screen.port.fileAnswers.append(makeFiles(folder, files));
        screen.port.uploadOptionsScript = confirmAll;
        // One answer for each expected upload, in sending order. A refusal in the middle must not
        // stop the files after it, as b.pdf before c.pdf shows in the first row.
        for (const bool taken : answers) {
            if (taken)
                server.enqueueOk(R"({"id":1})");
            else
                server.enqueueError(QStringLiteral("Speicher voll."));
        }
        // For the reload after the batch. In the row without acceptable files it stays unused.
        server.enqueueOk(listingJson({}, {}));
        const int before = server.requests().size();
        awaitTask(screen.state->showUploadChooser());

        QCOMPARE(screen.port.uploadChoosers, 1);
        QCOMPARE(screen.port.fileQuestions.size(), 1);
        QVERIFY(screen.port.fileQuestions.first().multiple);
        // Any kind of file may be uploaded, so the file dialog is asked for without a filter;
        // archive import passes a list here.
        QVERIFY(screen.port.fileQuestions.first().extensions.isEmpty());
        QCOMPARE(screen.port.uploadOptionsTitles,
                 title.isEmpty() ? QStringList() : QStringList{title});
        QCOMPARE(screen.port.notices, QStringList{notice});
        const auto &requests = server.requests();
        // One upload per accepted file, in order, then the reload.
        QCOMPARE(requests.size() - before, answers.isEmpty() ? 0 : answers.size() + 1);
        // Walks over the chosen files and passes by those that should have been skipped, so that
        // upload counts sent files alone. In the first row c.pdf is the fourth file chosen but the
        // third request.
        int upload = 0;
        for (const FileFixture &fixture : files) {
            if (fixture.size < 0 || fixture.size > kLimit)
                continue;
            const RecordedRequest &request = requests[before + upload++];
            QCOMPARE(request.target, QByteArray("/mobile/dokumente"));
            const Json body = bodyOf(request);
            QCOMPARE(QString::fromStdString(body["name"]), fixture.name);
            // The decoded length shows that the whole content was sent, which matters for the file
            // at the limit and for the empty one.
            QCOMPARE(qint64(QByteArray::fromBase64(QByteArray::fromStdString(body["data"])).size()),
                     fixture.size);
        }
        // The reload comes last, after the uploads, and is made even when all of them were
        // refused.
        if (!answers.isEmpty())
            QCOMPARE(requests.last().target, QByteArray("/mobile/dokumente?limit=200&offset=0"));
        QVERIFY(!screen.state->busy());
    }

    // The options dialog's outcome as the server receives it.
    void options_data()
    {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<bool>("pickMembers");
        QTest::addColumn<QString>("switchTo"); // visibility chosen after the members
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("description");
        // Compared as text further down, so the order of the keys counts, and an option that was
        // not set must be missing altogether instead of being sent empty.
        QTest::addColumn<QByteArray>("body"); // without "data"

        QTest::newRow("defaults") << "all" << false << ""
                                  << ""
                                  << "" << QByteArray(R"({"name":"a.pdf","visibility":"all"})");
        // Blanks are treated differently in the two fields: a password of three blanks is a
        // password and goes out unchanged, while a description of blanks counts as none.
        QTest::newRow("admins, password of blanks, blank description")
            << "admin" << false << ""
            << "   "
            << "   " << QByteArray(R"({"name":"a.pdf","visibility":"admin","doc_password":"   "})");
        // The picker script ticks user 9 before user 5, yet [5,9] is expected, the order of the
        // server's list. The description loses its outer blanks.
        QTest::newRow("chosen members in the server's order")
            << "selected" << true << ""
            << ""
            << " Für den Beirat "
            << QByteArray(
                   R"({"name":"a.pdf","visibility":"selected","description":"Für den Beirat","visible_users":[5,9]})");
        // Switching the visibility back to "all" must keep the members chosen before out of the
        // request.
        QTest::newRow("members chosen, then all members")
            << "selected" << true << "all"
            << ""
            << "" << QByteArray(R"({"name":"a.pdf","visibility":"all"})");
    }

    void options()
    {
        QFETCH(QString, visibility);
        QFETCH(bool, pickMembers);
        QFETCH(QString, switchTo);
        QFETCH(QString, password);
        QFETCH(QString, description);
        QFETCH(QByteArray, body);

        ScriptedServer server;
        Screen screen;
        openEmpty(screen, server);
        QTemporaryDir folder;
        screen.port.fileAnswers.append(makeFiles(folder, {{"a.pdf", 4}}));
        // Filled inside the dialog's script, to compare what the options held with what was sent.
        QList<qint64> idsAtClose;
        bool blockedWithoutMembers = false;
        QStringList seen; // what the dialog showed along the way
        // Waits for the list before ticking, since there are no rows to tick until the answer has
        // come. Row 1 is user 9, row 0 is user 5.
        screen.port.memberPickerScript = [](MemberPickerState *state) -> QCoro::Task<bool> {
            auto wait = loaded(state);
            co_await wait;
            // Ticked in the other order; the result follows the server.
            state->toggle(1);
            state->toggle(0);
            co_return true;
        };
        // Plays the user in the options dialog. It captures this function's variables by
        // reference, which holds because the upload is awaited to its end before the function goes
        // on.
        screen.port.uploadOptionsScript = [&](UploadOptionsState *state) -> QCoro::Task<bool> {
            seen << (state->membersShown() ? "members shown" : "no members");
            state->setVisibility(visibility);
            if (visibility == u"selected") {
                // With "selected" and nobody chosen yet, the dialog must not be confirmable.
                blockedWithoutMembers = !state->mayConfirm();
                seen << state->membersText();
            }
            if (pickMembers) {
                // Opening the picker does not wait for its result. The loop below lets the request
                // and the picker's script finish; without it the text read next would still be the
                // one from before the choice.
                state->pickMembers();
                while (state->chosenMembers().isEmpty()) {
                    auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
                    co_await pause;
                }
                seen << state->membersText();
            }
            if (!switchTo.isEmpty())
                state->setVisibility(switchTo);
            state->setPassword(password);
            state->setDescription(description);
            idsAtClose = state->options().memberIds;
            // Confirms only if the state allows it, so a dialog that wrongly stays blocked leads
            // to no upload and the checks below fail.
            co_return state->mayConfirm();
        };
        // The member list is requested while the dialog is open, before the upload, so its answer
        // has to come first in the queue.
        if (pickMembers)
            server.enqueueOk(kMembers);
        server.enqueueOk(R"({"id":1})");
        server.enqueueOk(listingJson({}, {}));
        const int before = server.requests().size();
        awaitTask(screen.state->uploadFiles());

        QCOMPARE(blockedWithoutMembers, visibility == u"selected");
        // The third row, for example, must show "no members" at the start, then "Mitglieder
        // wählen" once "selected" is set, then "2 ausgewählt" after the picker.
        QStringList expectedSeen{"no members"};
        if (visibility == u"selected")
            expectedSeen << "Mitglieder wählen";
        if (pickMembers)
            expectedSeen << "2 ausgewählt";
        QCOMPARE(seen, expectedSeen);
        QCOMPARE(screen.port.memberPickers, pickMembers ? 1 : 0);
        // Loading the members takes the first place after before and moves the upload back by one.
        const int uploadAt = before + (pickMembers ? 1 : 0);
        if (pickMembers)
            QCOMPARE(server.requests()[before].target,
                     QByteArray("/mobile/mitglieder?status=nur_accounts&limit=200"));
        Json sent = bodyOf(server.requests()[uploadAt]);
        // The file's content is checked in chosenFiles(); without it the rest can be compared with
        // the expected text directly.
        sent.erase("data");
        QCOMPARE(QByteArray::fromStdString(sent.dump()), body);
        // The chosen members stay with the options whatever the visibility.
        QCOMPARE(idsAtClose, pickMembers ? (QList<qint64>{5, 9}) : QList<qint64>());
        QCOMPARE(screen.port.notices, QStringList{"1 hochgeladen"});
    }

    // Cancelling the chooser, the file dialog or the options shows nothing.
    void cancelled_data()
    {
        // The number of questions answered before the user gives up: none, the chooser, or the
        // chooser and the file dialog. A question without a scripted answer counts as cancelled.
        QTest::addColumn<int>("step");
        QTest::newRow("chooser") << 0;
        QTest::newRow("file dialog") << 1;
        QTest::newRow("options, files skipped") << 2;
    }

    void cancelled()
    {
        QFETCH(int, step);
        ScriptedServer server;
        Screen screen;
        openEmpty(screen, server);
        QTemporaryDir folder;
        if (step > 0)
            screen.port.uploadChoices.append(UploadChoice::Files);
        // gross.bin would add a note on skipped files to a summary. Cancelling the options must
        // suppress that note too.
        if (step > 1)
            screen.port.fileAnswers.append(
                makeFiles(folder, {{"a.pdf", 4}, {"gross.bin", kLimit + 1}}));
        const int before = server.requests().size();
        awaitTask(screen.state->showUploadChooser());
        QCOMPARE(screen.port.uploadOptionsTitles.size(), step > 1 ? 1 : 0);
        QVERIFY(screen.port.notices.isEmpty());
        // Not even a reload is sent, since nothing on the server can have changed.
        QCOMPARE(server.requests().size(), before);
    }

    // The member picker on its own: states, ticks, result order.
    void memberPicker_data()
    {
        // The complete response body, with its "ok" envelope, because the test queues it as it
        // stands.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("members") << QByteArray(R"({"ok":true,"data":)" + kMembers + "}") << ""
                                 << QStringList{"Anna Schmidt", "j@x.example"};
        // A null list is read as no members, not as an error.
        QTest::newRow("none with a login")
            << QByteArray(R"({"ok":true,"data":{"members":null}})") << "" << QStringList{};
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"Keine Berechtigung."})")
                                 << "Keine Berechtigung." << QStringList{};
    }

    void memberPicker()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(QStringList, names);
        ScriptedServer server;
        server.enqueue(200, answer);
        auto api = std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("tok-1"));
        // Chosen before: one the server still lists, one it no longer does.
        MemberPickerState state(api, {{9, QStringLiteral("J")}, {77, QStringLiteral("Weg")}});
        // The state counts as loading from the moment it is made, before start() is called, so a
        // view never sees it as an empty finished list.
        QVERIFY(state.loading());
        QVERIFY(state.result().isEmpty()); // "Übernehmen" while loading
        // The second call must not load again; the request count of 1 below proves it.
        state.start();
        state.start();
        awaitTask(loaded(&state));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(state.error(), error);
        QStringList shown;
        for (int row = 0; row < state.rowCount(); ++row)
            shown << state.index(row).data(MemberPickerState::DisplayNameRole).toString();
        QCOMPARE(shown, names);
        // Without rows the result is empty even though two members were chosen before: after a
        // refusal, too, the earlier choice is not handed back.
        if (names.isEmpty()) {
            QVERIFY(state.result().isEmpty());
            return;
        }
        // User 9 is ticked because of the earlier choice, matched by id; Anna was not chosen
        // before.
        QVERIFY(!state.index(0).data(MemberPickerState::ChosenRole).toBool());
        QVERIFY(state.index(1).data(MemberPickerState::ChosenRole).toBool());
        state.toggle(0);
        // User 9 now carries the name from the server's list, not the "J" passed in, and 77 is
        // gone. The order is that of the rows, not that of ticking.
        const QList<AccountMember> both{{5, QStringLiteral("Anna Schmidt")},
                                        {9, QStringLiteral("j@x.example")}};
        QCOMPARE(state.result(), both);
        // Ticking a row again takes it out, so undoing both leaves nothing.
        state.toggle(0);
        state.toggle(1);
        QVERIFY(state.result().isEmpty());
    }

    // The whole batch goes into the folder it was chosen in, whatever is
    // shown meanwhile, and the summary names that folder; the listing's
    // loading flag is not the uploads' business. Cancelling stops the one
    // under way and the rest.
    void queueUnderWay()
    {
        ScriptedServer server;
        // Requests without a scripted answer stay open until the test answers them by position.
        // That lets the test act at a chosen moment, here while a.pdf is still being sent.
        server.holdUnscripted();
        Screen screen;
        openHeld(screen, server, listingJson({{17, QStringLiteral("Verträge")}}, {}));
        QTemporaryDir folder;
        screen.port.fileAnswers.append(
            makeFiles(folder, {{"a.pdf", 3}, {"b.pdf", 3}, {"c.pdf", 3}}));
        screen.port.uploadOptionsScript = confirmAll;
        // Not awaited yet: the batch has to be under way while the test navigates and cancels.
        // Request 1 is a.pdf.
        auto flow = screen.state->uploadFiles();
        QVERIFY(server.waitForRequests(2));
        // A plain pointer to the session's queue, usable as long as the screen keeps its session.
        UploadQueue *queue = screen.state->session()->uploads().get();
        QVERIFY(queue->active());
        QCOMPARE(queue->statusText(), QStringLiteral("Lade 1 von 3 hoch…"));
        // The two flags differ here: busy() covers the running uploads, loading() the listing
        // alone.
        QVERIFY(screen.state->busy());
        QVERIFY(!screen.state->loading());

        screen.state->activate(0); // into "Verträge" while a.pdf is sent
        // The folder's listing is requested although an upload is still open, so browsing does not
        // wait for the queue.
        QVERIFY(server.waitForRequests(3));
        // The folder is answered before a.pdf, so that b.pdf is sent when the upload is done and
        // another folder is already open.
        server.answerOk(2, listingJson({}, {}));
        server.answerOk(1, R"({"id":1})");
        QVERIFY(server.waitForRequests(4));
        QCOMPARE(queue->statusText(), QStringLiteral("Lade 2 von 3 hoch…"));
        // b.pdf is being sent and c.pdf is still waiting. Both count as cancelled, which gives the
        // 2 in the summary; a.pdf stays uploaded.
        queue->cancel();
        QVERIFY(QTest::qWaitFor([&] { return !queue->active(); }, kWait));
        // A cancelled batch still reloads the listing, as some of its files may have arrived. The
        // flow waits for this answer, so it has to be given before the flow is awaited.
        QVERIFY(server.waitForRequests(5)); // the reload
        server.answerOk(4, listingJson({}, {}));
        awaitTask(std::move(flow));

        QCOMPARE(server.requests()[1].target, QByteArray("/mobile/dokumente"));
        QCOMPARE(server.requests()[3].target, QByteArray("/mobile/dokumente"));
        QVERIFY(!Json::parse(server.requests()[1].body.toStdString()).contains("folder_id"));
        // b.pdf was sent after the change of folder and still carries no folder_id, because the
        // batch was chosen at the top level.
        QVERIFY(!Json::parse(server.requests()[3].body.toStdString()).contains("folder_id"));
        QCOMPARE(screen.port.notices,
                 QStringList{"1 hochgeladen, 2 abgebrochen in „Dokumente“"});
        QVERIFY(!screen.state->busy());
        // An idle queue has no status text.
        QCOMPARE(queue->statusText(), QString());
    }

    // A second batch waits until the first has gone; a file that is gone by
    // its turn counts as failed.
    void secondBatchWaits()
    {
        ScriptedServer server;
        server.holdUnscripted();
        Screen screen;
        openHeld(screen, server, listingJson({}, {}));
        QTemporaryDir folder;
        // Both files exist when they are chosen, so weg.pdf passes the check and takes its place
        // in the queue.
        const QStringList first = makeFiles(folder, {{"a.pdf", 3}, {"weg.pdf", 3}});
        screen.port.fileAnswers.append(first);
        screen.port.fileAnswers.append(makeFiles(folder, {{"c.pdf", 3}}));
        screen.port.uploadOptionsScript = confirmAll;
        auto one = screen.state->uploadFiles();
        QVERIFY(server.waitForRequests(2));
        auto two = screen.state->uploadFiles();
        // Gives a wrongly parallel upload time to show up before the requests are counted: the
        // listing and a.pdf.
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 2); // c.pdf waits behind a.pdf
        // The total covers both batches, two files and one.
        QCOMPARE(screen.state->session()->uploads()->statusText(),
                 QStringLiteral("Lade 1 von 3 hoch…"));

        // Removed while a.pdf is still held, so the file is missing when its turn comes. At that
        // point it counts as failed, unlike a file missing at the check, which is skipped.
        QVERIFY(QFile::remove(first[1]));
        server.answerOk(1, R"({"id":1})");
        QVERIFY(server.waitForRequests(3)); // weg.pdf is skipped; the reload of the first batch
        QVERIFY(server.waitForRequests(4));
        // The first batch's reload and the second batch's upload start independently of each
        // other, so positions 2 and 3 may hold them either way round. Sorting makes the comparison
        // independent of that.
        QStringList targets;
        for (int i = 2; i < 4; ++i)
            targets << QString::fromLatin1(server.requests()[i].target);
        targets.sort();
        QCOMPARE(targets,
                 (QStringList{"/mobile/dokumente", "/mobile/dokumente?limit=200&offset=0"}));
        // Finds which of the two is the upload. The other one is then 5 - upload: 3 for 2, and 2
        // for 3.
        const int upload = server.requests()[2].target == "/mobile/dokumente" ? 2 : 3;
        QVERIFY(Json::parse(server.requests()[upload].body.toStdString())["name"] == Json("c.pdf"));
        server.answerOk(5 - upload, listingJson({}, {}));
        server.answerOk(upload, R"({"id":3})");
        QVERIFY(server.waitForRequests(5));
        server.answerOk(4, listingJson({}, {}));
        awaitTask(std::move(one));
        awaitTask(std::move(two));
        // Each batch has a summary of its own, even though they shared the queue and its count.
        QCOMPARE(screen.port.notices,
                 (QStringList{"1 hochgeladen, 1 fehlgeschlagen (weg.pdf)", "1 hochgeladen"}));
    }

    // A batch chosen in a folder waits behind one chosen at the top level
    // while the user goes back up: each lands where it was chosen, and only
    // the one for a folder no longer shown says where it went.
    void batchesKeepTheirFolders()
    {
        ScriptedServer server;
        server.holdUnscripted();
        Screen screen;
        openHeld(screen, server, listingJson({{17, QStringLiteral("Verträge")}}, {}));
        QTemporaryDir folder;
        screen.port.fileAnswers.append(makeFiles(folder, {{"a.pdf", 3}}));
        screen.port.fileAnswers.append(makeFiles(folder, {{"c.pdf", 3}}));
        screen.port.uploadOptionsScript = confirmAll;
        auto atTop = screen.state->uploadFiles();
        QVERIFY(server.waitForRequests(2)); // a.pdf, held

        screen.state->activate(0);
        QVERIFY(server.waitForRequests(3));
        server.answerOk(2, listingJson({}, {}));
        // The folder's listing must have arrived before the next batch is chosen, so that folder
        // 17 is the one on show.
        QVERIFY(QTest::qWaitFor([&] { return !screen.state->loading(); }, kWait));
        auto inFolder = screen.state->uploadFiles(); // c.pdf waits behind a.pdf
        // Leaves the folder while its batch is still waiting. Its files must go to folder 17 all
        // the same.
        QVERIFY(screen.state->goUp());
        QVERIFY(server.waitForRequests(4));
        server.answerOk(3, listingJson({{17, QStringLiteral("Verträge")}}, {}));
        QVERIFY(QTest::qWaitFor([&] { return !screen.state->loading(); }, kWait));
        QVERIFY(screen.state->busy()); // the uploads' flows, not the listing
        // Three listings and a.pdf so far; c.pdf has not been sent.
        QCOMPARE(server.requests().size(), 4);

        server.answerOk(1, R"({"id":1})");
        QVERIFY(server.waitForRequests(6)); // the first batch's reload, c.pdf
        // As the reload and c.pdf may come in either order at positions 4 and 5, the upload is
        // looked up, and 9 - upload gives the other one.
        const int upload = server.requests()[4].target == "/mobile/dokumente" ? 4 : 5;
        QVERIFY(Json::parse(server.requests()[upload].body.toStdString())["name"] == Json("c.pdf"));
        QVERIFY(Json::parse(server.requests()[upload].body.toStdString())["folder_id"] == Json(17));
        QVERIFY(!Json::parse(server.requests()[1].body.toStdString()).contains("folder_id"));
        server.answerOk(9 - upload, listingJson({{17, QStringLiteral("Verträge")}}, {}));
        server.answerOk(upload, R"({"id":2})");
        QVERIFY(server.waitForRequests(7)); // the second batch's reload
        // The reload fetches the folder now on show, the top level, not folder 17 where the batch
        // went.
        QCOMPARE(server.requests()[6].target, QByteArray("/mobile/dokumente?limit=200&offset=0"));
        server.answerOk(6, listingJson({{17, QStringLiteral("Verträge")}}, {}));
        awaitTask(std::move(atTop));
        awaitTask(std::move(inFolder));
        // The first batch ended in the folder on show, so its summary names none. The second went
        // somewhere else and says where.
        QCOMPARE(screen.port.notices,
                 (QStringList{"1 hochgeladen", "1 hochgeladen in „Verträge“"}));
        QVERIFY(!screen.state->busy());
    }

    // Leaving the screen (signing out, say) does not stop the uploads; the
    // reload and the summary are skipped.
    void goesOnWithoutTheScreen()
    {
        ScriptedServer server;
        server.holdUnscripted();
        Screen screen;
        openHeld(screen, server, listingJson({}, {}));
        QTemporaryDir folder;
        screen.port.fileAnswers.append(makeFiles(folder, {{"a.pdf", 3}, {"b.pdf", 3}}));
        screen.port.uploadOptionsScript = confirmAll;
        // The returned task is not kept, as nothing can wait for the end of this flow once the
        // screen is gone.
        screen.state->uploadFiles();
        QVERIFY(server.waitForRequests(2));
        // Destroys the screen's state while a.pdf is still held. The queue has to live on without
        // it, and the flow must not touch the state afterwards.
        screen.state.reset();
        server.answerOk(1, R"({"id":1})");
        // b.pdf is sent without the screen, which shows that the queue moves on by itself.
        QVERIFY(server.waitForRequests(3));
        server.answerOk(2, R"({"id":2})");
        // Time for an unwanted reload or notice to appear. The three requests are the listing,
        // a.pdf and b.pdf.
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(screen.port.notices.isEmpty());
    }

    void archive_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        // The skip counts are missing from this answer and are taken as zero, so the notice does
        // not mention them.
        QTest::newRow("at the root") << false << QByteArray(R"({"ok":true,"data":{"imported":5}})")
                                     << "Archiv: 5 importiert.";
        QTest::newRow("into a folder, some skipped")
            << true
            << QByteArray(R"({"ok":true,"data":{"imported":3,"skipped_type":1,"skipped_size":2}})")
            << "Archiv: 3 importiert, 1 übersprungen (Dateityp), 2 übersprungen (zu groß).";
        // An import of nothing is still a success: it is worded like the others and followed by a
        // reload.
        QTest::newRow("nothing imported")
            << false
            << QByteArray(R"({"ok":true,"data":{"imported":0,"skipped_type":0,"skipped_size":4}})")
            << "Archiv: 0 importiert, 4 übersprungen (zu groß).";
        QTest::newRow("refused") << false
                                 << QByteArray(R"({"ok":false,"error":"Kein gültiges Archiv."})")
                                 << "Archiv-Import fehlgeschlagen: Kein gültiges Archiv.";
    }

    void archive()
    {
        QFETCH(bool, inFolder);
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        ScriptedServer server;
        Screen screen;
        openEmpty(screen, server);
        if (inFolder) {
            server.enqueueOk(listingJson({}, {}));
            awaitTask(screen.state->openFolder(SafeFolder{17, QStringLiteral("Verträge")}));
        }
        QTemporaryDir folder;
        screen.port.uploadChoices.append(UploadChoice::Archive);
        // Not a real archive, just the name padded with dots to 64 bytes. That is enough because
        // the scripted server answers without looking inside.
        screen.port.fileAnswers.append(makeFiles(folder, {{"belege.tar.gz", 64}}));
        server.enqueue(200, answer);
        server.enqueueOk(listingJson({}, {}));
        const int before = server.requests().size();
        awaitTask(screen.state->showUploadChooser());

        const FileQuestion asked = screen.port.fileQuestions.first();
        // One archive at a time, in contrast to plain files.
        QVERIFY(!asked.multiple);
        QCOMPARE(asked.extensions, (QStringList{"zip", "rar", "gz", "tgz"}));
        const RecordedRequest &request = server.requests()[before];
        QCOMPARE(request.target, QByteArray("/mobile/dokumente/import-archiv"));
        // The import is a multipart form, not JSON, so its parts are searched for in the raw body.
        // At the root the folder part must be missing altogether.
        QCOMPARE(request.body.contains("name=\"folder_id\""), inFolder);
        QVERIFY(request.body.contains("filename=\"belege.tar.gz\""));
        QCOMPARE(screen.port.notices, QStringList{notice});
        // A refused import leaves the listing alone.
        QCOMPARE(server.requests().size() - before, notice.startsWith(u"Archiv:") ? 2 : 1);
        QVERIFY(!screen.state->busy());
    }

    void newVersion_data()
    {
        QTest::addColumn<qint64>("size");   // -1: unreadable
        // Three cases in one value. QVariant(QString()) is valid and not null, so the dialog is
        // confirmed with an empty note; a variant made from the type alone is null and stands for
        // cancelling; a default one is invalid because the question must not come up.
        QTest::addColumn<QVariant>("note"); // null: note dialog cancelled; invalid: never asked
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        const QByteArray stored = R"({"ok":true,"data":{"version":3}})";
        QTest::newRow("exactly the limit, empty note")
            << kLimit << QVariant(QString()) << stored << "Neue Version gespeichert (v3).";
        QTest::newRow("with a note") << qint64(10) << QVariant(QStringLiteral("Seite 2 ergänzt"))
                                     << stored << "Neue Version gespeichert (v3).";
        // The file is checked before the note is asked for, so this row has neither a note nor a
        // server answer.
        QTest::newRow("one byte too many")
            << kLimit + 1 << QVariant() << QByteArray() << "Datei zu gross (max. 20 MB).";
        QTest::newRow("unreadable")
            << qint64(-1) << QVariant() << QByteArray() << "Datei konnte nicht gelesen werden.";
        // Cancelling ends the flow without a notice, just as it does for uploads.
        QTest::newRow("note cancelled")
            << qint64(10) << QVariant(QMetaType::fromType<QString>()) << QByteArray() << "";
        QTest::newRow("refused") << qint64(10) << QVariant(QString())
                                 << QByteArray(R"({"ok":false,"error":"Dokument gesperrt."})")
                                 << "Hochladen fehlgeschlagen: Dokument gesperrt.";
    }

    void newVersion()
    {
        QFETCH(qint64, size);
        QFETCH(QVariant, note);
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        ScriptedServer server;
        Screen screen;
        server.enqueueOk(listingJson({}, {{10, QStringLiteral("Bericht.pdf")}}));
        screen.open(server.baseUrl());
        QVERIFY(screen.settle());
        QTemporaryDir folder;
        // Chooses "new version" as soon as the history opens, without waiting for its list.
        screen.port.historyScript = [](VersionHistoryState *) -> QCoro::Task<HistoryChoice> {
            co_return HistoryChoice::NewVersion;
        };
        screen.port.fileAnswers.append(makeFiles(folder, {{"Bericht_v2.pdf", size}}));
        if (note.isValid())
            screen.port.textAnswers.append(note.isNull() ? std::nullopt
                                                         : std::optional(note.toString()));
        // The history's own load comes before the upload, so its answer is queued first. The two
        // requests share one path and can be told apart only by their order.
        server.enqueueOk(R"({"versions":[]})");
        if (!answer.isEmpty()) {
            server.enqueue(200, answer);
            server.enqueueOk(listingJson({}, {}));
        }
        const int before = server.requests().size();
        screen.state->showHistory(0);
        // showHistory() is not awaited here, so the end is recognised by its notice. The cancelled
        // row has none; there the question for the note is the last thing to wait for.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !screen.port.notices.isEmpty() ||
                       (notice.isEmpty() && !screen.port.textQuestions.isEmpty());
            },
            kWait));
        QVERIFY(screen.settle());

        QCOMPARE(screen.port.histories, 1);
        QCOMPARE(screen.port.fileQuestions.size(), 1);
        QVERIFY(!screen.port.fileQuestions.first().multiple);
        // The question appears just for files that passed the check on size and readability.
        QCOMPARE(screen.port.textQuestions.size(), note.isValid() ? 1 : 0);
        if (note.isValid()) {
            QCOMPARE(screen.port.textQuestions.first().title,
                     QStringLiteral("Neue Version hochladen"));
            QCOMPARE(screen.port.textQuestions.first().label,
                     QStringLiteral("Änderungsnotiz (optional)"));
        }
        QCOMPARE(screen.port.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QVERIFY(server.waitForRequests(before + 1)); // the history's own load
        const auto &requests = server.requests();
        QCOMPARE(requests[before].target, QByteArray("/mobile/dokumente/10/versions"));
        if (!answer.isEmpty()) {
            const RecordedRequest &upload = requests[before + 1];
            QCOMPARE(upload.target, QByteArray("/mobile/dokumente/10/versions"));
            const Json body = bodyOf(upload);
            QCOMPARE(QString::fromStdString(body["name"]), QStringLiteral("Bericht_v2.pdf"));
            // An empty note is left out of the body instead of being sent as an empty text.
            QCOMPARE(body.contains("note"), !note.toString().isEmpty());
            // A stored version means the history's load, the upload and a reload, three in all.
            // After a refusal the reload is missing.
            QCOMPARE(requests.size() - before, notice.startsWith(u"Neue") ? 3 : 2);
        } else {
            QCOMPARE(requests.size() - before, 1);
        }
    }

    void versionHistory_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("entries"); // label | file | details | note
        // The details join size, time and user: 2048 bytes become "2 KB", 100 stay "100 B", and
        // the time is accepted with or without the "Z". The second version lacks a user and a
        // note, so it shows "Unbekannt" and ends in an empty field.
        QTest::newRow("versions")
            << QByteArray(
                   R"({"ok":true,"data":{"versions":[)"
                   R"({"version_number":2,"original_filename":"b.pdf","file_size":2048,"uploaded_at":"2024-03-05T07:04:00Z","username":"Anna","note":"Korrigiert"},)"
                   R"({"version_number":1,"original_filename":"a.pdf","file_size":100,"uploaded_at":"2024-03-01T12:00:00"}]}})")
            << ""
            << QStringList{"v2|b.pdf|2 KB · 05.03.2024 07:04 · Anna|Korrigiert",
                           "v1|a.pdf|100 B · 01.03.2024 12:00 · Unbekannt|"};
        // An answer without a list of versions is an empty history, not an error.
        QTest::newRow("none") << QByteArray(R"({"ok":true,"data":{}})") << "" << QStringList{};
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"Nicht gefunden."})")
                                 << "Nicht gefunden." << QStringList{};
    }

    void versionHistory()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(QStringList, entries);
        ScriptedServer server;
        server.enqueue(200, answer);
        auto api = std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("tok-1"));
        VersionHistoryState state(api, SafeDocument::fromJson(documentJson({10, "Bericht.pdf"})));
        QVERIFY(state.loading());
        state.start();
        awaitTask(loaded(&state));
        QCOMPARE(state.error(), error);
        QStringList shown;
        for (int row = 0; row < state.rowCount(); ++row) {
            const QModelIndex entry = state.index(row);
            // Joins the four roles into one text per row, so that a mismatch shows the whole
            // entry.
            shown << QStringList{entry.data(VersionHistoryState::LabelRole).toString(),
                                 entry.data(VersionHistoryState::FileNameRole).toString(),
                                 entry.data(VersionHistoryState::DetailsRole).toString(),
                                 entry.data(VersionHistoryState::NoteRole).toString()}
                         .join(u'|');
        }
        QCOMPARE(shown, entries);
    }

    // Dropped files take the same way, without chooser and file dialog; a
    // dropped folder is refused with a notice.
    void dropped()
    {
        ScriptedServer server;
        Screen screen;
        openEmpty(screen, server);
        QTemporaryDir folder;
        const QStringList paths = makeFiles(folder, {{"a.pdf", 3}});
        QDir(folder.path()).mkdir(QStringLiteral("Unterordner"));
        screen.port.uploadOptionsScript = confirmAll;
        server.enqueueOk(R"({"id":1})");
        server.enqueueOk(listingJson({}, {}));
        // The folder is first in the list, so the test also shows that refusing it does not stop
        // the file after it.
        screen.state->uploadDropped({QUrl::fromLocalFile(folder.filePath("Unterordner")),
                                     QUrl::fromLocalFile(paths.first())});
        // Two notices are due, the refusal and the summary, and the flow is not awaited, so the
        // test waits for their number.
        QVERIFY(QTest::qWaitFor([&] { return screen.port.notices.size() == 2; }, kWait));
        QCOMPARE(screen.port.notices,
                 (QStringList{"Ordner lassen sich nicht hochladen, nur einzelne Dateien.",
                              "1 hochgeladen"}));
        QCOMPARE(screen.port.uploadChoosers, 0);
        QVERIFY(screen.port.fileQuestions.isEmpty());
        // The title is the one file's name: the refused folder does not count towards the batch.
        QCOMPARE(screen.port.uploadOptionsTitles, QStringList{"a.pdf"});
    }
};

QTEST_GUILESS_MAIN(UploadsTest)
#include "test_uploads.moc"
