// Progress and cancelling of transfers over real sockets, and quitting the
// application while a transfer runs.

#include "api/api_client.h"
#include "api_test_util.h"
#include "child_run.h"
#include "scripted_server.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Runs ApiClient transfers against a ScriptedServer and checks how they report progress, stop when
// cancelled and end when the application quits. A TransferControl shared by test and call links
// the two: progress comes out of it, cancel() goes in. The quit case starts this same program
// again as a child; main() sends that child to quitDuringDownload(), whose printed line the parent
// compares. The server's answers or stall are set up, and the progress handlers connected, before
// a call starts, so that no report is missed.
constexpr qint64 kMiB = 1024 * 1024;

// The head of a download answer whose body is far longer than what follows.
QByteArray longDownloadHead()
{
    // Promises 64 MiB (67108864 bytes) but carries only 200000, so the client sees progress and
    // yet can never complete the download by itself.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(64 * kMiB) + "\r\n\r\n" + QByteArray(200000, 'x');
}

// Gives the file its length by resizing, without writing content, so a big archive costs little
// time and, where the file system supports holes, little disk. An existing file of that name is
// replaced.
QString sparseFile(const QString &name, qint64 size)
{
    const QString path = testRoot() + u'/' + name;
    QFile file(path);
    // qFatal ends the whole test program, so no caller goes on with the path of a file that was
    // not made.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(path));
    return path;
}

using Call =
    std::function<QCoro::Task<void>(ApiClient &, std::shared_ptr<TransferControl>, QString)>;

// The calls that take a TransferControl; results dropped.
Call call(const QString &name)
{
    // The lambdas capture nothing: control and path are by-value parameters and live in the
    // coroutine's frame. The client is only a reference, so the caller has to keep it alive until
    // the task ends.
    static const QHash<QString, Call> table = {
        {"uploadDocument",
         [](ApiClient &c, std::shared_ptr<TransferControl> control, QString) -> QCoro::Task<void> {
             // 32 MiB is meant to exceed what the socket buffers take in, so the upload stays
             // unfinished while the server does not read.
             co_await c.uploadDocument(QByteArray(32 * kMiB, 'a'), QStringLiteral("a.pdf"),
                                       QStringLiteral("all"), std::nullopt, std::nullopt,
                                       std::nullopt, {}, control);
         }},
        {"uploadVersion",
         [](ApiClient &c, std::shared_ptr<TransferControl> control, QString) -> QCoro::Task<void> {
             co_await c.uploadVersion(QByteArray(32 * kMiB, 'a'), 4, QStringLiteral("a.pdf"),
                                      QString(), control);
         }},
        {"importArchive",
         [](ApiClient &c, std::shared_ptr<TransferControl> control,
            QString archive) -> QCoro::Task<void> {
             co_await c.importArchive(QStringLiteral("a.zip"), archive, std::nullopt, control);
         }},
        {"downloadDocument",
         [](ApiClient &c, std::shared_ptr<TransferControl> control, QString) -> QCoro::Task<void> {
             co_await c.downloadDocument(9, QStringLiteral("geheim"), control);
         }},
    };
    // An unknown name gives an empty function, and calling that throws std::bad_function_call; the
    // names in cancelWhileRunning_data() must match the keys above.
    return table.value(name);
}

// One progress signal as it arrived. ProgressLog fills it by position, so the order of the fields
// matters.
struct Report {
    qint64 done = 0;
    qint64 total = 0;
    bool callFinished = false;
};

// The progress reports of a control, each with whether the call had
// already finished (*finished) when it arrived.
struct ProgressLog {
    QList<Report> reports;
    // Takes a pointer to the flag, not its value, because the flag has to be read anew at each
    // report. The log and the flag must both outlive the reports; the connection itself goes with
    // the control.
    void follow(TransferControl *control, const bool *finished)
    {
        QObject::connect(control, &TransferControl::progress, control,
                         [this, finished](qint64 done, qint64 total) {
                             reports.append({done, total, *finished});
                         });
    }
};

// A download target whose disk hangs for good on the first block; it has
// the application quit meanwhile.
class HungTarget final : public ByteSink {
public:
    void write(const char *, qint64) override
    {
        // By name: the queued call is then made and read inside Qt, and
        // ThreadSanitizer has no hand-off of ours to look at.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
        // Never returns, so the download cannot end by this block being written; the loop starts
        // the sleep again whenever an hour is over.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
};

// Stays in the child process until QCoreApplication goes: quits the event
// loop while a download is running (into memory, or into a target that
// hangs) and prints how the download ended.
int quitDuringDownload(int argc, char **argv)
{
    // Relies on main() having checked argc: argv[2] is the server's base URL, argv[3] the kind of
    // target. Declared first, app is destroyed after the other locals.
    QCoreApplication app(argc, argv);
    auto client = std::make_shared<ApiClient>(QString::fromLocal8Bit(argv[2]), QStringLiteral("t"));
    auto control = std::make_shared<TransferControl>();
    std::shared_ptr<ByteSink> target;
    if (qstrcmp(argv[3], "hung target") == 0)
        target = std::make_shared<HungTarget>();
    else
        QObject::connect(control.get(), &TransferControl::progress, &app, [](qint64 done, qint64) {
            // Waits for the first bytes of the body, so that the quit meets a download that is
            // really under way.
            if (done > 0)
                QCoreApplication::quit();
        });
    // Holds client, control and target as parameters, not captures: the copies in the coroutine's
    // frame keep them alive after this function's own pointers are gone.
    auto download = [](std::shared_ptr<ApiClient> client, std::shared_ptr<TransferControl> control,
                       std::shared_ptr<ByteSink> target) -> QCoro::Task<void> {
        try {
            if (target) {
                auto running = client->downloadDocumentTo(9, std::nullopt, target, control);
                co_await running;
            } else {
                auto running = client->downloadDocument(9, std::nullopt, control);
                co_await running;
            }
            std::printf("fertig\n");
        } catch (const std::exception &e) {
            // On a cancelled download this prints the text the parent expects; "fertig" above
            // would make its comparison fail.
            std::printf("%s\n", e.what());
        }
        // Standard output is a pipe here and so buffered; flushing hands the line to the parent at
        // once.
        std::fflush(stdout);
    };
    // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without its
    // Task object.
    download(client, control, target);
    // Returns 0 after quit(), which becomes the exit code that ChildRun::ended asks for.
    return app.exec();
}

} // namespace

class TestTransferControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelWhileRunning_data();
    void cancelWhileRunning();
    void cancelBeforeTheCall();
    void cancelAfterTheCall();
    void progressOfAnUpload();
    void progressOfADownload_data();
    void progressOfADownload();
    void quitWithATransferRunning_data();
    void quitWithATransferRunning();

private:
    // Path of the 256 MiB file made once in initTestCase(); every row passes it on, but only the
    // archive import uses it.
    QString m_archive;
};

void TestTransferControl::initTestCase()
{
    m_archive = sparseFile(QStringLiteral("archive.zip"), 256 * kMiB);
}

void TestTransferControl::cancelWhileRunning_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("document upload") << "uploadDocument";
    QTest::newRow("version upload") << "uploadVersion";
    QTest::newRow("archive import") << "importArchive";
    QTest::newRow("download") << "downloadDocument";
}

// The server takes part of the upload (or sends part of the download) and
// then stalls; cancelling ends the call at once and closes the connection.
void TestTransferControl::cancelWhileRunning()
{
    QFETCH(QString, call);
    const bool download = call == u"downloadDocument";

    ScriptedServer server;
    if (download)
        server.enqueueHold(longDownloadHead());
    else
        server.setReadingPaused(true);
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    auto control = std::make_shared<TransferControl>();
    qint64 progressed = 0;
    // Cancels from inside the progress signal, and only once bytes have moved, so the call is
    // caught midway and not before its start.
    connect(control.get(), &TransferControl::progress, this, [&](qint64 done, qint64) {
        progressed = done;
        if (done > 0)
            control->cancel();
    });

    // The leading :: is needed because the fetched string named call hides the function.
    const auto outcome = finish(::call(call)(client, control, m_archive));
    QVERIFY2(failureAs<CancelledException>(outcome.error), qPrintable(failureText(outcome.error)));
    QCOMPARE(failureText(outcome.error), QStringLiteral("Abgebrochen."));
    QVERIFY(progressed > 0);
    QVERIFY(control->isCancelled());

    // A server that does not read cannot get past the waiting bytes to the end of the stream, so
    // it must read again before the close can show.
    server.setReadingPaused(false);
    QTRY_VERIFY(server.connectionClosedByClient(1));
    // An upload never arrived whole.
    QCOMPARE(server.requests().size(), download ? 1 : 0);
}

void TestTransferControl::cancelBeforeTheCall()
{
    ScriptedServer server;
    // With an answer ready, a call that went out in spite of the cancelled control would succeed
    // and fail the check below, not hang.
    server.enqueue(200, "inhalt", "application/octet-stream");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    auto control = std::make_shared<TransferControl>();
    control->cancel();

    const auto outcome = finish(client.downloadDocument(9, std::nullopt, control));
    QVERIFY(failureAs<CancelledException>(outcome.error));
    // Leaves time for a connection made in the background to show up; checked at once, a count of
    // 0 would prove little.
    QTest::qWait(100);
    QCOMPARE(server.connectionCount(), 0);
}

void TestTransferControl::cancelAfterTheCall()
{
    ScriptedServer server;
    server.enqueue(200, "inhalt", "application/octet-stream");
    server.enqueue(200, "mehr", "application/octet-stream");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    auto control = std::make_shared<TransferControl>();

    auto running = client.downloadDocument(9, std::nullopt, control);
    Outcome<QByteArray> outcome;
    // The result is written through the pointer, so outcome is declared before runner and outlives
    // it.
    auto runner = detail::capture(std::move(running), &outcome);
    QTRY_VERIFY(outcome.finished);
    control->cancel(); // too late for this one
    QCOMPARE(outcome.value, std::optional<QByteArray>("inhalt"));

    // A control once cancelled stops every later call before it starts.
    QVERIFY(failureAs<CancelledException>(
        finish(client.downloadDocument(9, std::nullopt, control)).error));
    // Only the first download reached the server; the second answer stays in the queue.
    QCOMPARE(server.requests().size(), 1);
}

void TestTransferControl::progressOfAnUpload()
{
    ScriptedServer server;
    server.enqueueOk(R"({"version":2})");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    ProgressLog log;
    const QList<Report> &reports = log.reports;
    auto control = std::make_shared<TransferControl>();
    Outcome<qint64> outcome;
    log.follow(control.get(), &outcome.finished);

    QElapsedTimer timer;
    timer.start();
    auto running = client.uploadVersion(QByteArray(24 * kMiB, 'v'), 4, QStringLiteral("v.pdf"),
                                        QString(), control);
    auto runner = detail::capture(std::move(running), &outcome);
    QVERIFY(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
    // Limits the number of reports checked below: 1000 ms, for example, allow 1000 / 50 + 2 = 22.
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(outcome.value, std::optional<qint64>(2));

    // Measured from the body the server received, not from the 24 MiB file, because progress
    // counts the whole request body with whatever wraps the file.
    const qint64 size = server.requests().at(0).body.size();
    QVERIFY(!reports.isEmpty());
    // The last report has it all, and it came before the call completed.
    QCOMPARE(reports.last().done, size);
    QCOMPARE(reports.last().total, size);
    // No report may come after the call's end, done may never fall, and total is either 0 or
    // already the full size.
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QVERIFY(!reports.at(i).callFinished);
        QVERIFY(reports.at(i).total == 0 || reports.at(i).total == size);
        QVERIFY(i == 0 || reports.at(i).done >= reports.at(i - 1).done);
    }
    // About 20 a second at most, and the last one.
    QVERIFY2(reports.size() <= elapsed / 50 + 2,
             qPrintable(QStringLiteral("%1 reports in %2 ms").arg(reports.size()).arg(elapsed)));
}

void TestTransferControl::progressOfADownload_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::newRow("length known") << false;
    QTest::newRow("chunked, length unknown") << true;
}

void TestTransferControl::progressOfADownload()
{
    QFETCH(bool, chunked);

    const QByteArray body(3 * kMiB, 'd');
    ScriptedServer server;
    // The chunked answer sends the body as a single chunk, its length in hexadecimal: 3 MiB is
    // 3145728 bytes, written as 300000. The chunk of length 0 ends the body.
    if (chunked)
        server.enqueueRaw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
    else
        server.enqueue(200, body, "application/octet-stream");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    ProgressLog log;
    const QList<Report> &reports = log.reports;
    auto control = std::make_shared<TransferControl>();
    Outcome<QByteArray> outcome;
    log.follow(control.get(), &outcome.finished);

    auto runner = detail::capture(client.downloadDocument(9, std::nullopt, control), &outcome);
    QVERIFY(QTest::qWaitFor([&] { return outcome.finished; }, 20000));
    QVERIFY(outcome.value == body);

    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last().done, body.size());
    // Holds for the chunked row too: the last report names the full size although no header
    // announced it.
    QCOMPARE(reports.last().total, body.size());
    // Leaves out the last report, which carries the full total even when chunked; the earlier ones
    // must show 0 there, as the length is not known yet. With a single report the loop does not
    // run.
    for (qsizetype i = 0; i + 1 < reports.size(); ++i) {
        QVERIFY(!reports.at(i).callFinished);
        if (chunked)
            QCOMPARE(reports.at(i).total, 0);
        else
            QVERIFY(reports.at(i).total == 0 || reports.at(i).total == body.size());
    }
}

void TestTransferControl::quitWithATransferRunning_data()
{
    QTest::addColumn<QString>("target");
    // The strings become the child's argv[3]. "hung target" must match the comparison in
    // quitDuringDownload(), since any other text means a download into memory.
    QTest::newRow("into memory") << "memory";
    QTest::newRow("into a target whose disk hangs") << "hung target";
}

// Quitting with a download running ends it as cancelled, joins the network
// thread and lets the program end normally, also while its file hangs.
void TestTransferControl::quitWithATransferRunning()
{
    QFETCH(QString, target);

    ScriptedServer server;
    server.enqueueHold(longDownloadHead());
    const ChildRun run =
        runChild({QStringLiteral("--quit-during-download"), server.baseUrl(), target});
    // False as well when the child had to be killed after runChild()'s 90 seconds, so a quit that
    // hangs fails here, with the child's error output as the message.
    QVERIFY2(run.ended, run.errors.constData());
    QCOMPARE(run.output.trimmed(), QByteArray("Abgebrochen."));
    qInfo("the program ran for %lld ms in all", run.milliseconds);
    QTRY_VERIFY(server.connectionClosedByClient(1));
}

int main(int argc, char **argv)
{
    // Decided before any application object exists, since a process may have only one
    // QCoreApplication and the child's branch makes its own. The four arguments are the program,
    // the switch, the base URL and the target.
    if (argc == 4 && qstrcmp(argv[1], "--quit-during-download") == 0)
        return quitDuringDownload(argc, argv);
    QCoreApplication app(argc, argv);
    TestTransferControl test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_transfer_control.moc"
