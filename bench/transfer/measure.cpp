/*
 * Runs a transfer benchmark as two processes and takes its measurements. transferMain starts the
 * same program again with --sink as the server, reads its port, and runs the given work on the
 * event loop with the base URL and a temporary folder. The work times the client with measure(),
 * which brackets a transfer with wall clock, process CPU time, peak memory and a GapMeter, and
 * times the other side with runCurl. print() then sets the two next to each other. CPU time and
 * memory are those of the whole process, so transfers have to be measured one after another.
 */
#include "measure.h"

#include "api/records.h"
#include "sink_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <ctime>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

const QString kToken = QStringLiteral("bench-token");

namespace {

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name. From "VmRSS: 1234 kB" the first word
    // after it, 1234, is returned; a missing file or field gives -1.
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

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long the calling thread has waited for a CPU while ready to run, in
// milliseconds (the second field of its schedstat).
double threadRunDelayMs()
{
    FILE *file = std::fopen("/proc/thread-self/schedstat", "r");
    unsigned long long running = 0, waiting = 0;
    if (file) {
        if (std::fscanf(file, "%llu %llu", &running, &waiting) != 2)
            waiting = 0;
        std::fclose(file);
    }
    return double(waiting) / 1e6;
}

} // namespace

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The two minimums are kept apart and may come from different runs.
void Time::keepBest(double w, double c)
{
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
}

// Blocks the calling thread until curl ends, so it belongs outside measure(), where the wait would
// count as a gap.
Time runCurl(const QStringList &arguments)
{
    QProcess curl;
    // Children's time counts once they have been waited for: waitForFinished adds curl's, while
    // the sink server, still running, stays out.
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-sS"), QStringLiteral("-H"),
                           QStringLiteral("Authorization: Bearer ") + kToken} +
                   arguments);
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return {timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

Time runCurlPostingJson(const QString &jsonPath, const QString &url)
{
    return runCurl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                    QStringLiteral("Accept: application/json"), QStringLiteral("--data-binary"),
                    u'@' + jsonPath, url});
}

GapMeter::GapMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_sinceTick.start();
    // This first tick sets the CPU and waiting baselines; the gap it may record belongs to the
    // setup and is cleared again.
    tick();
    m_longest = 0;
    m_timer.start();
}

void GapMeter::tick()
{
    const double ran = threadCpuMs();
    const double queued = threadRunDelayMs();
    const qint64 gap = m_sinceTick.restart();
    // Ticks at 0, 2 and 37 ms leave 35 as the longest gap. Its CPU and waiting times are
    // differences to the tick before, so the three numbers describe one stretch.
    if (gap > m_longest) {
        m_longest = gap;
        m_longestRanMs = ran - m_threadMsAtTick;
        m_longestQueuedMs = queued - m_queuedMsAtTick;
    }
    m_threadMsAtTick = ran;
    m_queuedMsAtTick = queued;
}

qint64 GapMeter::longestMs()
{
    // Counts the stretch since the last tick too; a thread blocked up to the end would otherwise
    // show no gap.
    tick();
    return m_longest;
}

QCoro::Task<qint64> idleGap()
{
    GapMeter gaps;
    auto idle = QCoro::sleepFor(std::chrono::milliseconds(500));
    co_await idle;
    co_return gaps.longestMs();
}

// transfer is taken by value, so the closure whose captures its coroutine uses lives in this
// coroutine's frame until the end; figures must outlive the task.
QCoro::Task<void> measure(Figures &figures, std::function<QCoro::Task<void>()> transfer)
{
    // Memory that earlier transfers freed but the allocator kept would
    // otherwise hide this one's growth.
    malloc_trim(0);
    // The peak is reset before the current size is read, so the growth is counted from this
    // transfer's start: 100 MiB before and a peak of 160 MiB give 60.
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
    const qint64 longest = gaps.longestMs();
    if (longest > figures.longestGapMs) {
        figures.longestGapMs = longest;
        figures.longestGapRanMs = gaps.longestRanMs();
        figures.longestGapQueuedMs = gaps.longestQueuedMs();
    }
}

// Ratios are client over curl, so below 1 the client needed less. A growth of 61,440 KiB prints as
// 60.0 MiB, 3.00 x a 20 MiB file.
void print(const QString &what, const char *client, const Figures &f, qint64 fileBytes)
{
    std::printf("%s\n", qPrintable(what));
    std::printf("  wall: curl %7.3f s  %s %7.3f s  ratio %5.2f\n", f.curl.wall, client,
                f.client.wall, f.client.wall / f.curl.wall);
    std::printf("  cpu:  curl %7.3f s  %s %7.3f s  ratio %5.2f\n", f.curl.cpu, client, f.client.cpu,
                f.client.cpu / f.curl.cpu);
    std::printf("  peak resident growth %.1f MiB (%.2f x the file)\n", f.peakGrowthKiB / 1024.0,
                f.peakGrowthKiB * 1024.0 / double(fileBytes));
    std::printf("  longest gap between two turns of the UI event loop: %lld ms (the UI thread "
                "ran %.1f ms of it and waited %.1f ms for a CPU)\n",
                (long long)f.longestGapMs, f.longestGapRanMs, f.longestGapQueuedMs);
}

void writeDocument(const QString &path, qint64 size, const QString &jsonPath)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Fills whole 8-byte words, so size has to be a multiple of 8, as whole MiB are.
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        const quint64 word = QRandomGenerator::global()->generate64();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write the document");
    aktenhort::Json body = aktenhort::Json::object();
    body["name"] = QFileInfo(path).fileName().toStdString();
    body["data"] = bytes.toBase64().toStdString();
    body["visibility"] = "all";
    QFile json(jsonPath);
    if (!json.open(QIODevice::WriteOnly) || json.write(body.dump().c_str()) <= 0)
        fail("cannot write the JSON body");
}

// A name given last, with no value after it, yields the fallback; a value that is not a number
// yields 0.
qint64 option(const QStringList &arguments, const QString &name, qint64 fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toLongLong() : fallback;
}

int transferMain(int argc, char **argv, qint64 downloadMiB, TransferWork work)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 downloadBytes = option(args, QStringLiteral("--download-mib"), downloadMiB) * kMiB;
    if (args.contains(QStringLiteral("--sink")))
        return runSinkServer(option(args, QStringLiteral("--download-bytes"), downloadBytes));

    QProcess sink;
    sink.start(app.applicationFilePath(),
               {QStringLiteral("--sink"), QStringLiteral("--download-bytes"),
                QString::number(downloadBytes)});
    // The first line the server prints is its port, so the address is known only after this wait.
    if (!sink.waitForReadyRead(10000))
        fail("the sink server did not start");
    const QString baseUrl =
        QStringLiteral("http://127.0.0.1:%1").arg(sink.readLine().trimmed().toInt());
    QTemporaryDir dir;

    bool done = false;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            auto running = work(args, baseUrl, dir.path());
            co_await running;
            done = true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        QCoreApplication::quit();
    };
    // Started from inside the event loop, since the quit() of work that ended at once would have
    // no effect before exec().
    QTimer::singleShot(0, [&] { task(); });
    app.exec();

    sink.kill();
    sink.waitForFinished();
    return done ? 0 : 1;
}

} // namespace bench
