// The files of transfers never hold up the sockets: a request body or a
// download target that stalls holds up only its own transfer, which still
// ends at once when cancelled. What a file to send must be, and stay.

#include "api/api_client.h"
#include "api_test_util.h"
#include "http/transport.h"
#include "scripted_server.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Where a stalled file side waits until the test opens it.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool reached() const
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// A body of 16 MiB that stalls at the gate once stallAt bytes are read, or
// before it is ready (stallAt < 0), like an archive on a hung mount.
class StallingBody final : public http::RequestBody {
public:
    StallingBody(std::shared_ptr<Gate> gate, qint64 stallAt)
        : m_gate(std::move(gate)), m_stallAt(stallAt)
    {}
    void prepare() override
    {
        if (m_stallAt < 0)
            m_gate->pass();
    }
    qint64 size() const override { return 16 * kMiB; }
    qint64 read(char *buffer, qint64 max) override
    {
        if (m_pos >= m_stallAt)
            m_gate->pass();
        const qint64 take = qMin(max, size() - m_pos);
        std::fill_n(buffer, take, 'b');
        m_pos += take;
        return take;
    }
    void rewind() override { m_pos = 0; }

private:
    std::shared_ptr<Gate> m_gate;
    qint64 m_stallAt;
    qint64 m_pos = 0;
};

// A download target that stalls at the gate on its first block.
class StallingSink final : public ByteSink {
public:
    explicit StallingSink(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    void write(const char *, qint64) override { m_gate->pass(); }

private:
    std::shared_ptr<Gate> m_gate;
};

QString makeFile(const QString &name, qint64 size)
{
    const QString path = testRoot() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(path));
    // Long ago, so that any later change shows in the time of change.
    file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    return path;
}

} // namespace

class TestTransferFiles : public QObject {
    Q_OBJECT

private slots:
    void stalledFileSide_data();
    void stalledFileSide();
    void onlyRegularFilesAreSent_data();
    void onlyRegularFilesAreSent();
    void archiveChangesWhileSent_data();
    void archiveChangesWhileSent();
};

void TestTransferFiles::stalledFileSide_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<qint64>("stallAt"); // a body's bytes before it stalls; < 0: while preparing

    QTest::newRow("body stalls before it is ready") << "body" << qint64(-1);
    QTest::newRow("body stalls midway") << "body" << 6 * kMiB;
    QTest::newRow("download target stalls") << "target" << qint64(0);
}

// While one transfer's file side hangs, a listing beside it completes, and
// cancelling the hung transfer ends it without waiting for its file.
void TestTransferFiles::stalledFileSide()
{
    QFETCH(QString, side);
    QFETCH(qint64, stallAt);

    ScriptedServer server;
    server.setHandler([](const RecordedRequest &request) {
        if (request.target.endsWith("/download"))
            return ScriptedServer::rawResponse(200, QByteArray(32 * kMiB, 'd'),
                                               "application/octet-stream");
        return ScriptedServer::rawResponse(200, R"({"ok":true,"data":{}})", "application/json");
    });
    const auto gate = std::make_shared<Gate>();
    const auto openAtEnd = qScopeGuard([gate] { gate->open(); });
    auto control = std::make_shared<TransferControl>();

    http::Request request;
    request.baseUrl = server.baseUrl();
    request.control = control;
    if (side == u"body") {
        request.method = "POST";
        request.path = QStringLiteral("/mobile/dokumente");
        request.body = std::make_unique<StallingBody>(gate, stallAt);
    } else {
        request.method = "GET";
        request.path = QStringLiteral("/mobile/dokumente/9/download");
        request.target = std::make_shared<StallingSink>(gate);
    }
    Outcome<HttpResponse> stalled;
    auto running = detail::capture(http::send(std::move(request)), &stalled);
    QVERIFY(QTest::qWaitFor([&] { return gate->reached(); }, 20000));

    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto listing = finish(client.listDocuments(std::nullopt));
    QVERIFY2(!listing.error, qPrintable(failureText(listing.error)));
    QVERIFY(!stalled.finished);

    QElapsedTimer timer;
    timer.start();
    control->cancel();
    QVERIFY(QTest::qWaitFor([&] { return stalled.finished; }, 20000));
    qInfo("cancelled with its file side stalled after %lld ms", timer.elapsed());
    QVERIFY2(failureAs<CancelledException>(stalled.error), qPrintable(failureText(stalled.error)));
}

void TestTransferFiles::onlyRegularFilesAreSent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO nobody writes to") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("device without end") << "device";
}

// Refused before anything goes out, without waiting for a writer.
void TestTransferFiles::onlyRegularFilesAreSent()
{
    QFETCH(QString, kind);

    QString path = testRoot() + QStringLiteral("/archiv.zip");
    QFile::remove(path);
    QDir(path).removeRecursively();
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));
    else
        path = QStringLiteral("/dev/zero");

    ScriptedServer server;
    server.enqueueOk();
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    const auto outcome =
        finish(client.importArchive(QStringLiteral("archiv.zip"), path, std::nullopt));
    QVERIFY2(failureAs<FileReadException>(outcome.error), qPrintable(failureText(outcome.error)));
    QCOMPARE(failureText(outcome.error),
             QStringLiteral("Die Datei „archiv.zip“ ist keine gewöhnliche Datei."));
    QCOMPARE(server.connectionCount(), 0);
}

void TestTransferFiles::archiveChangesWhileSent_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grows") << "grow";
    QTest::newRow("shrinks") << "shrink";
    QTest::newRow("rewritten in place") << "rewrite";
}

// The server is slow to take the archive; meanwhile it changes. The import
// fails before the form's end goes out, so the server never gets a whole
// request.
void TestTransferFiles::archiveChangesWhileSent()
{
    QFETCH(QString, change);

    const qint64 size = 64 * kMiB;
    const QString path = makeFile(QStringLiteral("wachsend.zip"), size);
    ScriptedServer server;
    server.setReadingPaused(true);
    server.enqueueOk(R"({"imported":1})");
    ApiClient client(server.baseUrl(), QStringLiteral("t"));
    auto control = std::make_shared<TransferControl>();
    qint64 sent = 0;
    connect(control.get(), &TransferControl::progress, this,
            [&](qint64 done, qint64) { sent = done; });

    Outcome<ArchiveImportResult> outcome;
    auto running = detail::capture(
        client.importArchive(QStringLiteral("wachsend.zip"), path, std::nullopt, control),
        &outcome);
    QVERIFY(QTest::qWaitFor([&] { return sent > 0; }, 20000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (change == u"grow") {
        QVERIFY(file.seek(size));
        QCOMPARE(file.write("x"), 1);
    } else if (change == u"shrink") {
        QVERIFY(file.resize(size / 2));
    } else {
        QCOMPARE(file.write("x"), 1);
    }
    file.close();
    server.setReadingPaused(false);

    QVERIFY(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
    QVERIFY2(failureAs<FileReadException>(outcome.error), qPrintable(failureText(outcome.error)));
    QCOMPARE(failureText(outcome.error),
             QStringLiteral("Die Datei „wachsend.zip“ hat sich während des Hochladens geändert."));
    QTRY_VERIFY(server.connectionClosedByClient(1));
    QCOMPARE(server.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestTransferFiles)
#include "test_transfer_files.moc"
