// Transfers through ApiClient against a local sink server, next to curl doing
// the same transfer to the same server in the same run:
//
//   document upload   read a file, Base64, send    vs  curl --data-binary (same JSON body)
//   archive import    multipart form from the disk vs  curl -F
//   download          into an offline copy         vs  curl -o into the same folder
//                     and into memory              vs  curl -o /dev/null
//
//   bench_transfer [--upload-mib N] [--import-mib N] [--download-mib N] [--runs N]
//
// Prints the best wall-clock and CPU time of each side over the runs, the
// largest growth of the client's peak resident memory, and the longest gap
// between two ticks of a 2 ms timer on the UI thread while the transfer ran
// (how long the event loop was kept from its next turn).

#include "api_client.h"
#include "local_store.h"
#include "sink_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

using namespace aktenhort;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QString kToken = QStringLiteral("bench-token");

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the current one.
void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// User plus system time of this process (who = RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN), in seconds.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Time {
    double wall = 1e9;
    double cpu = 1e9;
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
    void keepBest(const Time &other) { keepBest(other.wall, other.cpu); }
};

Time runCurl(const QStringList &arguments)
{
    QProcess curl;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return {timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

QStringList curlArguments(QStringList more)
{
    return QStringList{QStringLiteral("-sS"), QStringLiteral("-H"),
                       QStringLiteral("Authorization: Bearer ") + kToken} +
           more;
}

// The longest gap between two ticks of a 2 ms timer on this thread.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
        m_sinceTick.start();
        m_timer.start();
    }
    qint64 longestMs()
    {
        m_longest = std::max(m_longest, m_sinceTick.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

struct Figures {
    Time curl;
    Time client;
    qint64 peakGrowthKiB = 0;
    qint64 longestGapMs = 0;
};

// Runs the client's side of one transfer and keeps its figures.
QCoro::Task<void> measure(Figures &figures, std::function<QCoro::Task<void>()> transfer)
{
    // Memory that earlier transfers freed but the allocator kept would
    // otherwise hide this one's growth.
    malloc_trim(0);
    resetPeak();
    const qint64 before = statusKiB("VmRSS");
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    GapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    auto running = transfer();
    co_await running;
    figures.client.keepBest(timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_SELF) - cpuBefore);
    figures.peakGrowthKiB = std::max(figures.peakGrowthKiB, statusKiB("VmHWM") - before);
    figures.longestGapMs = std::max(figures.longestGapMs, gaps.longestMs());
}

void print(const QString &what, const Figures &f, qint64 fileBytes)
{
    std::printf("%s\n", qPrintable(what));
    std::printf("  wall: curl %7.3f s  ApiClient %7.3f s  ratio %5.2f\n", f.curl.wall,
                f.client.wall, f.client.wall / f.curl.wall);
    std::printf("  cpu:  curl %7.3f s  ApiClient %7.3f s  ratio %5.2f\n", f.curl.cpu, f.client.cpu,
                f.client.cpu / f.curl.cpu);
    std::printf("  peak resident growth %.1f MiB (%.2f x the file)\n", f.peakGrowthKiB / 1024.0,
                f.peakGrowthKiB * 1024.0 / double(fileBytes));
    std::printf("  longest gap between two turns of the UI event loop: %lld ms\n",
                (long long)f.longestGapMs);
}

// The longest gap of the 2 ms timer while the UI thread has nothing to do:
// what the machine's scheduling adds to every gap above.
QCoro::Task<qint64> idleGap()
{
    GapMeter gaps;
    auto idle = QCoro::sleepFor(std::chrono::milliseconds(500));
    co_await idle;
    co_return gaps.longestMs();
}

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

struct Setup {
    QString baseUrl;
    QString dir; // files and the store's data folder
    qint64 uploadBytes = 0;
    qint64 importBytes = 0;
    qint64 downloadBytes = 0;
    int runs = 3;
};

QCoro::Task<void> run(Setup setup)
{
    const QString uploadUrl = setup.baseUrl + QStringLiteral("/mobile/dokumente");
    const QString importUrl = setup.baseUrl + QStringLiteral("/mobile/dokumente/import-archiv");
    const QString downloadUrl = setup.baseUrl + QStringLiteral("/mobile/dokumente/1/download");
    const auto client = std::make_shared<ApiClient>(setup.baseUrl, kToken);

    // The document to upload, and the same JSON body for curl.
    const QString document = setup.dir + QStringLiteral("/document.pdf");
    const QString jsonBody = setup.dir + QStringLiteral("/body.json");
    {
        QByteArray bytes(setup.uploadBytes, Qt::Uninitialized);
        for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
            const quint64 word = QRandomGenerator::global()->generate64();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fail("cannot write the document");
        Json body = Json::object();
        body["name"] = "document.pdf";
        body["data"] = bytes.toBase64().toStdString();
        body["visibility"] = "all";
        QFile json(jsonBody);
        if (!json.open(QIODevice::WriteOnly) || json.write(body.dump().c_str()) <= 0)
            fail("cannot write the JSON body");
    }
    // The archive: sparse, so making it costs nothing.
    const QString archive = setup.dir + QStringLiteral("/archive.zip");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(setup.importBytes))
            fail("cannot make the archive");
    }
    LocalStoreOptions options;
    options.dataDir = setup.dir + QStringLiteral("/data");
    LocalStore store(options);
    SafeDocument record;
    record.id = 1;
    record.originalFilename = QStringLiteral("download.bin");
    auto findCopy = store.offlineFilePath(record);
    const QString copyPath = co_await findCopy;
    const QString curlCopy = QFileInfo(copyPath).absolutePath() + QStringLiteral("/curl.bin");

    Figures upload, import, toCopy, toMemory;
    double commitSeconds = 1e9; // of the offline copy: sync to the disk, rename
    qint64 idleFloor = 0;
    for (int i = 0; i < setup.runs; ++i) {
        auto idling = idleGap();
        const qint64 idle = co_await idling;
        idleFloor = std::max(idleFloor, idle);

        upload.curl.keepBest(runCurl(
            curlArguments({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                           QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                           QStringLiteral("Accept: application/json"),
                           QStringLiteral("--data-binary"), u'@' + jsonBody, uploadUrl})));
        auto uploading = measure(upload, [&]() -> QCoro::Task<void> {
            QFile file(document);
            if (!file.open(QIODevice::ReadOnly))
                fail("cannot read the document");
            QByteArray bytes = file.readAll();
            auto sending = client->uploadDocument(std::move(bytes), QStringLiteral("document.pdf"),
                                                  QStringLiteral("all"), std::nullopt, std::nullopt,
                                                  std::nullopt, {});
            co_await sending;
        });
        co_await uploading;

        import.curl.keepBest(runCurl(
            curlArguments({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-F"),
                           QStringLiteral("archive_file=@") + archive, importUrl})));
        auto importing = measure(import, [&]() -> QCoro::Task<void> {
            auto sending =
                client->importArchive(QStringLiteral("archive.zip"), archive, std::nullopt);
            const Json result = co_await sending;
            if (result.value("imported", 0) != 1)
                fail("unexpected import answer");
        });
        co_await importing;

        toCopy.curl.keepBest(runCurl(curlArguments({QStringLiteral("-o"), curlCopy, downloadUrl})));
        auto copying = measure(toCopy, [&]() -> QCoro::Task<void> {
            auto begin = store.beginOfflineCopy(record);
            const std::shared_ptr<OfflineCopy> copy = co_await begin;
            auto receiving = client->downloadDocumentTo(1, std::nullopt, copy);
            co_await receiving;
            QElapsedTimer committing;
            committing.start();
            auto commit = copy->commit();
            co_await commit;
            commitSeconds = std::min(commitSeconds, committing.nsecsElapsed() / 1e9);
        });
        co_await copying;
        if (QFileInfo(copyPath).size() != setup.downloadBytes ||
            QFileInfo(curlCopy).size() != setup.downloadBytes)
            fail("a copy has the wrong size");
        QFile::remove(copyPath);
        QFile::remove(curlCopy);

        toMemory.curl.keepBest(runCurl(
            curlArguments({QStringLiteral("-o"), QStringLiteral("/dev/null"), downloadUrl})));
        QByteArray bytes; // dropped after the measurement
        auto receiving = measure(toMemory, [&]() -> QCoro::Task<void> {
            auto receiving = client->downloadDocument(1, std::nullopt);
            bytes = co_await receiving;
        });
        co_await receiving;
        if (bytes.size() != setup.downloadBytes)
            fail("the download has the wrong size");
    }

    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("best of %d runs (memory and gaps: the largest), loopback, load average %.1f on "
                "%d cores\n",
                setup.runs, load[0], QThread::idealThreadCount());
    std::printf("longest gap of the 2 ms timer with the UI thread idle: %lld ms\n",
                (long long)idleFloor);
    print(QStringLiteral("uploadDocument %1 MiB (read, Base64, send) vs curl --data-binary")
              .arg(setup.uploadBytes / kMiB),
          upload, setup.uploadBytes);
    print(QStringLiteral("importArchive %1 MiB vs curl -F").arg(setup.importBytes / kMiB), import,
          setup.importBytes);
    print(QStringLiteral("downloadDocumentTo an offline copy, %1 MiB vs curl -o into the same "
                         "folder")
              .arg(setup.downloadBytes / kMiB),
          toCopy, setup.downloadBytes);
    std::printf("  of which the commit (sync to the disk, rename): best %.3f s\n", commitSeconds);
    print(QStringLiteral("downloadDocument into memory, %1 MiB vs curl -o /dev/null")
              .arg(setup.downloadBytes / kMiB),
          toMemory, setup.downloadBytes);
    std::printf("targets: ratio <= 1.25; growth <= 3 x the file (upload), < 32 MiB (import, "
                "offline copy); gaps <= 50 ms\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const auto option = [&](const QString &name, qint64 fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : fallback;
    };
    if (args.contains(QStringLiteral("--sink")))
        return runSinkServer(option(QStringLiteral("--download-bytes"), 100 * kMiB));

    QTemporaryDir dir;
    Setup setup;
    setup.dir = dir.path();
    setup.uploadBytes = option(QStringLiteral("--upload-mib"), 20) * kMiB;
    setup.importBytes = option(QStringLiteral("--import-mib"), 1024) * kMiB;
    setup.downloadBytes = option(QStringLiteral("--download-mib"), 100) * kMiB;
    setup.runs = int(option(QStringLiteral("--runs"), 3));

    QProcess sink;
    sink.start(app.applicationFilePath(),
               {QStringLiteral("--sink"), QStringLiteral("--download-bytes"),
                QString::number(setup.downloadBytes)});
    if (!sink.waitForReadyRead(10000))
        fail("the sink server did not start");
    setup.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(sink.readLine().trimmed().toInt());

    bool done = false;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            auto running = run(setup);
            co_await running;
            done = true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { task(); });
    app.exec();

    sink.kill();
    sink.waitForFinished();
    return done ? 0 : 1;
}
