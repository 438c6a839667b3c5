// A download streamed into a document's offline copy: the copy appears only
// when the whole body arrived and the copy was committed; otherwise nothing
// of it is left, and an older copy stays as it was.

#include "api_test_util.h"
#include "api/api_client.h"
#include "scripted_server.h"
#include "store_test_util.h"

#include <QtTest>

#include <sys/stat.h>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Typed as qint64 so that products such as 3 * kMiB + 11 are computed in 64 bits.
constexpr qint64 kMiB = 1024 * 1024;

// Lists the store's temporary files in a folder. Their names start with a dot, so QDir leaves them
// out unless Hidden is set. The name pattern already keeps "." and ".." away.
QStringList temporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".aktenhort-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Permission bits of the entry itself: lstat does not follow a symbolic link. The mask drops the
// file type and keeps the setuid, setgid and sticky bits, so an unexpected one fails a comparison
// with 0600. A failed lstat gives -1, which equals no mode.
int mode(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Builds a repeatable test body in which neighbouring bytes differ, so lost or shifted bytes show
// up in a comparison. The bytes begin 0, 247, 238: for i = 2, 15838 >> 5 is 494, and its low byte
// is 238. The loop sets each byte, so the uninitialized start is never read.
QByteArray content(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7919 >> 5);
    return bytes;
}

// Starts a copy, downloads into it and commits it when the download worked.
QCoro::Task<QString> download(LocalStore store, std::shared_ptr<ApiClient> client,
                              SafeDocument document, std::optional<QString> password,
                              std::shared_ptr<TransferControl> control, bool commit)
{
    // The parameters are taken by value because the coroutine frame must own them across each
    // co_await; a reference to a caller's temporary would dangle after the first suspension.
    auto begin = store.beginOfflineCopy(document);
    const std::shared_ptr<OfflineCopy> copy = co_await begin;
    // A failed download is rethrown by the co_await below. The commit is then skipped and this
    // coroutine's hold on the copy ends without one.
    auto transfer = client->downloadDocumentTo(document.id, password, copy, control);
    co_await transfer;
    // Returning here ends without an error and drops the complete but uncommitted copy, which is
    // the "uncommitted" case of nothingPartialIsKept.
    if (!commit)
        co_return QString();
    auto committing = copy->commit();
    co_return co_await committing;
}

} // namespace

// Each test pairs a LocalStore in fresh options with, where a transfer is needed, a ScriptedServer
// whose answer is queued before the client asks. The results are read back both through the store
// and directly from the disk.
class OfflineDownloadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("aktenhort")); }

    void wholeBodyBecomesTheCopy()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(9, QStringLiteral("Bericht.pdf"));
        // The 11 extra bytes keep the size, 3145739, off any round block size, so a lost last
        // partial block would be noticed.
        const QByteArray body = content(3 * kMiB + 11);
        ScriptedServer server;
        server.enqueue(200, body, "application/pdf");
        auto client = std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("t"));

        const auto outcome =
            finish(download(store, client, doc, QStringLiteral("pw"), nullptr, true));
        // The error has to be checked before the value is dereferenced in the next line.
        QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
        const QString path = *outcome.value;
        QCOMPARE(path, awaitTask(store.offlineFilePath(doc)));
        QVERIFY(readFile(path) == body);
        QCOMPARE(mode(path), 0600);
        QVERIFY(awaitTask(store.isDownloaded(doc)));
        QCOMPARE(temporaryFiles(QFileInfo(path).absolutePath()), QStringList());
        // The password travels as the doc_password query parameter of the request.
        QCOMPARE(server.requests().at(0).target,
                 QByteArray("/mobile/dokumente/9/download?doc_password=pw"));
    }

    void whileRunningTheContentIsNoCopy()
    {
        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(9, QStringLiteral("Bericht.pdf"));
        ScriptedServer server;
        // The header promises 1000000 bytes but 1000 are sent and the connection is held, so the
        // transfer stays unfinished until the test cancels it.
        server.enqueueHold("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                           QByteArray(1000, 'x'));
        auto client = std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("t"));
        auto control = std::make_shared<TransferControl>();
        bool arrived = false;
        // The flag latches: once 1000 bytes were reported it stays true, whatever later signals
        // say.
        connect(control.get(), &TransferControl::progress, this,
                [&](qint64 done, qint64) { arrived = arrived || done >= 1000; });

        // The outcome is filled in while the event loop runs, so it is declared before the runner
        // and thereby outlives it.
        Outcome<QString> outcome;
        auto runner = detail::capture(download(store, client, doc, {}, control, true), &outcome);
        QTRY_VERIFY(arrived);
        const QString folder = QFileInfo(awaitTask(store.offlineFilePath(doc))).absolutePath();
        const QStringList temporary = temporaryFiles(folder);
        // The received bytes lie in one temporary file, already closed to other users, while the
        // store still reports no copy.
        QCOMPARE(temporary.size(), 1);
        QCOMPARE(mode(folder + u'/' + temporary.first()), 0600);
        QVERIFY(!awaitTask(store.isDownloaded(doc)));

        control->cancel();
        QTRY_VERIFY(outcome.finished);
        QVERIFY(failureAs<CancelledException>(outcome.error));
        // Polled instead of compared once, so the removal may come slightly after the outcome is
        // reported.
        QTRY_COMPARE(temporaryFiles(folder), QStringList());
    }

    void nothingPartialIsKept_data()
    {
        QTest::addColumn<QString>("answer");
        // The answer is a keyword that the test turns into a server script. Purely numeric ones
        // are used as the HTTP status.
        QTest::newRow("cut off") << "cut";
        QTest::newRow("reset") << "reset";
        QTest::newRow("password needed (401)") << "401";
        QTest::newRow("wrong password (403)") << "403";
        QTest::newRow("server error (500)") << "500";
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("complete, but not committed") << "uncommitted";
    }

    void nothingPartialIsKept()
    {
        QFETCH(QString, answer);

        const LocalStoreOptions options = freshOptions();
        LocalStore store(options);
        const SafeDocument doc = document(9, QStringLiteral("Bericht.pdf"));
        // This older copy must survive each row unchanged, also the one where the new body arrives
        // completely.
        const QString path = awaitTask(store.saveOfflineFile(doc, "alte Fassung"));

        // Announces 2000000 bytes while the scripts below send 500000, so the client can recognise
        // the early end from the length.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n";
        ScriptedServer server;
        auto control = std::make_shared<TransferControl>();
        if (answer == u"cut") {
            server.enqueueRaw(head + QByteArray(500000, 'n'));
        } else if (answer == u"reset") {
            server.enqueueReset(head + QByteArray(500000, 'n'));
        } else if (answer == u"cancel") {
            server.enqueueHold(head + QByteArray(500000, 'n'));
            // The lambda captures a raw pointer: a shared_ptr held by a connection on the object's
            // own signal would keep that object alive in a cycle. Waiting for done > 0 makes sure
            // that some content has arrived before the cancel.
            connect(control.get(), &TransferControl::progress, control.get(),
                    [stop = control.get()](qint64 done, qint64) {
                        if (done > 0)
                            stop->cancel();
                    });
        } else if (answer == u"uncommitted") {
            server.enqueue(200, "neue Fassung", "application/pdf");
        } else {
            // The error answers carry a body as well, which must not end up in the copy.
            server.enqueue(answer.toInt(), "neue Fassung", "application/pdf");
        }
        auto client = std::make_shared<ApiClient>(server.baseUrl(), QStringLiteral("t"));

        const auto outcome =
            finish(download(store, client, doc, {}, control, answer != u"uncommitted"));
        // The uncommitted row is the one that ends without an error; the rows for 403 and 500 are
        // checked for failing at all, not for the exception type.
        QCOMPARE(bool(outcome.error), answer != u"uncommitted");
        if (answer == u"cancel")
            QVERIFY(failureAs<CancelledException>(outcome.error));
        else if (answer == u"401")
            QVERIFY(failureAs<DocPasswordRequiredException>(outcome.error));
        else if (answer == u"cut" || answer == u"reset")
            QVERIFY(failureAs<NetworkException>(outcome.error));
        QCOMPARE(readFile(path), QByteArray("alte Fassung"));
        QTRY_COMPARE(temporaryFiles(QFileInfo(path).absolutePath()), QStringList());
    }

    // Commits at the same moment share their disk syncs; each must still end
    // as its own whole copy, also with more copies than sync threads.
    void copiesCommittedTogetherAllLand()
    {
        LocalStore store(freshOptions());
        constexpr int kCopies = 24;
        std::vector<QCoro::Task<QString>> commits;
        QList<QByteArray> bodies;
        // All commits are started before the first one is awaited, so that they overlap. The ids
        // 100 to 123 give each copy its own file name.
        for (int i = 0; i < kCopies; ++i) {
            const SafeDocument doc = document(100 + i, QStringLiteral("Akte %1.pdf").arg(i));
            const std::shared_ptr<OfflineCopy> copy = awaitTask(store.beginOfflineCopy(doc));
            // The sizes run from 65536 to 65559 bytes, so a body that landed under another
            // document's path would differ in length at least.
            bodies.append(content(64 * 1024 + i));
            copy->write(bodies.last().constData(), bodies.last().size());
            commits.push_back(copy->commit());
        }
        QStringList paths;
        // A QCoro task can be moved but not copied, hence the reference and the move. Awaiting in
        // list order keeps paths[i] matched to bodies[i].
        for (QCoro::Task<QString> &commit : commits)
            paths.append(awaitTask(std::move(commit)));
        for (int i = 0; i < kCopies; ++i)
            QVERIFY2(readFile(paths[i]) == bodies[i], qPrintable(paths[i]));
        QCOMPARE(temporaryFiles(QFileInfo(paths.first()).absolutePath()), QStringList());
    }

    void committingTwiceFails()
    {
        LocalStore store(freshOptions());
        const SafeDocument doc = document(3, QStringLiteral("a.txt"));
        const std::shared_ptr<OfflineCopy> copy = awaitTask(store.beginOfflineCopy(doc));
        copy->write("abc", 3);
        const QString path = awaitTask(copy->commit());
        QCOMPARE(readFile(path), QByteArray("abc"));

        // The second commit reports its failure through the task, whereas write() below throws
        // straight from the call. Neither may touch the committed file.
        QVERIFY(failureOf(copy->commit()).kind == u"storage");
        QVERIFY_THROWS_EXCEPTION(StorageException, copy->write("d", 1));
        QCOMPARE(readFile(path), QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(OfflineDownloadTest)
#include "test_offline_download.moc"
