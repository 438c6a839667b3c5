// How upload batches, new versions and archive imports end: one summary
// each, worded as the plain notice is, carrying the failed files with their
// reasons; "Erneut versuchen" sends just those again, with the batch's
// options and into the batch's folder.

#include "documents_test_util.h"
#include "scripted_server.h"

#include "api/api_client.h"

#include <QTemporaryDir>
#include <QTest>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Records every summary and answers them from a script (none left: dismissed).
class SummaryPort : public ScriptedUiPort {
public:
    QList<JobSummary> summaries;
    // Answers are taken from the front, one for each summary. A test that queues a single Retry
    // therefore gets Dismissed for its second summary, and the flow ends there instead of going
    // round again.
    QList<SummaryChoice> choices;

    // The summary is recorded before the answer is chosen, so a dismissed one counts in the tests
    // as well.
    QCoro::Task<SummaryChoice> showSummary(JobSummary summary) override
    {
        summaries.append(summary);
        co_return choices.isEmpty() ? SummaryChoice::Dismissed : choices.takeFirst();
    }
};

// The dialog's answer for these batches. "admin" is set on purpose: a second round that fell back
// to other options would show up in the request bodies.
QCoro::Task<bool> confirmAdminOnly(UploadOptionsState *state)
{
    state->setVisibility(QStringLiteral("admin"));
    co_return true;
}

// A refusal whose 13-byte body is HTML and not the JSON envelope. It holds no reason to quote, so
// the expected failure text names the status code instead.
const QByteArray k413 = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/html\r\n"
                        "Content-Length: 13\r\nConnection: close\r\n\r\n<h1>413</h1>\n";

// The file name an upload carried, read from its JSON body. It does not fit archive imports, whose
// body is a multipart form.
QString sentName(const RecordedRequest &request)
{
    return QString::fromStdString(Json::parse(request.body.toStdString())["name"]);
}

} // namespace

class UploadSummariesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Creates the files and returns their paths in the order of the names, which is also the order
    // the uploads are expected in. Each file holds its own name, so none is empty, and a name used
    // by an earlier test is simply overwritten.
    QStringList files(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(name.toUtf8());
            paths << file.fileName();
        }
        return paths;
    }

    // The screen inside folder 7, its port answering the summaries.
    void open(Screen &screen, SummaryPort &port, ScriptedServer &server)
    {
        // Scripted answers are used up in the order they were queued, so each listing has to be
        // queued before the step that asks for it: first the root's, then folder 7's.
        server.enqueueOk(listingJson({{7, QStringLiteral("Verträge")}}, {}));
        screen.open(server.baseUrl());
        // Puts the recording port in place of the screen's own before any upload starts. From here
        // on the tests look at port, and screen.port no longer sees the dialogs.
        screen.state->setUiPort(&port);
        QVERIFY(screen.settle());
        server.enqueueOk(listingJson({}, {}));
        awaitTask(screen.state->openFolder({7, QStringLiteral("Verträge")}));
        QVERIFY(screen.settle());
    }

private slots:
    // A failed file is named with the server's reason; trying again sends
    // only it, as the batch was sent, and sums up the second round alone.
    void retryFailed_data()
    {
        // secondFails decides how the server answers gross.bin in the second round. The text
        // counts that round's two files alone, so a.pdf from the first round must not turn up in
        // it.
        QTest::addColumn<bool>("secondFails");
        QTest::addColumn<QString>("secondText");
        QTest::newRow("taken the second time") << false << "2 hochgeladen";
        QTest::newRow("one refused again") << true << "1 hochgeladen, 1 fehlgeschlagen (gross.bin)";
    }

    void retryFailed()
    {
        QFETCH(bool, secondFails);
        QFETCH(QString, secondText);
        ScriptedServer server;
        Screen screen;
        SummaryPort port;
        open(screen, port, server);
        port.uploadChoices.append(UploadChoice::Files);
        port.fileAnswers.append(
            files({QStringLiteral("a.pdf"), QStringLiteral("gross.bin"), QStringLiteral("c.pdf")}));
        port.uploadOptionsScript = confirmAdminOnly;
        port.choices = {SummaryChoice::Retry};
        // First round, in sending order: a.pdf is taken, gross.bin gets the bare 413, c.pdf is
        // refused with a reason, then comes the reload.
        server.enqueueOk(R"({"id":1})");
        server.enqueueRaw(k413);
        server.enqueueError(QStringLiteral("Speicher voll."));
        server.enqueueOk(listingJson({}, {}));
        // Second round: gross.bin goes first again and c.pdf after it, followed by another reload.
        if (secondFails)
            server.enqueueRaw(k413);
        else
            server.enqueueOk(R"({"id":2})");
        server.enqueueOk(R"({"id":3})");
        server.enqueueOk(listingJson({}, {}));
        // Taken after open(), so the two listings loaded there are left out of the positions used
        // below.
        const int before = server.requests().size();

        awaitTask(screen.state->showUploadChooser());

        QCOMPARE(port.summaries.size(), 2);
        const JobSummary first = port.summaries.first();
        QCOMPARE(first.title, QStringLiteral("Hochladen beendet"));
        QCOMPARE(first.text, QStringLiteral("1 hochgeladen, 2 fehlgeschlagen (gross.bin, c.pdf)"));
        // The two reasons come about differently: c.pdf shows the server's own message, gross.bin
        // a general text with the status, because its answer could not be read as JSON.
        QCOMPARE(first.failures, (QStringList{"gross.bin: Ungueltige Antwort vom Server (413).",
                                              "c.pdf: Speicher voll."}));
        QCOMPARE(port.summaries.last().text, secondText);
        QCOMPARE(port.summaries.last().failures.isEmpty(), !secondFails);
        // No notice beside the summaries.
        QCOMPARE(port.notices, QStringList());

        const auto requests = server.requests().mid(before);
        // Three uploads, a reload, two repeated uploads, a reload. The repeated ones therefore sit
        // at positions 4 and 5, after the first reload at 3.
        QCOMPARE(requests.size(), 3 + 1 + 2 + 1);
        QCOMPARE(sentName(requests[4]), QStringLiteral("gross.bin"));
        QCOMPARE(sentName(requests[5]), QStringLiteral("c.pdf"));
        // Folder 7 and "admin" come from the first round; the options dialog's choice has to
        // survive into the repeated requests.
        for (const int i : {4, 5}) {
            const Json body = Json::parse(requests[i].body.toStdString());
            QVERIFY(body["visibility"] == Json("admin"));
            QVERIFY(body["folder_id"] == Json(7));
        }
        QVERIFY(!screen.state->busy());
    }

    // Without failures there is nothing to try again, and the words stay.
    void summaryWithoutFailures()
    {
        ScriptedServer server;
        Screen screen;
        SummaryPort port;
        open(screen, port, server);
        port.uploadChoices.append(UploadChoice::Files);
        port.fileAnswers.append(files({QStringLiteral("a.pdf")}));
        port.uploadOptionsScript = confirmAdminOnly;
        // Retry is on offer but must have no effect when nothing failed: one summary, and two
        // requests for the upload and its reload.
        port.choices = {SummaryChoice::Retry};
        server.enqueueOk(R"({"id":1})");
        server.enqueueOk(listingJson({}, {}));
        const int before = server.requests().size();
        awaitTask(screen.state->showUploadChooser());
        QCOMPARE(port.summaries.size(), 1);
        QCOMPARE(port.summaries.first().text, QStringLiteral("1 hochgeladen"));
        QVERIFY(port.summaries.first().failures.isEmpty());
        QCOMPARE(server.requests().size() - before, 2);
    }

    // An archive import ends in a summary, whether it worked or not.
    void archiveSummaries_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("text");
        // The server reports skipped_size as 0 here, and a count of zero is left out of the text.
        QTest::newRow("imported") << false << "Archiv: 3 importiert, 1 übersprungen (Dateityp).";
        QTest::newRow("refused") << true << "Archiv-Import fehlgeschlagen: Archiv beschädigt.";
    }

    void archiveSummaries()
    {
        QFETCH(bool, refused);
        QFETCH(QString, text);
        ScriptedServer server;
        Screen screen;
        SummaryPort port;
        open(screen, port, server);
        port.uploadChoices.append(UploadChoice::Archive);
        port.fileAnswers.append(files({QStringLiteral("akten.zip")}));
        // A refused import changes nothing on the server, so no listing is queued for a reload.
        if (refused) {
            server.enqueueError(QStringLiteral("Archiv beschädigt."));
        } else {
            server.enqueueOk(R"({"imported":3,"skipped_type":1,"skipped_size":0})");
            server.enqueueOk(listingJson({}, {}));
        }
        awaitTask(screen.state->showUploadChooser());
        QCOMPARE(port.summaries.size(), 1);
        // The title is the same for both rows; success or refusal shows in the text alone.
        QCOMPARE(port.summaries.first().title, QStringLiteral("Archiv-Import beendet"));
        QCOMPARE(port.summaries.first().text, text);
        QCOMPARE(port.notices, QStringList());
    }
};

QTEST_MAIN(UploadSummariesTest)
#include "test_upload_summaries.moc"
