// How upload batches and archive imports end: one summary each, worded as
// the plain notice is.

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
    QList<SummaryChoice> choices;

    QCoro::Task<SummaryChoice> showSummary(JobSummary summary) override
    {
        summaries.append(summary);
        co_return choices.isEmpty() ? SummaryChoice::Dismissed : choices.takeFirst();
    }
};

QCoro::Task<bool> confirmAdminOnly(UploadOptionsState *state)
{
    state->setVisibility(QStringLiteral("admin"));
    co_return true;
}

} // namespace

class UploadSummariesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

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
        server.enqueueOk(listingJson({{7, QStringLiteral("Verträge")}}, {}));
        screen.open(server.baseUrl());
        screen.state->setUiPort(&port);
        QVERIFY(screen.settle());
        server.enqueueOk(listingJson({}, {}));
        awaitTask(screen.state->openFolder({7, QStringLiteral("Verträge")}));
        QVERIFY(screen.settle());
    }

private slots:
    // An upload batch ends in a summary worded as the notice.
    void summaryWithoutFailures()
    {
        ScriptedServer server;
        Screen screen;
        SummaryPort port;
        open(screen, port, server);
        port.uploadChoices.append(UploadChoice::Files);
        port.fileAnswers.append(files({QStringLiteral("a.pdf")}));
        port.uploadOptionsScript = confirmAdminOnly;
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
        if (refused) {
            server.enqueueError(QStringLiteral("Archiv beschädigt."));
        } else {
            server.enqueueOk(R"({"imported":3,"skipped_type":1,"skipped_size":0})");
            server.enqueueOk(listingJson({}, {}));
        }
        awaitTask(screen.state->showUploadChooser());
        QCOMPARE(port.summaries.size(), 1);
        QCOMPARE(port.summaries.first().title, QStringLiteral("Archiv-Import beendet"));
        QCOMPARE(port.summaries.first().text, text);
        QCOMPARE(port.notices, QStringList());
    }
};

QTEST_MAIN(UploadSummariesTest)
#include "test_upload_summaries.moc"
