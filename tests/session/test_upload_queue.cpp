// The upload queue reads each file when its turn comes, from the opened
// handle: what is not a regular file, or has grown past the limit, fails
// that file at once and the queue goes on. The session outlives its screen
// until the queue has drained.

#include "scripted_server.h"
#include "store_test_util.h"

#include "api/api_client.h"
#include "session/signed_in_session.h"
#include "session/upload_queue.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// A file as it is when its turn comes, though it was chosen as a small one.
enum class Kind { Regular, Fifo, LinkToZero, Grown };

LocalFile makeFile(const QTemporaryDir &dir, const QString &name, Kind kind)
{
    const QString path = dir.filePath(name);
    switch (kind) {
    case Kind::Regular: {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("inhalt");
        break;
    }
    case Kind::Fifo:
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        break;
    case Kind::LinkToZero:
        QFile::link(QStringLiteral("/dev/zero"), path);
        break;
    case Kind::Grown: {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(kUploadLimit + 1);
        break;
    }
    }
    return {path, name, 6};
}

Json bodyOf(const QByteArray &body)
{
    return Json::parse(body.toStdString());
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class UploadQueueTest : public QObject {
    Q_OBJECT

private slots:
    void turnOfAFile_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("failure"); // "" when it is sent
        QTest::newRow("regular") << Kind::Regular << "";
        QTest::newRow("FIFO") << Kind::Fifo << "Die Datei „x.pdf“ ist keine gewöhnliche Datei.";
        QTest::newRow("link to /dev/zero")
            << Kind::LinkToZero << "Die Datei „x.pdf“ ist keine gewöhnliche Datei.";
        QTest::newRow("grown past the limit")
            << Kind::Grown << "Die Datei „x.pdf“ ist größer als 20 MB.";
    }

    // A new version: the file's failure is the upload's, with a clear text.
    void turnOfAFile()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const LocalFile file = makeFile(dir, QStringLiteral("x.pdf"), kind);
        ScriptedServer server;
        if (failure.isEmpty())
            server.enqueue(200, R"({"ok":true,"data":{"version":2}})");
        UploadQueue queue(std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("tok-1")));
        QString text;
        try {
            QCOMPARE(awaitTask(queue.uploadVersion(file, 10, QString())), qint64(2));
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, failure);
        QCOMPARE(server.requests().size(), failure.isEmpty() ? 1 : 0);
        QVERIFY(!queue.active());
    }

    // In a batch, each such file fails on its own and the rest goes, into
    // the folder the batch was chosen for; the queue drains.
    void batchGoesOn()
    {
        QTemporaryDir dir;
        const QList<LocalFile> files{makeFile(dir, QStringLiteral("fifo.pdf"), Kind::Fifo),
                                     makeFile(dir, QStringLiteral("null.pdf"), Kind::LinkToZero),
                                     makeFile(dir, QStringLiteral("gross.pdf"), Kind::Grown),
                                     makeFile(dir, QStringLiteral("gut.pdf"), Kind::Regular)};
        ScriptedServer server;
        server.enqueueOk(R"({"id":1})");
        UploadQueue queue(std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("tok-1")));
        const DocumentUploadOutcome outcome = awaitTask(queue.uploadDocuments(
            files, UploadOptions(QStringLiteral("all"), {}, {}, {}), qint64(17)));
        QCOMPARE(outcome.uploaded, 1);
        QCOMPARE(outcome.failedNames(), (QStringList{"fifo.pdf", "null.pdf", "gross.pdf"}));
        QCOMPARE(server.requests().size(), 1);
        const Json sent = bodyOf(server.requests().first().body);
        QVERIFY(sent["name"] == Json("gut.pdf"));
        QVERIFY(sent["folder_id"] == Json(17));
        awaitTask(queue.drained());
        QVERIFY(!queue.active());
    }

    // The files still to send count down over batches and versions alike:
    // the one under way and those waiting, also between two batches.
    void pendingFilesCountDown()
    {
        QTemporaryDir dir;
        ScriptedServer server;
        server.holdUnscripted();
        UploadQueue queue(std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("tok-1")));
        auto batch = queue.uploadDocuments({makeFile(dir, QStringLiteral("a.pdf"), Kind::Regular),
                                            makeFile(dir, QStringLiteral("b.pdf"), Kind::Regular)},
                                           UploadOptions(QStringLiteral("all"), {}, {}, {}),
                                           std::nullopt);
        auto version =
            queue.uploadVersion(makeFile(dir, QStringLiteral("c.pdf"), Kind::Regular), 10, {});
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(queue.pendingFiles(), 3);
        server.answerOk(0, R"({"id":1})");
        QVERIFY(server.waitForRequests(2));
        QCOMPARE(queue.pendingFiles(), 2);
        server.answerOk(1, R"({"id":2})");
        QCOMPARE(awaitTask(std::move(batch)).uploaded, 2);
        QCOMPARE(queue.pendingFiles(), 1);
        QVERIFY(server.waitForRequests(3));
        QCOMPARE(queue.pendingFiles(), 1);
        server.answerOk(2, R"({"version":2})");
        QCOMPARE(awaitTask(std::move(version)), qint64(2));
        QCOMPARE(queue.pendingFiles(), 0);
    }

    // Given up by its screen, the session ends only once its uploads have.
    void sessionLivesUntilDrained()
    {
        QTemporaryDir dir;
        ScriptedServer server;
        server.holdUnscripted();
        auto *owner = new QObject;
        QPointer<SignedInSession> session =
            new SignedInSession(server.baseUrl(), QStringLiteral("tok-1"), freshOptions(), owner);
        QSignalSpy drained(session.data(), &SignedInSession::drained);
        auto upload = session->uploads()->uploadDocuments(
            {makeFile(dir, QStringLiteral("a.pdf"), Kind::Regular)},
            UploadOptions(QStringLiteral("all"), {}, {}, {}), std::nullopt);
        QVERIFY(server.waitForRequests(1));
        QVERIFY(session->hasPendingWork());
        session->endWhenDrained();
        delete owner;
        QTest::qWait(100);
        QVERIFY(session);
        server.answerOk(0, R"({"id":1})");
        QCOMPARE(awaitTask(std::move(upload)).uploaded, 1);
        QTRY_VERIFY(!session);
        QCOMPARE(drained.count(), 1);
    }

    // With nothing waiting it ends at once, as with its screen.
    void idleSessionEnds()
    {
        QPointer<SignedInSession> session =
            new SignedInSession(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("tok-1"),
                                freshOptions());
        QVERIFY(!session->hasPendingWork());
        session->endWhenDrained();
        QVERIFY(!session);
    }
};

QTEST_GUILESS_MAIN(UploadQueueTest)
#include "test_upload_queue.moc"
